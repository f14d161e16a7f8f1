# The data folder (local storage with the sign-in token) and the cache folder
# are the user's alone: folders left open to everyone are closed at start.
app_id=com.tallyra.desktop
folders=("$XDG_DATA_HOME/$app_id" "$XDG_CACHE_HOME/$app_id")
mkdir -p "${folders[@]}"
chmod 0777 "${folders[@]}"

start_app
window=$(wait_for_window Tallyra)
for folder in "${folders[@]}"; do
  mode=$(stat -c %a "$folder")
  [[ $mode == 700 ]] || fail "$folder has mode $mode, expected 700"
done
"$TALLYRA_X11_TOOL" close "$window"
wait_for_exit
