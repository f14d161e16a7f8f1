# The page's process dies again and again while the timer runs: the window
# never gives the page up. After the quick reloads it loads it at a slow pace,
# and at once when the user turns to the program; the page comes back with
# the run each time.

needs_automation
start_demo_service

node "$TALLYRA_SOURCE_DIR/tests/desktop/page_crash_loop_check.mjs" "$TALLYRA_PROGRAM" ||
  fail "the checks of a page that keeps crashing failed"
