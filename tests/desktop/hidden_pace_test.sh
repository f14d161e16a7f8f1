# With window main unmapped, the page's timers keep their one-second pace, so
# the timer and the tray's minute stay on time.

needs_automation
node "$TALLYRA_SOURCE_DIR/tests/desktop/hidden_pace_check.mjs" "$TALLYRA_PROGRAM" ||
  fail "the hidden page's timers lost their pace"
