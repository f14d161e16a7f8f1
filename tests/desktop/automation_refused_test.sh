# A build made without TALLYRA_AUTOMATION refuses WebDriver even when the
# inspector server variable is set: no session reaches the page.
[[ ${TALLYRA_AUTOMATION:-0} == 0 ]] || { echo "SKIP: this build allows automation"; exit 77; }

node "$TALLYRA_SOURCE_DIR/tests/desktop/automation_refused_check.mjs" "$TALLYRA_PROGRAM" ||
  fail "a build without automation was driven"
