# The page's process dies while the timer runs: the window loads the page
# again with the same run, and the tray agrees with it. A new start of the
# program starts idle.

needs_automation
[[ ${TALLYRA_API_BASE_URL:-} =~ ^http://127\.0\.0\.1:([0-9]+)/ ]] ||
  fail "this build does not talk to a local demo service: ${TALLYRA_API_BASE_URL:-unset}"
service_port=${BASH_REMATCH[1]}
service_log=$(mktemp)
node "$TALLYRA_SOURCE_DIR/tools/fake-service/server.mjs" --port "$service_port" >"$service_log" 2>&1 &
service_pid=$!
trap 'kill $service_pid 2>/dev/null || true; rm -f "$service_log"; cleanup' EXIT
for ((i = 0; i < 50; i++)); do
  grep -q "Fake service at" "$service_log" && break
  kill -0 $service_pid 2>/dev/null || break
  sleep 0.1
done
# Another run's service on the same port would answer in its stead.
grep -q "Fake service at" "$service_log" ||
  fail "the demo service did not start on port $service_port: $(cat "$service_log")"

node "$TALLYRA_SOURCE_DIR/tests/desktop/page_crash_check.mjs" "$TALLYRA_PROGRAM" ||
  fail "the page crash checks failed"
