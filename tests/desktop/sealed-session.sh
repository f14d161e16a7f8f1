#!/usr/bin/env bash
# Runs one desktop test in a sealed session, so that any number of them can
# run at once: network and mount namespaces of its own (a private loopback,
# so the fixed port of the demo service and every other port is free, and a
# private X socket folder), a virtual X server of its own, a private D-Bus
# session bus without services started on demand, and a private HOME and XDG
# folders.
#   sealed-session.sh TEST_SCRIPT PROGRAM
set -euo pipefail
script=$1
program=$2

if [[ -z ${TALLYRA_SEALED:-} ]]; then
  if unshare --net --mount true 2>/dev/null; then
    TALLYRA_SEALED=namespaces exec unshare --net --mount -- bash "$0" "$@"
  fi
  echo "sealed-session: no namespaces here; the test shares the machine's ports" >&2
  export TALLYRA_SEALED=shared
fi
if [[ $TALLYRA_SEALED == namespaces ]]; then
  ip link set lo up
  # X servers find each other's display numbers through abstract sockets,
  # which a network namespace hides: give this one its own socket folder and
  # compiled-keymap folder, so that it and another test's cannot clash.
  mkdir -p /tmp/.X11-unix /var/lib/xkb
  mount -t tmpfs -o mode=1777 tmpfs /tmp/.X11-unix
  mount -t tmpfs -o mode=0755 tmpfs /var/lib/xkb
fi

sandbox=$(mktemp -d /tmp/tallyra-desktop.XXXXXX)
xvfb_pid=""
end_session() {
  if [[ -n $xvfb_pid ]]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$sandbox"
}
trap end_session EXIT
trap 'exit 143' TERM INT

# Xvfb picks the first display number whose lock it can take and writes it
# to the pipe: no race with other servers starting at the same time.
mkfifo "$sandbox/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$sandbox/display" \
  >"$sandbox/xvfb.log" 2>&1 &
xvfb_pid=$!
if ! read -r -t 30 display_number <"$sandbox/display"; then
  echo "sealed-session: Xvfb did not start" >&2
  cat "$sandbox/xvfb.log" >&2
  exit 1
fi
export DISPLAY=:$display_number
unset XAUTHORITY WAYLAND_DISPLAY XDG_SESSION_TYPE

export HOME=$sandbox/home
export XDG_DATA_HOME=$sandbox/data XDG_CACHE_HOME=$sandbox/cache
export XDG_CONFIG_HOME=$sandbox/config XDG_RUNTIME_DIR=$sandbox/runtime
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export NO_AT_BRIDGE=1 GTK_A11Y=none
export TALLYRA_PROGRAM=$program
export TALLYRA_SOURCE_DIR=$(cd "$(dirname "$0")/../.." && pwd)
export TALLYRA_ARTEFACTS=${TALLYRA_BUILD_DIR:-$(dirname "$program")}/artefacts
export TALLYRA_X11_TOOL=${TALLYRA_BUILD_DIR:-$(dirname "$program")}/desktop_x11_tool
mkdir -p "$TALLYRA_ARTEFACTS"

status=0
dbus-run-session --config-file="$(dirname "$0")/session-bus.conf" -- bash "$(dirname "$0")/lib.sh" "$script" || status=$?
exit "$status"
