# After the page reloads (the web view's own context menu offers it), every
# shell event reaches the new page once.

# WebDriver reaches the page only in a build that allows automation.
[[ ${TALLYRA_AUTOMATION:-1} == 1 ]] || { echo "SKIP: this build does not allow automation"; exit 77; }

node "$TALLYRA_SOURCE_DIR/tests/desktop/page_reload_check.mjs" "$TALLYRA_PROGRAM" ||
  fail "the page reload checks failed"
