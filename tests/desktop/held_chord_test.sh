# Super+Alt+P held by another program: the program says so in one line on
# standard error and still grabs S and X and shows its tray.
source "$(dirname "${BASH_SOURCE[0]}")/tray_helpers.sh"

grab_log=$(mktemp)
"$TALLYRA_X11_TOOL" grab p 150 >"$grab_log" &
grab_pid=$!
trap 'kill "$grab_pid" 2>/dev/null || true; rm -f "$grab_log"; cleanup' EXIT
for ((i = 0; i < 200; i++)); do
  grep -q grabbed "$grab_log" && break
  sleep 0.1
done
grep -q grabbed "$grab_log" || fail "the other program did not grab Super+Alt+P"

G_MESSAGES_DEBUG=all start_app
window=$(wait_for_window Tallyra)
wait_for_tray

lines=$(grep "could not be registered" "$app_log" || true)
[[ $(wc -l <<<"$lines") == 1 && $lines == *"Super+Alt+P"* && $lines == *"another program"* ]] ||
  fail "expected one line naming Super+Alt+P, got: $lines"

point_at_window "$window"
xdotool key super+alt+p super+alt+s super+alt+x
wait_for_output "$(emitted tray-timer-start)"
wait_for_output "$(emitted tray-timer-stop)"
(($(count_output "$(emitted tray-timer-pause)") == 0)) || fail "the held chord reached the program"
