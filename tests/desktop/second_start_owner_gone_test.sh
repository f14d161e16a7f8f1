# The first start hangs (stopped), two more starts wait for its answer, and
# the first is killed meanwhile: one of the two takes the name and runs as the
# first, the other hands over to it, and so does a start after that. One
# window and one tray item.
source "$(dirname "${BASH_SOURCE[0]}")/tray_helpers.sh"

app_id=com.tallyra.desktop
first_pid=""
first_log=""
waiting_pids=()
waiting_logs=("$(mktemp)" "$(mktemp)")
monitor_log=$(mktemp)
monitor_pid=""
trap 'kill -KILL $first_pid 2>/dev/null || true; kill ${waiting_pids[*]} $monitor_pid 2>/dev/null || true
  rm -f "$first_log" "${waiting_logs[@]}" "$monitor_log"; cleanup' EXIT

bus_call() {
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method "org.freedesktop.DBus.$1" "${@:2}"
}

# The waiting start that owns the name, once one does (the bus may still
# name the killed first for a moment).
waiting_owner_pid() {
  local owner pid
  owner=$(bus_call GetNameOwner "$app_id" 2>&1 | grep -o ':[0-9.]*') || return 1
  pid=$(bus_call GetConnectionUnixProcessID "$owner" 2>&1 | sed -E 's/.*uint32 ([0-9]+).*/\1/')
  [[ " ${waiting_pids[*]} " == *" $pid "* ]] || { echo "owned by $owner, process $pid" && return 1; }
  echo "$pid"
}

# Shows when a start asks the first for its actions, the call that the
# stopped first never answers.
dbus-monitor --session "type='method_call',destination='$app_id'" >"$monitor_log" 2>&1 &
monitor_pid=$!
wait_until 20 "dbus-monitor to listen" file_has "$monitor_log" NameLost

start_app
wait_for_window Tallyra >/dev/null
wait_for_tray
first_pid=$app_pid
first_log=$app_log

kill -STOP "$first_pid"
for log in "${waiting_logs[@]}"; do
  "$TALLYRA_PROGRAM" >"$log" 2>&1 &
  waiting_pids+=($!)
done
both_asked() { (($(grep -c member=DescribeAll "$monitor_log") == 2)); }
wait_until 20 "both starts to ask the first" both_asked
kill -KILL "$first_pid"
wait "$first_pid" 2>/dev/null || true
first_pid=""

owner_pid=$(wait_until 20 "a waiting start to take the name" waiting_owner_pid)
for i in 0 1; do
  if [[ ${waiting_pids[i]} == "$owner_pid" ]]; then
    # The program of the helpers from here on.
    app_pid=$owner_pid
    app_log=${waiting_logs[i]}
  else
    other_pid=${waiting_pids[i]}
    other_log=${waiting_logs[i]}
  fi
done
expect_end_with_0 "the other waiting start" "$other_pid" "$other_log"
waiting_pids=("$app_pid")

window=$(wait_for_window Tallyra)
wait_for_tray
! file_has "$app_log" "single-instance check" || fail "the start that took the name runs unchecked"
expect_hand_over "$window"

expect_one_window_and_tray
