# Super+Alt+P held by another program: the program says so in one line on
# standard error and still grabs S and X and shows its tray.
source "$(dirname "${BASH_SOURCE[0]}")/tray_helpers.sh"

grab_log=$(mktemp)
"$TALLYRA_X11_TOOL" grab p 150 >"$grab_log" &
grab_pid=$!
trap 'kill "$grab_pid" 2>/dev/null || true; rm -f "$grab_log"; cleanup' EXIT
wait_until 20 "the other program to grab Super+Alt+P" file_has "$grab_log" grabbed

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
