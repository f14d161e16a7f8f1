#!/usr/bin/env bash
# Helpers shared by the desktop tests; runs the test script given as $1
# inside the sealed session.
set -euo pipefail

app_pid=""
app_log=$(mktemp)
wait_log=$(mktemp)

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

# wait_until LIMIT DESCRIPTION COMMAND [ARGUMENT...]: runs the command every
# tenth of a second until it succeeds, then passes on what it wrote; past
# LIMIT seconds the test fails with DESCRIPTION and what the command wrote on
# its last try (a command may write there what it saw). The command runs in
# this shell, so it may set variables or fail the test itself.
wait_until() {
  local limit=$1 what=$2
  shift 2
  local end=$((${EPOCHREALTIME//[!0-9]/} + limit * 1000000))
  until "$@" >"$wait_log"; do
    if ((${EPOCHREALTIME//[!0-9]/} >= end)); then
      local seen
      seen=$(cat "$wait_log")
      fail "timed out after $limit s waiting for $what${seen:+: $seen}"
    fi
    sleep 0.1
  done
  cat "$wait_log"
}

running() { kill -0 "$1" 2>/dev/null; }

# A shown top-level window named $1; fails the test once the program has ended.
shown_window() {
  local id
  id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1 || true)
  [[ -n $id ]] && echo "$id" && return 0
  running "$app_pid" || fail "the program ended before its window appeared"
  return 1
}

# Waits up to $2 seconds (default 60) for a top-level window named $1.
wait_for_window() { wait_until "${2:-60}" "a window named $1" shown_window "$1"; }

# Waits for the program to end and sets exit_code (not in a subshell: only
# this shell can wait for its child).
wait_for_exit() {
  wait_until "${1:-60}" "the program to end" ended "$app_pid"
  exit_code=0
  wait "$app_pid" || exit_code=$?
  app_pid=""
}

ended() { ! running "$1"; }

# expect_end_with_0 DESCRIPTION PID LOG: waits up to a minute for another
# start of the program, process PID (not in a subshell), to end with 0; LOG,
# the file of its output, is shown while it runs and if it fails.
expect_end_with_0() {
  local what=$1 pid=$2 log=$3 code=0
  wait_until 60 "$what to end" ended_showing "$pid" "$log"
  wait "$pid" || code=$?
  ((code == 0)) || fail "$what ended with $code: $(cat "$log")"
}

ended_showing() { ended "$1" || { cat "$2" && return 1; }; }

# expect_hand_over WINDOW: hides the running program's window WINDOW (as a
# window manager hides a minimised window) and starts the program again: the
# new start hands over to the running one and ends with 0, and WINDOW comes
# back shown.
later_pid=""
later_log=""
expect_hand_over() {
  local window=$1 shown
  xdotool windowunmap --sync "$window"
  [[ -z $(xdotool search --onlyvisible --name '^Tallyra$' 2>/dev/null) ]] ||
    fail "the window is still shown"
  later_log=$(mktemp)
  "$TALLYRA_PROGRAM" >"$later_log" 2>&1 &
  later_pid=$!
  expect_end_with_0 "the later start" "$later_pid" "$later_log"
  later_pid=""
  shown=$(wait_for_window Tallyra)
  [[ $shown == "$window" ]] || fail "a window other than the running program's is shown: $shown"
}

# A line of file $1 that holds the text $2.
file_has() { grep -qF -- "$2" "$1"; }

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
  wait_until 20 "the demo service on port $port" service_listens
}

service_listens() {
  file_has "$service_log" "Fake service at" && return 0
  running "$service_pid" || fail "the demo service did not start: $(cat "$service_log")"
  cat "$service_log"
  return 1
}

cleanup() {
  if [[ -n $app_pid ]] && kill -0 "$app_pid" 2>/dev/null; then
    kill "$app_pid" 2>/dev/null || true
  fi
  if [[ -n $service_pid ]]; then
    kill "$service_pid" 2>/dev/null || true
  fi
  if [[ -n $later_pid ]]; then
    kill "$later_pid" 2>/dev/null || true
  fi
  rm -f "$app_log" "$service_log" "$wait_log" "$later_log"
}
trap cleanup EXIT

source "$1"
echo "PASS: $(basename "$1")"
