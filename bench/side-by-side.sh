#!/usr/bin/env bash
# The program, the floor (a bare GTK 3 + WebKitGTK 4.1 window showing the same
# page) and Chromium --app (fresh profile, the same page served locally), run
# alternately in one virtual X session, several times each. Prints a table of
# min / median / max and the program's ratios to the other two for:
#   - start to sign-in painted: the first frame holding the sign-in button,
#     read from the X server by bench/paint_watch.c;
#   - PSS summed over each one's process tree at sign-in (/proc/PID/smaps_rollup);
#   - CPU of a running timer (the program only: it signs in against the demo
#     service through WebKitWebDriver);
#   - the tray's rebuild for 1 to 50,000 projects through the real D-Bus path.
#
#   bench/side-by-side.sh [BUILD_DIR]      (default build-bench; RUNS=5)
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$repo/build-bench}
runs=${RUNS:-5}

for file in tallyra tallyra_floor tallyra_paint_watch; do
  if [[ ! -x $build/$file ]]; then
    echo "side-by-side: $build/$file is missing; build it as bench/README.md says" >&2
    exit 2
  fi
done
for tool in Xvfb dbus-run-session chromium WebKitWebDriver gdbus node python3; do
  command -v "$tool" >/dev/null || { echo "side-by-side: $tool is not installed" >&2; exit 2; }
done
build=$(cd "$build" && pwd)
page=$build/dist
[[ -f $page/index.html ]] || page=$repo/dist
[[ -f $page/index.html ]] || { echo "side-by-side: no built page in $build/dist or $repo/dist" >&2; exit 2; }

# --- outside: an X server of our own, a private bus and a sealed HOME -------
if [[ -z ${TALLYRA_BENCH_INSIDE:-} ]]; then
  sandbox=$(mktemp -d /tmp/tallyra-bench.XXXXXX)
  Xvfb -displayfd 3 -screen 0 800x700x24 -nolisten tcp 3>"$sandbox/display" 2>/dev/null &
  xvfb=$!
  trap 'kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null; rm -rf "$sandbox"' EXIT
  for ((i = 0; i < 100; i++)); do
    [[ -s $sandbox/display ]] && break
    kill -0 $xvfb 2>/dev/null || { echo "side-by-side: Xvfb did not start" >&2; exit 2; }
    sleep 0.05
  done
  mkdir -p "$sandbox/home" "$sandbox/runtime" && chmod 700 "$sandbox/runtime"
  env -i PATH="$PATH" DISPLAY=":$(cat "$sandbox/display")" HOME="$sandbox/home" \
    XDG_RUNTIME_DIR="$sandbox/runtime" XDG_CONFIG_HOME="$sandbox/home/.config" \
    NO_AT_BRIDGE=1 GTK_A11Y=none TALLYRA_BENCH_INSIDE="$sandbox" RUNS="$runs" \
    LANG=C.UTF-8 dbus-run-session -- bash "$0" "$build"
  exit
fi

# --- inside ------------------------------------------------------------------
sandbox=$TALLYRA_BENCH_INSIDE
helpers=()
trap 'for p in "${helpers[@]}"; do kill "$p" 2>/dev/null || true; done' EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

