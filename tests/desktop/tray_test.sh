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
# A fixed wait: that no window comes is what no condition can tell.
sleep 0.5
windows_after=$(xdotool search --onlyvisible --name '' 2>/dev/null | wc -l)
((windows_after == windows_before)) || fail "a left click opened a window ($windows_before before, $windows_after after)"

# The middle click and the wheel send nothing.
tray_call /StatusNotifierItem org.kde.StatusNotifierItem.SecondaryActivate 10 10 >/dev/null
tray_call /StatusNotifierItem org.kde.StatusNotifierItem.Scroll 1 vertical >/dev/null

# Hosts that ask the item for its context menu get a GTK menu at the point.
tray_call /StatusNotifierItem org.kde.StatusNotifierItem.ContextMenu 100 100 >/dev/null
# The size of the shown window at 100,100 that is tall enough to be the menu.
menu_at_point() {
  local candidate
  for candidate in $(xdotool search --onlyvisible --name '' 2>/dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$candidate")"
    ((X == 100 && Y == 100 && HEIGHT > 60)) && echo "$WIDTH $HEIGHT" && return 0
  done
  return 1
}
popup_size=$(wait_until 20 "a menu at 100,100 after ContextMenu" menu_at_point)
read -r popup_width popup_height <<<"$popup_size"
# Its first item, "▶ Starta timer", is clicked. GTK takes the click only once
# the pointer has selected the item, which its highlight shows: a strip across
# the item, its number of colours and a hash of its pixels, changes.
item_y=$((100 + popup_height / 12))
item_strip() {
  screenshot tray-context-menu
  convert "$TALLYRA_ARTEFACTS/tray-context-menu.png" -crop "${popup_width}x3+100+$((item_y - 1))" \
    +repage -format "%k %#" info:
}
label_painted() {
  strip=$(item_strip)
  ((${strip%% *} > 1)) || { echo "$strip" && return 1; }
}
strip_changed() { [[ $(item_strip) != "$1" ]]; }
wait_until 20 "the menu's first item to be painted" label_painted
xdotool mousemove 130 "$item_y"
wait_until 20 "the menu's first item to be highlighted" strip_changed "$strip"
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
