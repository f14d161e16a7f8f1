# The session bus goes away under a running timer: the program says so once
# and runs on, and the run is booked from its window.

needs_automation
start_demo_service

node "$TALLYRA_SOURCE_DIR/tests/desktop/bus_lost_check.mjs" "$TALLYRA_PROGRAM" \
  "$TALLYRA_SOURCE_DIR/tests/desktop/session-bus.conf" ||
  fail "the checks of a lost session bus failed"