descendants() {
  local pid=$1 child
  echo "$pid"
  for child in $(cat /proc/"$pid"/task/*/children 2>/dev/null); do
    descendants "$child"
  done
}

pss_mib() {
  local total=0 pid kib
  for pid in $(descendants "$1"); do
    kib=$(awk '/^Pss:/ {print $2}' "/proc/$pid/smaps_rollup" 2>/dev/null || true)
    total=$((total + ${kib:-0}))
  done
  echo $((total / 1024))
}

stop_tree() {
  local pids pid
  pids=$(descendants "$1")
  kill $pids 2>/dev/null || true
  for ((i = 0; i < 100; i++)); do
    for pid in $pids; do
      if kill -0 "$pid" 2>/dev/null; then
        sleep 0.05
        continue 2
      fi
    done
    return 0
  done
  kill -9 $pids 2>/dev/null || true
}

# Chromium gets the page from a local server, with a command handler that
# answers null as the floor's does (the page boots without a shell otherwise).
served=$sandbox/page
mkdir -p "$served" && cp -r "$page"/. "$served"/
sed -i 's|<head>|<head><script>window.webkit={messageHandlers:{ipc:{postMessage:async()=>null}}}</script>|' \
  "$served/index.html"
page_port=$(free_port)
python3 -m http.server -b 127.0.0.1 -d "$served" "$page_port" >/dev/null 2>&1 &
helpers+=($!)

# One cold start: fresh data folders (and a fresh Chromium profile).
# Prints "PAINT_MS PSS_MIB".
start_once() {
  local who=$1 run=$2 data=$sandbox/run-$1-$2 out pid
  mkdir -p "$data"
  local -a command
  case $who in
    program) command=("$build/tallyra") ;;
    floor) command=(env WEBKIT_DISABLE_DMABUF_RENDERER=1 "$build/tallyra_floor" "$page") ;;
    chromium)
      # Root may not use Chromium's sandbox.
      command=(chromium --app="http://127.0.0.1:$page_port/" --user-data-dir="$data/profile"
        --window-size=400,600 --no-first-run --no-default-browser-check --password-store=basic
        $( ((EUID == 0)) && echo --no-sandbox)) ;;
  esac
  out=$(XDG_DATA_HOME=$data/data XDG_CACHE_HOME=$data/cache \
    "$build/tallyra_paint_watch" 0d9488 4000 30 "${command[@]}" 2>"$data/log") || {
    echo "side-by-side: $who did not paint the sign-in: $(tail -3 "$data/log")" >&2
    return 1
  }
  pid=${out#* }
  sleep 2 # settle: the sign-in view idles
  echo "${out% *} $(pss_mib "$pid")"
  stop_tree "$pid"
}

declare -A paint pss
# Round 0 is not counted: the first start on a new bus pays for starting the
# accessibility bus and for filling the file cache, whoever comes first.
for ((run = 0; run <= runs; run++)); do
  for who in program floor chromium; do
    read -r ms mib < <(start_once "$who" "$run")
    ((run > 0)) || continue
    paint[$who]+="$ms " pss[$who]+="$mib "
    echo "run $run $who: sign-in painted $ms ms, PSS $mib MiB" >&2
  done
done

# The running timer and the tray, through the program's own page.
api=$(grep -o 'TALLYRA_API_BASE_URL:STRING=.*' "$build/CMakeCache.txt" | cut -d= -f2)
timer_cpu="" tray_rows=""
if [[ $api =~ ^http://127\.0\.0\.1:([0-9]+)/ ]]; then
  node "$repo/tools/fake-service/server.mjs" --port "${BASH_REMATCH[1]}" >"$sandbox/service.log" 2>&1 &
  helpers+=($!)
  for ((i = 0; i < 50; i++)); do
    grep -q "Fake service at" "$sandbox/service.log" && break
    sleep 0.1
  done
  grep -q "Fake service at" "$sandbox/service.log" ||
    echo "side-by-side: the demo service did not start: $(tail -3 "$sandbox/service.log")" >&2
  session=$(XDG_DATA_HOME=$sandbox/session/data XDG_CACHE_HOME=$sandbox/session/cache \
    node "$repo/bench/program-session.mjs" "$build/tallyra" 2>"$sandbox/session.log") ||
    echo "side-by-side: the program's session failed: $(tail -5 "$sandbox/session.log")" >&2
  timer_cpu=$(awk '$1 == "timer_cpu" {print $2}' <<<"$session")
  tray_rows=$(awk '$1 == "tray" {printf "| tray, %s projects: update_tray_menu answered / GetLayout answered (ms) | %s / %s | — | — | | |\n", $2, $3, $4}' <<<"$session")
else
  echo "side-by-side: $build talks to $api, not to a local demo service: no timer or tray rows" >&2
fi

# min / median / max of a list of numbers
stats() { tr ' ' '\n' <<<"$1" | grep . | sort -n | awk '{v[NR]=$1} END {printf "%s / %s / %s", v[1], v[int((NR+1)/2)], v[NR]}'; }
median() { tr ' ' '\n' <<<"$1" | grep . | sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }

echo
echo "$runs runs each after one uncounted round, $(nproc) cores, Xvfb, load average $(cut -d" " -f1-3 /proc/loadavg) at the end, $(date -u +%Y-%m-%d)"
echo
echo "| min / median / max | program | floor (DMA-BUF off) | Chromium --app | program ÷ floor | program ÷ Chromium |"
echo "|---|---|---|---|---|---|"
echo "| start → sign-in painted (ms) | $(stats "${paint[program]}") | $(stats "${paint[floor]}") | $(stats "${paint[chromium]}") | $(ratio "$(median "${paint[program]}")" "$(median "${paint[floor]}")") | $(ratio "$(median "${paint[program]}")" "$(median "${paint[chromium]}")") |"
echo "| PSS of all processes at sign-in (MiB) | $(stats "${pss[program]}") | $(stats "${pss[floor]}") | $(stats "${pss[chromium]}") | $(ratio "$(median "${pss[program]}")" "$(median "${pss[floor]}")") | $(ratio "$(median "${pss[program]}")" "$(median "${pss[chromium]}")") |"
echo "| running timer, window shown (% of a core) | ${timer_cpu:-—} | — | — | | |"
[[ -z $tray_rows ]] || echo "$tray_rows"
