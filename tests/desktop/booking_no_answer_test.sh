# A booking whose answer never comes frees Stop again within the page's time
# limit, and the next Stop books the run once. Waits out the full limit.

needs_automation

node "$TALLYRA_SOURCE_DIR/tests/desktop/booking_no_answer_check.mjs" "$TALLYRA_PROGRAM" ||
  fail "the booking without an answer checks failed"
