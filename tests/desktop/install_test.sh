# `cmake --install` into a temporary DESTDIR, with a prefix that the desktop
# entry must quote: the program, a valid desktop entry and an icon of each
# size that desktops look up in the hicolor theme, all under the application
# id; the installed program's window carries the class that the entry names.
app_id=com.tallyra.desktop
build_dir=${TALLYRA_BUILD_DIR:-$(dirname "$TALLYRA_PROGRAM")}
dest=$(mktemp -d)
trap 'rm -rf "$dest"; cleanup' EXIT
prefix='/opt/Tallyra $Apps'
root=$dest$prefix

install_log=$(DESTDIR=$dest cmake --install "$build_dir" --prefix "$prefix" 2>&1) ||
  fail "cmake --install failed: $install_log"
[[ -x $root/bin/tallyra ]] || fail "no program in $root/bin: $install_log"

entry=$root/share/applications/$app_id.desktop
[[ -f $entry ]] || fail "no desktop entry: $install_log"
desktop-file-validate "$entry" || fail "the desktop entry is not valid: $(cat "$entry")"
for expected in "Name=Tallyra" 'Exec="/opt/Tallyra \\$Apps/bin/tallyra"' "Icon=$app_id" \
  "StartupWMClass=$app_id" "Categories=Office;ProjectManagement;"; do
  grep -qxF -- "$expected" "$entry" || fail "no line $expected in the entry: $(cat "$entry")"
done

# The icons that the build generates, each in the theme folder of its size.
sizes=""
for png in "$TALLYRA_SOURCE_DIR"/icons/*.png; do
  size=$(identify -format %wx%h "$png")
  installed=$root/share/icons/hicolor/$size/apps/$app_id.png
  [[ -f $installed ]] || fail "no $size icon: $install_log"
  [[ $(identify -format %wx%h "$installed") == "$size" ]] || fail "$installed is not $size"
  sizes+="$size "
done
# The sizes that menus, panels and launchers look up in the theme.
for size in 16x16 22x22 24x24 32x32 48x48 64x64 128x128 256x256; do
  [[ $sizes == *"$size "* ]] || fail "no $size icon among those installed: $sizes"
done

# Docks group a window with the entry whose StartupWMClass is its class.
TALLYRA_PROGRAM=$root/bin/tallyra
start_app
window=$(wait_for_window Tallyra)
class=$(xprop -id "$window" WM_CLASS)
[[ $class == "WM_CLASS(STRING) = \"$app_id\", \"$app_id\"" ]] || fail "the window's class: $class"
"$TALLYRA_X11_TOOL" close "$window"
wait_for_exit
