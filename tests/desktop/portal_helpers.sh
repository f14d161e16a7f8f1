# Helpers for the tests of global shortcuts through the desktop portal; sourced
# by those tests after lib.sh. The stand-in portal writes its log to
# $portal_log and reads its commands from a pipe that portal_sends writes.
source "$(dirname "${BASH_SOURCE[0]}")/tray_helpers.sh"

portal_log=$(mktemp)
portal_input=$(mktemp -u)
portal_pid=""
mkfifo "$portal_input"
trap 'kill $portal_pid 2>/dev/null || true; rm -f "$portal_log" "$portal_input"; cleanup' EXIT

# start_portal MODE: bind, bind-none, bind-first, refuse or bare (see
# portal_stand_in.cpp).
start_portal() {
  "$tools_dir/desktop_portal_stand_in" "$1" 150 <"$portal_input" >"$portal_log" &
  portal_pid=$!
  exec 4>"$portal_input"
  wait_for_portal_line ready 1
}

portal_sends() { echo "$1" >&4; }

# wait_for_portal_line PREFIX COUNT: waits up to 20 s for COUNT lines of the
# stand-in's log that begin with PREFIX.
wait_for_portal_line() {
  wait_until 20 "$2 lines \"$1\" from the stand-in portal" portal_lines_reach "$1" "$2"
}

portal_lines_reach() {
  (($(grep -c "^$1" "$portal_log") >= $2)) || { cat "$portal_log" && return 1; }
}
