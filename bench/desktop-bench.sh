#!/usr/bin/env bash
# Start-up to first paint, memory of all the program's processes, and the
# sizes of the binary and the page, on a virtual X server.
#   bench/desktop-bench.sh [build-dir]   (run inside xvfb-run and dbus-run-session)
set -euo pipefail
build=${1:-build}
program=$build/tallyra
runs=${RUNS:-5}

sandbox=$(mktemp -d)
trap 'rm -rf "$sandbox"' EXIT
export HOME=$sandbox XDG_DATA_HOME=$sandbox/data XDG_CACHE_HOME=$sandbox/cache
export NO_AT_BRIDGE=1 WEBKIT_DISABLE_DMABUF_RENDERER=1 GTK_A11Y=none

now_ms() { date +%s%3N; }

tree_rss_kib() {
  local total=0 pid
  for pid in $1 $(pgrep -P "$1"); do
    total=$((total + $(awk '/^VmRSS/ {print $2}' "/proc/$pid/status" 2>/dev/null || echo 0)))
  done
  echo "$total"
}

for ((run = 1; run <= runs; run++)); do
  start=$(now_ms)
  "$program" >/dev/null 2>&1 &
  pid=$!
  window=$(xdotool search --sync --onlyvisible --name '^Tallyra$' | head -1)
  mapped=$(now_ms)
  # First paint: the page area holds more than the background colour.
  eval "$(xdotool getwindowgeometry --shell "$window")"
  until (($(import -window root -crop "300x300+$((X + 20))+$((Y + 60))" -format %k info:) > 2)); do
    sleep 0.02
  done
  painted=$(now_ms)
  sleep 2
  echo "run $run: window $((mapped - start)) ms, first paint $((painted - start)) ms," \
    "memory $(($(tree_rss_kib "$pid") / 1024)) MiB"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
done

echo "binary: $(($(stat -c %s "$program") / 1024)) KiB," \
  "page: $(du -cb "$build"/dist/index.html "$build"/dist/assets/* | tail -1 | cut -f1) bytes"
