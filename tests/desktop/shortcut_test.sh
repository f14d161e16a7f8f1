# The three global chords, Super+Alt+S, P and X, grabbed on the X root
# window: each press sends its event once, whatever the lock keys; other
# chords send nothing.
source "$(dirname "${BASH_SOURCE[0]}")/tray_helpers.sh"

G_MESSAGES_DEBUG=all start_app
window=$(wait_for_window Tallyra)
wait_for_tray # the last step of the set-up: the chords are grabbed by now
point_at_window "$window"

for row in "s tray-timer-start" "p tray-timer-pause" "x tray-timer-stop"; do
  read -r key event <<<"$row"
  xdotool key "super+alt+$key"
  wait_for_output "$(emitted "$event")"
done

# Held down, the chord counts once; its release sends nothing. A fixed hold,
# as a user's: a second is past the X server's auto-repeat delay.
xdotool keydown super+alt+s
sleep 1
xdotool keyup super+alt+s
# Caps Lock and Num Lock do not change the chord.
for lock in Caps_Lock Num_Lock; do
  xdotool key "$lock"
  xdotool key super+alt+p
  xdotool key "$lock"
done
# Neither do these chords, which are not ours.
xdotool key super+s alt+s ctrl+alt+s super+alt+shift+s super+alt+a
# The event of a last chord marks the end of the ones before.
xdotool key super+alt+x
wait_for_output_count "$(emitted tray-timer-stop)" 2

for row in "tray-timer-start 2" "tray-timer-pause 3" "tray-timer-stop 2"; do
  read -r event expected <<<"$row"
  count=$(count_output "$(emitted "$event")")
  ((count == expected)) || fail "$event was sent $count times, expected $expected"
done
(($(count_output "emitted with payload") == 7)) ||
  fail "unexpected events: $(grep "emitted with payload" "$app_log")"
if grep -q "could not be registered" "$app_log"; then
  fail "a chord was not registered: $(grep "could not be registered" "$app_log")"
fi
