# The tray registers with the notification area's watcher: the one present at
# start, and again with each one that appears later (a restarted panel).
source "$(dirname "${BASH_SOURCE[0]}")/tray_helpers.sh"

watcher_log=$(mktemp)
watcher_pid=""
trap 'kill $watcher_pid 2>/dev/null || true; rm -f "$watcher_log"; cleanup' EXIT

start_watcher() {
  "$tools_dir/desktop_sni_watcher" 150 >"$watcher_log" &
  watcher_pid=$!
  for ((i = 0; i < 200; i++)); do
    grep -q watching "$watcher_log" && return 0
    sleep 0.1
  done
  fail "the stand-in watcher did not take its name"
}

wait_for_registration() {
  for ((i = 0; i < 200; i++)); do
    grep -qx "registered $(tray_name)" "$watcher_log" && return 0
    sleep 0.1
  done
  fail "the tray did not register with the $1 watcher: $(cat "$watcher_log")"
}

start_watcher
start_app
wait_for_window Tallyra >/dev/null
wait_for_registration first

kill "$watcher_pid"
wait "$watcher_pid" 2>/dev/null || true
: >"$watcher_log"
start_watcher
wait_for_registration second
