# What the page sends the tray reaches the bus: a new menu replaces the whole
# dbusmenu tree (submenu, disabled items, texts as given), and the tooltip and
# title change with their signals. The program runs with a stand-in that
# posts command messages as a signed-in page would, and the real page's script
# off so that its own first status cannot land after the test's.
source "$(dirname "${BASH_SOURCE[0]}")/tray_helpers.sh"

page_input=$(mktemp -u)
signals_log=$(mktemp)
monitor_pid=""
mkfifo "$page_input"
trap 'kill $monitor_pid 2>/dev/null || true; rm -f "$page_input" "$signals_log"; cleanup' EXIT

G_MESSAGES_DEBUG=all "$tools_dir/desktop_page_stand_in" --no-page-script <"$page_input" >"$app_log" 2>&1 &
app_pid=$!
exec 3>"$page_input"
page_sends() { echo "$1" >&3; }

menu_reads() {
  local menu
  menu=$(menu_labels)
  [[ $menu == "$1" ]] || { printf 'the tray menu is\n%s' "$menu" && return 1; }
}

tooltip_reads() {
  local properties
  properties=$(item_properties)
  [[ $properties == *"$1"* ]] || { echo "the tray's properties are $properties" && return 1; }
}

wait_for_window Tallyra >/dev/null
wait_for_tray
dbus-monitor --session "type='signal',interface='org.kde.StatusNotifierItem'" >"$signals_log" &
monitor_pid=$!
# A monitor is told first that it lost its own name.
wait_until 20 "dbus-monitor to watch the bus" file_has "$signals_log" "member=NameLost"

page_sends '{"cmd":"update_tray_menu","args":{"projects":[{"id":7,"name":"Alpha_1"},{"id":-3,"name":"Beta"}],"selectedProjectId":7,"timerRunning":false,"timerPaused":false}}'
wait_for_output "ok null"
expected_menu="Välj projekt (submenu)
✓ Alpha__1
   Beta
separator
▶ Starta timer              ⌘⌥S
⏸ Pausa timer              ⌘⌥P (disabled)
⏹ Stoppa timer            ⌘⌥X (disabled)
separator
Visa Tallyra
Avsluta"
wait_until 20 "the tray menu
$expected_menu
" menu_reads "$expected_menu"

# A disabled item does nothing even when a bus client chooses it.
choose_menu_item "⏸ Pausa timer              ⌘⌥P (disabled)"
choose_menu_item "   Beta"
wait_for_output "$(emitted tray-project-select -3)"
(($(count_output "$(emitted tray-timer-pause)") == 0)) || fail "the disabled pause item sent its event"

page_sends '{"cmd":"update_tray_tooltip","args":{"tooltip":"▶ 0:05 - Alpha_1"}}'
page_sends '{"cmd":"update_tray_title","args":{"title":"▶ 0:05"}}'
wait_until 20 "the tray's new label" file_has "$signals_log" "member=XAyatanaNewLabel"
properties=$(item_properties)
for expected in "'ToolTip': <('', @a(iiay) [], '▶ 0:05 - Alpha_1', '')>" "'Title': <'▶ 0:05'>" \
  "'XAyatanaLabel': <'▶ 0:05'>"; do
  [[ $properties == *"$expected"* ]] || fail "no $expected among the tray's properties: $properties"
done
for signal in NewToolTip NewTitle XAyatanaNewLabel; do
  grep -q "member=$signal" "$signals_log" || fail "no $signal signal: $(cat "$signals_log")"
done

# JSON.stringify writes a lone UTF-16 half in a service text as an escape:
# the tray shows U+FFFD in its place and goes on taking the page's updates.
page_sends '{"cmd":"update_tray_menu","args":{"projects":[[1,"Gamma \udc00"],[2,"\ud83d"]],"timerRunning":false,"timerPaused":false}}'
page_sends '{"cmd":"update_tray_tooltip","args":{"tooltip":"▶ 0:06 - Gamma \udc00"}}'
expected_menu="Välj projekt (submenu)
   Gamma �
   �
separator
▶ Välj projekt först (disabled)
⏸ Pausa timer              ⌘⌥P (disabled)
⏹ Stoppa timer            ⌘⌥X (disabled)
separator
Visa Tallyra
Avsluta"
expected_tooltip="'ToolTip': <('', @a(iiay) [], '▶ 0:06 - Gamma �', '')>"
wait_until 20 "the tray menu
$expected_menu
" menu_reads "$expected_menu"
wait_until 20 "$expected_tooltip among the tray's properties" tooltip_reads "$expected_tooltip"
