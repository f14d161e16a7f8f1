# The tray registers with the notification area's watcher: the one present at
# start, and again with each one that appears later (a restarted panel).
source "$(dirname "${BASH_SOURCE[0]}")/tray_helpers.sh"

watcher_log=$(mktemp)
watcher_pid=""
trap 'kill $watcher_pid 2>/dev/null || true; rm -f "$watcher_log"; cleanup' EXIT

start_watcher() {
  "$tools_dir/desktop_sni_watcher" 150 >"$watcher_log" &
  watcher_pid=$!
  wait_until 20 "the stand-in watcher to take its name" file_has "$watcher_log" watching
}

wait_for_registration() {
  wait_until 20 "the tray to register with the $1 watcher" registered
}

registered() { grep -qx "registered $(tray_name)" "$watcher_log" || { cat "$watcher_log" && return 1; }; }

start_watcher
start_app
wait_for_window Tallyra >/dev/null
wait_for_registration first

kill "$watcher_pid"
wait "$watcher_pid" 2>/dev/null || true
: >"$watcher_log"
start_watcher
wait_for_registration second
