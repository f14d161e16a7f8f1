# A build made without TALLYRA_AUTOMATION cannot be driven from outside:
# started with WebKit's inspector variables pointing at free ports, it listens
# on neither while its window is up, and WebDriver gets no session.
[[ ${TALLYRA_AUTOMATION:-0} == 0 ]] || { echo "SKIP: this build allows automation"; exit 77; }

listening() {
  ss -Hltn "sport = :$1" | grep -q .
}

# Two ports that nothing listens on yet (every port, in a sealed session).
ports=()
for ((port = 9333; ${#ports[@]} < 2 && port < 9433; port++)); do
  listening "$port" || ports+=("$port")
done
((${#ports[@]} == 2)) || fail "no free ports for the inspector"

# WebDriver's variable alone, and both (then WebKit's inspector server takes a
# port of its own choosing behind the HTTP one).
for variables in "WEBKIT_INSPECTOR_SERVER=127.0.0.1:${ports[0]}" \
  "WEBKIT_INSPECTOR_SERVER=127.0.0.1:${ports[0]} WEBKIT_INSPECTOR_HTTP_SERVER=127.0.0.1:${ports[1]}"; do
  # shellcheck disable=SC2086 # one word per variable
  env $variables "$TALLYRA_PROGRAM" >"$app_log" 2>&1 &
  app_pid=$!
  window=$(wait_for_window Tallyra)
  # WebKit opens its listeners as it starts, before the window exists; give a
  # slow machine a moment more all the same. A fixed wait: what is checked is
  # that no listener comes, which no condition can tell.
  sleep 2
  for port in "${ports[@]}"; do
    if listening "$port"; then
      fail "with $variables, something listens on port $port: $(ss -Hltnp "sport = :$port")"
    fi
  done
  if [[ ${TALLYRA_SEALED:-} == namespaces ]]; then
    # The session's network is the program's alone: it listens on no port at all.
    sockets=$(ss -Hltnp)
    [[ -z $sockets ]] || fail "with $variables, listening sockets in the session: $sockets"
  fi
  "$TALLYRA_X11_TOOL" close "$window"
  wait_for_exit
done

node "$TALLYRA_SOURCE_DIR/tests/desktop/automation_refused_check.mjs" "$TALLYRA_PROGRAM" ||
  fail "a build without automation was driven"
