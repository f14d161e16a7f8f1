# After the page reloads (the web view's own context menu offers it), every
# shell event reaches the new page once.

needs_automation

node "$TALLYRA_SOURCE_DIR/tests/desktop/page_reload_check.mjs" "$TALLYRA_PROGRAM" ||
  fail "the page reload checks failed"
