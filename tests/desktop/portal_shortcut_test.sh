# On a Wayland session the three chords go to the desktop portal (a stand-in
# on the private bus): one session, the three preferred triggers bound with a
# description each, and each Activated reaching the page as its event once.
# The program stays on Xvfb; only the session type says Wayland.
source "$(dirname "${BASH_SOURCE[0]}")/portal_helpers.sh"

start_portal bind
XDG_SESSION_TYPE=wayland G_MESSAGES_DEBUG=all start_app
window=$(wait_for_window Tallyra)
wait_for_tray
wait_for_portal_line "bound" 3

(($(grep -c "^CreateSession$" "$portal_log") == 1)) || fail "sessions: $(cat "$portal_log")"
bound=$(grep "^bound " "$portal_log" | cut -f2,3)
expected_bound="LOGO+ALT+s	Starta timer
LOGO+ALT+p	Pausa timer
LOGO+ALT+x	Stoppa timer"
[[ $bound == "$expected_bound" ]] || fail "bound:
$bound
expected
$expected_bound"

# A held chord may be reported active more than once before its release.
for row in "s tray-timer-start" "p tray-timer-pause" "x tray-timer-stop"; do
  read -r key event <<<"$row"
  id=$(grep -P "^bound \S+\tLOGO\+ALT\+$key\t" "$portal_log" | cut -f1 | cut -d' ' -f2)
  portal_sends "activate $id"
  portal_sends "activate $id"
  portal_sends "deactivate $id"
  wait_for_output "$(emitted "$event")"
done
# The X11 chords are not grabbed as well: this press reaches nobody, and the
# last Activated marks the end of the ones before.
point_at_window "$window"
xdotool key super+alt+s
stop_id=$(grep -P "^bound \S+\tLOGO\+ALT\+x\t" "$portal_log" | cut -f1 | cut -d' ' -f2)
portal_sends "activate $stop_id"
portal_sends "deactivate $stop_id"
wait_for_output_count "$(emitted tray-timer-stop)" 2

for row in "tray-timer-start 1" "tray-timer-pause 1" "tray-timer-stop 2"; do
  read -r event expected <<<"$row"
  count=$(count_output "$(emitted "$event")")
  ((count == expected)) || fail "$event was sent $count times, expected $expected"
done
(($(count_output "emitted with payload") == 4)) ||
  fail "unexpected events: $(grep "emitted with payload" "$app_log")"
if grep -q "could not be registered" "$app_log"; then
  fail "the shortcuts were not registered: $(grep "could not be registered" "$app_log")"
fi
