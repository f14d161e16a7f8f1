# A second start while the program runs: it ends with 0 and leaves one
# window and one tray item; the running program's window comes back shown
# and focused.
source "$(dirname "${BASH_SOURCE[0]}")/tray_helpers.sh"

watcher_log=$(mktemp)
watcher_pid=""
trap 'kill $watcher_pid 2>/dev/null || true; rm -f "$watcher_log"; cleanup' EXIT

"$tools_dir/desktop_sni_watcher" 150 >"$watcher_log" &
watcher_pid=$!
wait_until 20 "the stand-in watcher to take its name" file_has "$watcher_log" watching

start_app
window=$(wait_for_window Tallyra)
wait_for_tray

expect_hand_over "$window"
focused() { [[ $(xdotool getwindowfocus 2>/dev/null) == "$1" ]]; }
wait_until 20 "the shown window to take the focus" focused "$window"

expect_one_window_and_tray
(($(grep -c "^registered" "$watcher_log") == 1)) || fail "registrations: $(cat "$watcher_log")"
kill -0 "$app_pid" 2>/dev/null || fail "the first program ended"
