# Helpers for the tests of the tray icon and the global shortcuts; sourced by
# those tests after lib.sh.

tools_dir=$(dirname "$TALLYRA_X11_TOOL")

tray_name() { echo "org.kde.StatusNotifierItem-$app_pid-1"; }

# tray_call OBJECT_PATH METHOD ARGUMENTS...
tray_call() {
  local path=$1 method=$2
  shift 2
  gdbus call --session --dest "$(tray_name)" --object-path "$path" --method "$method" "$@"
}

item_properties() {
  tray_call /StatusNotifierItem org.freedesktop.DBus.Properties.GetAll org.kde.StatusNotifierItem
}

menu_layout() { tray_call /MenuBar com.canonical.dbusmenu.GetLayout -- 0 -1 '[]'; }

# Waits up to 30 s for the tray's item and its menu on the session bus.
wait_for_tray() { wait_until 30 "the tray on the session bus as $(tray_name)" tray_shown; }

tray_shown() {
  item_properties >/dev/null 2>&1 && menu_layout >/dev/null 2>&1 && return 0
  running "$app_pid" || fail "the program ended before its tray appeared"
  return 1
}

# The menu's entries in order (a submenu's items follow it), one a line:
# ID, a tab, then the label or "separator", marked "(disabled)" and
# "(submenu)" where so.
menu_entries() {
  local entry text
  menu_layout | grep -oE "<\([0-9]+, \{[^}]*\}" | while IFS= read -r entry; do
    if [[ $entry == *"'type': <'separator'>"* ]]; then
      text=separator
    else
      text=$(sed -E "s/.*'label': <'([^']*)'>.*/\1/" <<<"$entry")
    fi
    if [[ $entry == *"'enabled': <false>"* ]]; then
      text+=" (disabled)"
    fi
    if [[ $entry == *"'children-display': <'submenu'>"* ]]; then
      text+=" (submenu)"
    fi
    printf '%s\t%s\n' "$(sed -E 's/^<\(([0-9]+),.*/\1/' <<<"$entry")" "$text"
  done
}

# Fails unless one window named Tallyra is shown and the program's tray item
# is the only one on the bus: what a later start must leave.
expect_one_window_and_tray() {
  local windows items
  windows=$(xdotool search --onlyvisible --name '^Tallyra$' | wc -l)
  ((windows == 1)) || fail "$windows windows named Tallyra"
  items=$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.ListNames | grep -o "org\.kde\.StatusNotifierItem-[0-9]*-[0-9]*")
  [[ $items == "$(tray_name)" ]] || fail "tray items on the bus: $items"
}

# The labels of menu_entries, without the ids.
menu_labels() { menu_entries | cut -f2-; }

# The dbusmenu id of the entry whose text (with its marks) is $1.
menu_item_id() {
  local id text
  while IFS=$'\t' read -r id text; do
    if [[ $text == "$1" ]]; then
      echo "$id"
      return 0
    fi
  done < <(menu_entries)
  fail "no menu entry \"$1\" in: $(menu_labels)"
}

# Chooses an entry as a tray host does when the user clicks it.
choose_menu_item() {
  tray_call /MenuBar com.canonical.dbusmenu.Event -- "$(menu_item_id "$1")" clicked '<int32 0>' 0 \
    >/dev/null
}

# Waits up to $2 seconds (default 20) for a line of the program's output that
# holds the text $1.
wait_for_output() {
  wait_until "${2:-20}" "the program to write \"$1\"" file_has "$app_log" "$1"
}

count_output() { grep -cF -- "$1" "$app_log" || true; }

# Waits up to 20 s for $2 lines of the program's output that hold the text $1.
wait_for_output_count() {
  wait_until 20 "$2 lines \"$1\" from the program" output_count_reaches "$1" "$2"
}

output_count_reaches() {
  local count
  count=$(count_output "$1")
  ((count >= $2)) || { echo "$count so far" && return 1; }
}

emitted() { echo "event $1 emitted with payload ${2:-null}"; }

# Puts the pointer over window $1: without a window manager the keyboard
# focus follows it.
point_at_window() {
  eval "$(xdotool getwindowgeometry --shell "$1")"
  xdotool mousemove $((X + 100)) $((Y + 100))
}
