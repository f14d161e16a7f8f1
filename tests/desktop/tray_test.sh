# The tray icon on the session bus: its properties, its first menu over
# dbusmenu, the left click, the context-menu fallback and the quit item.
source "$(dirname "${BASH_SOURCE[0]}")/tray_helpers.sh"

G_MESSAGES_DEBUG=all start_app
wait_for_window Tallyra >/dev/null
wait_for_tray

properties=$(item_properties)
for expected in "'Id': <'main-tray'>" "'Category': <'ApplicationStatus'>" "'Status': <'Active'>" \
  "'Title': <'Tallyra'>" "'ToolTip': <('', @a(iiay) [], 'Tallyra', '')>" "'ItemIsMenu': <false>" \
  "'Menu': <objectpath '/MenuBar'>" "'WindowId': <0>" "'XAyatanaLabel': <''>"; do
  [[ $properties == *"$expected"* ]] || fail "no $expected among the tray's properties: $properties"
done
# The window icon, 16 x 16 pixels of four bytes each.
pixmap=$(grep -oE "'IconPixmap': <\[\(16, 16, \[byte [^]]*\]" <<<"$properties" || true)
bytes=$(grep -o 0x <<<"$pixmap" | wc -l)
((bytes == 1024)) || fail "the icon pixmap has $bytes bytes, expected 1024: ${properties:0:300}"

expected_menu="▶ Starta timer
⏸ Pausa timer
⏹ Stoppa timer
separator
Visa Tallyra
Avsluta"
menu=$(menu_labels)
[[ $menu == "$expected_menu" ]] || fail "the first tray menu is
$menu
expected
$expected_menu"

# A left click toggles the timer and opens no menu.
windows_before=$(xdotool search --onlyvisible --name '' 2>/dev/null | wc -l)
tray_call /StatusNotifierItem org.kde.StatusNotifierItem.Activate 10 10 >/dev/null
wait_for_output "$(emitted tray-timer-toggle)"
sleep 0.5
windows_after=$(xdotool search --onlyvisible --name '' 2>/dev/null | wc -l)
((windows_after == windows_before)) || fail "a left click opened a window ($windows_before before, $windows_after after)"

# The middle click and the wheel send nothing.
tray_call /StatusNotifierItem org.kde.StatusNotifierItem.SecondaryActivate 10 10 >/dev/null
tray_call /StatusNotifierItem org.kde.StatusNotifierItem.Scroll 1 vertical >/dev/null

# Hosts that ask the item for its context menu get a GTK menu at the point.
tray_call /StatusNotifierItem org.kde.StatusNotifierItem.ContextMenu 100 100 >/dev/null
popup_height=0
for ((i = 0; i < 200 && popup_height == 0; i++)); do
  sleep 0.1
  for candidate in $(xdotool search --onlyvisible --name '' 2>/dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$candidate")"
    if ((X == 100 && Y == 100 && HEIGHT > 60)); then
      popup_height=$HEIGHT
    fi
  done
done
((popup_height > 0)) || fail "ContextMenu opened no menu at 100,100"
screenshot tray-context-menu
# Its first item, "▶ Starta timer" (GTK ignores a click right after opening).
xdotool mousemove 130 $((100 + popup_height / 12))
sleep 0.5
xdotool click 1
wait_for_output "$(emitted tray-timer-start)"

choose_menu_item "⏸ Pausa timer"
wait_for_output "$(emitted tray-timer-pause)"
(($(count_output "$(emitted tray-timer-toggle)") == 1)) || fail "tray-timer-toggle was sent more than once"
(($(count_output "emitted with payload") == 3)) ||
  fail "unexpected events: $(grep "emitted with payload" "$app_log")"

choose_menu_item Avsluta
wait_for_exit
[[ $exit_code == 0 ]] || fail "the tray's quit item ended the program with $exit_code"
# GTK, GLib and dbusmenu complain here when the tray misuses them.
complaints="tray icon unavailable|Gtk-(WARNING|CRITICAL)|GLib(-GIO|-GObject)?-(WARNING|CRITICAL)|LIBDBUSMENU"
if grep -qE "$complaints" "$app_log"; then
  fail "warnings: $(grep -E "$complaints" "$app_log")"
fi
