# The real program's page, driven through WebKitWebDriver: protocol round
# trip, the access check, and signing in against the demo service.

needs_automation

start_demo_service

node "$TALLYRA_SOURCE_DIR/tests/desktop/page_check.mjs" "$TALLYRA_PROGRAM" ||
  fail "the page checks failed"
