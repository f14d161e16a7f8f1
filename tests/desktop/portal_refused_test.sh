# On a Wayland session without working portal shortcuts the program says so in
# one line on standard error and runs on with its window and tray: a portal
# that refuses the binding, one that answers success but binds none or only
# some of them, one without the GlobalShortcuts interface, and no portal at
# all.
source "$(dirname "${BASH_SOURCE[0]}")/portal_helpers.sh"

# run_case PORTAL_MODE EXPECTED_REASON (mode "none": no portal on the bus)
run_case() {
  local mode=$1 reason=$2 window lines
  if [[ $mode != none ]]; then
    start_portal "$mode"
  fi
  XDG_SESSION_TYPE=wayland start_app
  window=$(wait_for_window Tallyra)
  wait_for_tray
  wait_for_output "could not be registered"
  # A fixed wait: a second line would come at once, and that none comes is
  # what no condition can tell.
  sleep 1
  lines=$(grep "could not be registered" "$app_log")
  [[ $lines == "global shortcuts could not be registered: $reason" ]] ||
    fail "with portal mode $mode, expected one line with \"$reason\", got: $lines"
  kill -0 "$app_pid" 2>/dev/null || fail "the program ended (portal mode $mode)"

  "$TALLYRA_X11_TOOL" close "$window"
  wait_for_exit
  [[ $exit_code == 0 ]] || fail "closing the window ended the program with $exit_code"
  if [[ -n $portal_pid ]]; then
    kill "$portal_pid"
    wait "$portal_pid" 2>/dev/null || true
    exec 4>&-
    portal_pid=""
  fi
}

run_case refuse "the binding was refused"
run_case bind-none "the desktop portal did not bind LOGO+ALT+s, LOGO+ALT+p, LOGO+ALT+x"
run_case bind-first "the desktop portal did not bind LOGO+ALT+p, LOGO+ALT+x"
run_case bare "the desktop portal has no GlobalShortcuts interface"
run_case none "there is no desktop portal on the session bus"
