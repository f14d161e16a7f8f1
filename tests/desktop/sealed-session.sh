#!/usr/bin/env bash
# Runs one desktop test in a sealed session: a private HOME and XDG folders,
# a virtual X server and a private D-Bus session bus.
#   sealed-session.sh TEST_SCRIPT PROGRAM
set -euo pipefail
script=$1
program=$2

sandbox=$(mktemp -d /tmp/tallyra-desktop.XXXXXX)
trap 'rm -rf "$sandbox"' EXIT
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

exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
  dbus-run-session -- bash "$(dirname "$0")/lib.sh" "$script"
