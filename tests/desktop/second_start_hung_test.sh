# A second start while the first is stopped (it owns the name but answers
# nothing): the second gives up within a few seconds, ends with a non-zero
# code and says why on standard error, and never runs beside the first.
source "$(dirname "${BASH_SOURCE[0]}")/tray_helpers.sh"

second_out=$(mktemp)
second_err=$(mktemp)
second_pid=""
trap 'kill $second_pid 2>/dev/null || true; kill -CONT $app_pid 2>/dev/null || true
  rm -f "$second_out" "$second_err"; cleanup' EXIT

start_app
wait_for_window Tallyra >/dev/null
wait_for_tray
kill -STOP "$app_pid"

"$TALLYRA_PROGRAM" >"$second_out" 2>"$second_err" &
second_pid=$!
second_ended() { ended "$second_pid" || { cat "$second_out" "$second_err" && return 1; }; }
wait_until 15 "the second start to give up" second_ended
second_code=0
wait "$second_pid" || second_code=$?
second_pid=""
((second_code != 0)) || fail "the second start ended with 0: $(cat "$second_out" "$second_err")"
grep -q "another instance of Tallyra holds the data folder and does not answer" "$second_err" ||
  fail "no reason on standard error: $(cat "$second_err")"

expect_one_window_and_tray
kill -CONT "$app_pid"
