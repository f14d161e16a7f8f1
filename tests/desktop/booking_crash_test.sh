# The page's process dies while the service has stored a booking whose answer
# never came: the run is booked once, however often Stop is chosen after.

needs_automation

node "$TALLYRA_SOURCE_DIR/tests/desktop/booking_crash_check.mjs" "$TALLYRA_PROGRAM" ||
  fail "the booking crash checks failed"
