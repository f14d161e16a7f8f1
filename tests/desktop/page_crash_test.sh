# The page's process dies while the timer runs: the window loads the page
# again with the same run, and the tray agrees with it. A new start of the
# program starts idle.

needs_automation
start_demo_service

node "$TALLYRA_SOURCE_DIR/tests/desktop/page_crash_check.mjs" "$TALLYRA_PROGRAM" ||
  fail "the page crash checks failed"
