# The real program's page, driven through WebKitWebDriver: protocol round
# trip, the access check, and signing in against the demo service.

needs_automation

# The demo service listens where this build's API base URL points.
[[ ${TALLYRA_API_BASE_URL:-} =~ ^http://127\.0\.0\.1:([0-9]+)/ ]] ||
  fail "this build does not talk to a local demo service: ${TALLYRA_API_BASE_URL:-unset}"
service_port=${BASH_REMATCH[1]}
service_log=$(mktemp)
node "$TALLYRA_SOURCE_DIR/tools/fake-service/server.mjs" --port "$service_port" >"$service_log" 2>&1 &
service_pid=$!
trap 'kill $service_pid 2>/dev/null || true; cleanup' EXIT
for ((i = 0; i < 200; i++)); do
  grep -q "Fake service at" "$service_log" && break
  sleep 0.1
done

node "$TALLYRA_SOURCE_DIR/tests/desktop/page_check.mjs" "$TALLYRA_PROGRAM" ||
  fail "the page checks failed"
