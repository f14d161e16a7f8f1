#!/usr/bin/env bash
# Helpers shared by the desktop tests; runs the test script given as $1
# inside the sealed session.
set -euo pipefail

app_pid=""
app_log=$(mktemp)

fail() {
  echo "FAIL: $*" >&2
  if [[ -s $app_log ]]; then
    echo "--- program output" >&2
    tail -40 "$app_log" >&2
  fi
  exit 1
}

# WebDriver reaches the page only in a build that allows automation.
needs_automation() {
  [[ ${TALLYRA_AUTOMATION:-1} == 1 ]] || {
    echo "SKIP: this build does not allow automation"
    exit 77
  }
}

start_app() {
  "$TALLYRA_PROGRAM" >"$app_log" 2>&1 &
  app_pid=$!
}

# Waits up to $2 seconds (default 60) for a top-level window named $1.
wait_for_window() {
  local name=$1 limit=${2:-60} id
  for ((i = 0; i < limit * 10; i++)); do
    id=$(xdotool search --onlyvisible --name "^$name\$" 2>/dev/null | head -1 || true)
    if [[ -n $id ]]; then
      echo "$id"
      return 0
    fi
    kill -0 "$app_pid" 2>/dev/null || fail "the program ended before its window appeared"
    sleep 0.1
  done
  fail "no window named $name"
}

# Waits for the program to end and sets exit_code (not in a subshell: only
# this shell can wait for its child).
wait_for_exit() {
  local limit=${1:-60}
  for ((i = 0; i < limit * 10; i++)); do
    if ! kill -0 "$app_pid" 2>/dev/null; then
      exit_code=0
      wait "$app_pid" || exit_code=$?
      app_pid=""
      return 0
    fi
    sleep 0.1
  done
  fail "the program did not end"
}

screenshot() {
  import -window root "$TALLYRA_ARTEFACTS/$1.png"
}

# Starts the demo service where this build's API base URL points (a port on
# 127.0.0.1) and waits until it listens. Another run's service on the same
# port would answer in its stead, so one that did not start fails the test.
service_pid=""
service_log=""
start_demo_service() {
  [[ ${TALLYRA_API_BASE_URL:-} =~ ^http://127\.0\.0\.1:([0-9]+)/ ]] ||
    fail "this build does not talk to a local demo service: ${TALLYRA_API_BASE_URL:-unset}"
  local port=${BASH_REMATCH[1]}
  service_log=$(mktemp)
  node "$TALLYRA_SOURCE_DIR/tools/fake-service/server.mjs" --port "$port" >"$service_log" 2>&1 &
  service_pid=$!
  for ((i = 0; i < 200; i++)); do
    grep -q "Fake service at" "$service_log" && return 0
    kill -0 "$service_pid" 2>/dev/null || break
    sleep 0.1
  done
  fail "the demo service did not start on port $port: $(cat "$service_log")"
}

cleanup() {
  if [[ -n $app_pid ]] && kill -0 "$app_pid" 2>/dev/null; then
    kill "$app_pid" 2>/dev/null || true
  fi
  if [[ -n $service_pid ]]; then
    kill "$service_pid" 2>/dev/null || true
  fi
  rm -f "$app_log" "$service_log"
}
trap cleanup EXIT

source "$1"
echo "PASS: $(basename "$1")"
