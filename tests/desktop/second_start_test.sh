# A second start while the program runs: it ends with 0 and leaves one
# window and one tray item; the running program's window comes back shown
# and focused.
source "$(dirname "${BASH_SOURCE[0]}")/tray_helpers.sh"

watcher_log=$(mktemp)
second_log=$(mktemp)
watcher_pid=""
second_pid=""
trap 'kill $watcher_pid $second_pid 2>/dev/null || true; rm -f "$watcher_log" "$second_log"; cleanup' EXIT

"$tools_dir/desktop_sni_watcher" 150 >"$watcher_log" &
watcher_pid=$!
wait_until 20 "the stand-in watcher to take its name" file_has "$watcher_log" watching

start_app
window=$(wait_for_window Tallyra)
wait_for_tray

# Hidden (as a window manager hides a minimised window), so that showing it is seen.
xdotool windowunmap --sync "$window"
[[ -z $(xdotool search --onlyvisible --name '^Tallyra$' 2>/dev/null) ]] ||
  fail "the window is still shown"

"$TALLYRA_PROGRAM" >"$second_log" 2>&1 &
second_pid=$!
second_ended() { ended "$second_pid" || { cat "$second_log" && return 1; }; }
wait_until 60 "the second start to end" second_ended
second_code=0
wait "$second_pid" || second_code=$?
second_pid=""
[[ $second_code == 0 ]] || fail "the second start ended with $second_code: $(cat "$second_log")"

shown=$(wait_for_window Tallyra)
[[ $shown == "$window" ]] || fail "a window other than the first one is shown: $shown"
focused() { [[ $(xdotool getwindowfocus 2>/dev/null) == "$1" ]]; }
wait_until 20 "the shown window to take the focus" focused "$window"

windows=$(xdotool search --onlyvisible --name '^Tallyra$' | wc -l)
((windows == 1)) || fail "$windows windows named Tallyra"
items=$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
  --method org.freedesktop.DBus.ListNames | grep -o "org\.kde\.StatusNotifierItem-[0-9]*-[0-9]*")
[[ $items == "$(tray_name)" ]] || fail "tray items on the bus: $items"
(($(grep -c "^registered" "$watcher_log") == 1)) || fail "registrations: $(cat "$watcher_log")"
kill -0 "$app_pid" 2>/dev/null || fail "the first program ended"
