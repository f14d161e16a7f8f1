# Without a session bus there is no tray and no single-instance check, but
# the program runs: it says so once for each, its chords work and closing the
# window still ends it with 0.
source "$(dirname "${BASH_SOURCE[0]}")/tray_helpers.sh"

unset DBUS_SESSION_BUS_ADDRESS
G_MESSAGES_DEBUG=all start_app
window=$(wait_for_window Tallyra)
wait_for_output "tray icon unavailable: no session bus"
(($(count_output "tray icon unavailable") == 1)) || fail "the missing tray was reported more than once"
wait_for_output "running without the single-instance check: no session bus"
(($(count_output "single-instance check") == 1)) || fail "the missing check was reported more than once"

point_at_window "$window"
xdotool key super+alt+s
wait_for_output "$(emitted tray-timer-start)"

"$TALLYRA_X11_TOOL" close "$window"
wait_for_exit
[[ $exit_code == 0 ]] || fail "closing the window ended the program with $exit_code"
