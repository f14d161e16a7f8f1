# The wall clock steps forward two hours while a run goes on, as a time
# service's correction does after boot: the run books the seconds that
# passed, not the step.

needs_automation
start_demo_service

node "$TALLYRA_SOURCE_DIR/tests/desktop/clock_step_check.mjs" "$TALLYRA_PROGRAM" ||
  fail "the clock step checks failed"
