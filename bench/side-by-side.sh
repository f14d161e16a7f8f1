#!/usr/bin/env bash
# The program, the floor (a bare GTK 3 + WebKitGTK 4.1 window showing the same
# page) and Chromium --app (fresh profile, the same page served locally), run
# alternately in one virtual X session, several times each. Prints a table of
# min / median / max and the program's ratios to the other two for:
#   - start to sign-in painted: the first frame holding the sign-in button,
#     read from the X server by bench/paint_watch.c;
#   - PSS summed over each one's process tree at sign-in (/proc/PID/smaps_rollup);
#   - CPU of a running timer with the window shown, in all three: the program
#     is signed in by keystrokes (xdotool) and its timer started from the tray
#     menu over D-Bus; the floor and Chromium show the page with
#     bench/timer-stand-in.js, which signs in and presses Start;
#   - with the automation build (WebDriver) only: the tray's rebuild for 1 to
#     50,000 projects through the real D-Bus path, the Time view opened with
#     1,000 and 10,000 entries, and a command's round trip through WebKit.
#
#   bench/side-by-side.sh [BUILD_DIR [AUTOMATION_BUILD_DIR]]
#     (defaults build-bench and build-bench-automation; RUNS=5)
# BUILD_DIR is the program as users get it (TALLYRA_AUTOMATION=OFF).
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$repo/build-bench}
driven=${2:-$repo/build-bench-automation}
runs=${RUNS:-5}
timer_seconds=${TIMER_SECONDS:-20}

for file in tallyra tallyra_floor tallyra_paint_watch; do
  if [[ ! -x $build/$file ]]; then
    echo "side-by-side: $build/$file is missing; build it as bench/README.md says" >&2
    exit 2
  fi
done
if ! grep -q '^TALLYRA_AUTOMATION:BOOL=OFF' "$build/CMakeCache.txt"; then
  echo "side-by-side: $build is built with automation on; build the program as users get it" >&2
  exit 2
fi
for tool in Xvfb dbus-run-session chromium WebKitWebDriver gdbus node python3 xdotool import convert; do
  command -v "$tool" >/dev/null || { echo "side-by-side: $tool is not installed" >&2; exit 2; }
done
build=$(cd "$build" && pwd)
[[ -x $driven/tallyra ]] && driven=$(cd "$driven" && pwd) || driven=""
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
    TIMER_SECONDS="$timer_seconds" ${TRAY_COUNTS+"TRAY_COUNTS=$TRAY_COUNTS"} \
    ${TIME_VIEW_ENTRIES+"TIME_VIEW_ENTRIES=$TIME_VIEW_ENTRIES"} \
    LANG=C.UTF-8 dbus-run-session -- bash "$0" "$build" "$driven"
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

# --- the running timer, window shown, in all three ------------------------------
api=$(grep -o 'TALLYRA_API_BASE_URL:STRING=.*' "$build/CMakeCache.txt" | cut -d= -f2)
[[ $api =~ ^http://127\.0\.0\.1:([0-9]+)/ ]] || {
  echo "side-by-side: $build talks to $api, not to a local demo service" >&2
  exit 2
}
api_port=${BASH_REMATCH[1]}

start_service() {
  node "$repo/tools/fake-service/server.mjs" --port "$api_port" >"$sandbox/service.log" 2>&1 &
  service_pid=$!
  helpers+=($service_pid)
  for ((i = 0; i < 50; i++)); do
    grep -q "Fake service at" "$sandbox/service.log" && return 0
    sleep 0.1
  done
  echo "side-by-side: the demo service did not start: $(tail -3 "$sandbox/service.log")" >&2
  exit 1
}

# The page that the floor and Chromium show for the timer: the same page with
# the stand-in that signs in and presses Start.
timer_page=$sandbox/timer-page
mkdir -p "$timer_page" && cp -r "$page"/. "$timer_page"/
sed "s|API_BASE_URL|$api|" "$repo/bench/timer-stand-in.js" >"$timer_page/stand-in.js"
sed -i 's|<head>|<head><script src="/stand-in.js"></script>|' "$timer_page/index.html"
timer_port=$(free_port)
python3 -m http.server -b 127.0.0.1 -d "$timer_page" "$timer_port" >/dev/null 2>&1 &
helpers+=($!)

# Pixels of one colour on the screen (RRGGBB, with a little tolerance).
screen_pixels() {
  import -window root png:- 2>/dev/null |
    convert png:- -fuzz 4% -fill black +opaque "#$1" -fill white -opaque "#$1" \
      -format '%[fx:round(mean*w*h)]' info:
}

# CPU ticks (user + system) of a process tree.
tree_ticks() {
  local pid total=0 fields
  for pid in $(descendants "$1"); do
    read -ra fields < <(cut -d')' -f2- "/proc/$pid/stat" 2>/dev/null) || continue
    total=$((total + fields[11] + fields[12]))
  done
  echo "$total"
}

tray_layout() {
  gdbus call --session --dest "org.kde.StatusNotifierItem-$1-1" --object-path /MenuBar \
    --method com.canonical.dbusmenu.GetLayout -- 0 -1 '[]' 2>/dev/null
}

# Clicks the tray menu's entry whose label holds $2, as a tray host does.
tray_choose() {
  local id
  id=$(tray_layout "$1" | grep -oE "<\([0-9]+, \{[^}]*'label': <'[^']*$2[^']*'>" | head -1 |
    sed -E 's/^<\(([0-9]+),.*/\1/')
  [[ -n $id ]] || return 1
  gdbus call --session --dest "org.kde.StatusNotifierItem-$1-1" --object-path /MenuBar \
    --method com.canonical.dbusmenu.Event -- "$id" clicked '<int32 0>' 0 >/dev/null
}

# The program as users get it: typed into like a person, started from the tray.
start_program_timer() {
  local pid=$1 window i
  window=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -1)
  [[ -n $window ]] || return 1
  # The e-mail field of the sign-in view in the 400 x 600 window.
  xdotool mousemove --window "$window" 200 240 click 1
  sleep 0.3
  xdotool type --delay 20 demo@tallyra.test
  xdotool key Tab
  xdotool type --delay 20 demo1234
  xdotool key Return
  for ((i = 0; i < 300; i++)); do
    tray_layout "$pid" | grep -q "Webbplats" && break
    sleep 0.1
  done
  tray_choose "$pid" "Webbplats" || return 1
  sleep 0.5
  tray_choose "$pid" "Starta timer"
}

# One run: the timer started, 10 s to settle into its steady tick, then the
# tree's CPU over TIMER_SECONDS. Prints the percentage of one core.
timer_once() {
  local who=$1 run=$2 data=$sandbox/timer-$1-$2 out pid before after i
  mkdir -p "$data"
  local -a command
  case $who in
    program) command=("$build/tallyra") ;;
    floor) command=(env WEBKIT_DISABLE_DMABUF_RENDERER=1 "$build/tallyra_floor" "$timer_page") ;;
    chromium)
      command=(chromium --app="http://127.0.0.1:$timer_port/" --user-data-dir="$data/profile"
        --window-size=400,600 --no-first-run --no-default-browser-check --password-store=basic
        $( ((EUID == 0)) && echo --no-sandbox)) ;;
  esac
  # The program waits for its sign-in; the stand-in signs the others in before
  # they may paint the sign-in view, so they wait for the Stop button (red-600).
  local colour=e7000b
  [[ $who != program ]] || colour=0d9488
  out=$(XDG_DATA_HOME=$data/data XDG_CACHE_HOME=$data/cache \
    "$build/tallyra_paint_watch" "$colour" 4000 60 "${command[@]}" 2>"$data/log") || {
    echo "side-by-side: $who did not paint: $(tail -3 "$data/log")" >&2
    return 1
  }
  pid=${out#* }
  [[ $who != program ]] || start_program_timer "$pid" ||
    echo "side-by-side: could not start the program's timer from its tray" >&2
  # The Stop button shows once the timer runs.
  for ((i = 0; i < 300; i++)); do
    (($(screen_pixels e7000b) > 1500)) && break
    sleep 0.2
  done
  (($(screen_pixels e7000b) > 1500)) || {
    echo "side-by-side: $who shows no running timer" >&2
    stop_tree "$pid"
    return 1
  }
  sleep 10
  before=$(tree_ticks "$pid")
  sleep "$timer_seconds"
  after=$(tree_ticks "$pid")
  stop_tree "$pid"
  awk -v t=$((after - before)) -v s="$timer_seconds" -v hz="$(getconf CLK_TCK)" \
    'BEGIN {printf "%.1f", t / hz / s * 100}'
}

start_service
declare -A timer
for ((run = 1; run <= runs; run++)); do
  for who in program floor chromium; do
    cpu=$(timer_once "$who" "$run") || continue
    timer[$who]+="$cpu "
    echo "run $run $who: running timer $cpu % of a core" >&2
  done
done
kill "$service_pid" 2>/dev/null || true
wait "$service_pid" 2>/dev/null || true

# --- through WebDriver, in the automation build --------------------------------
tray_rows="" time_rows="" round_trip=""
if [[ -n $driven ]]; then
  driven_api=$(grep -o 'TALLYRA_API_BASE_URL:STRING=.*' "$driven/CMakeCache.txt" | cut -d= -f2)
  if [[ $driven_api =~ ^http://127\.0\.0\.1:([0-9]+)/ ]]; then
    session=$(XDG_DATA_HOME=$sandbox/session/data XDG_CACHE_HOME=$sandbox/session/cache \
      node "$repo/bench/program-session.mjs" "$driven/tallyra" "${BASH_REMATCH[1]}" 2>"$sandbox/session.log") ||
      echo "side-by-side: the automation build's session failed: $(tail -5 "$sandbox/session.log")" >&2
    tray_rows=$(awk '$1 == "tray" {printf "| tray, %s projects: update_tray_menu answered / GetLayout answered (ms) | %s / %s | — | — | | |\n", $2, $3, $4}' <<<"$session")
    time_rows=$(awk '$1 == "time_view" {s = $4; for (i = 5; i <= NF; i++) s = s " " $i; printf "| Time view opened, %s entries: first rows shown / longest frame gap (ms), each of %s openings | %s | — | — | | |\n", $2, $3, s}' <<<"$session")
    round_trip=$(awk '$1 == "round_trip" {s = $4; for (i = 5; i <= NF; i++) s = s " " $i; printf "| command round trip through WebKit (get_app_version), mean of %s calls in a row, each of %s batches (ms) | %s | — | — | | |\n", $3, $2, s}' <<<"$session")
  else
    echo "side-by-side: $driven talks to $driven_api, not to a local demo service" >&2
  fi
else
  echo "side-by-side: no automation build: no tray, Time view or round-trip rows" >&2
fi

# min / median / max of a list of numbers, then every sample
stats() { tr ' ' '\n' <<<"$1" | grep . | sort -n | awk '{v[NR]=$1} END {if (NR) printf "%s / %s / %s", v[1], v[int((NR+1)/2)], v[NR]; else printf "—"}'; }
samples() { tr ' ' '\n' <<<"$1" | grep . | paste -sd' ' | sed 's/ /, /g' || true; }
median() { tr ' ' '\n' <<<"$1" | grep . | sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {if (b == "" || b == 0) print "—"; else printf "%.2f", a / b}'; }
row() { # TITLE KEY-ARRAY-NAME
  local -n values=$2
  local program=${values[program]:-} floor=${values[floor]:-} chromium=${values[chromium]:-}
  echo "| $1 | $(stats "$program") | $(stats "$floor") | $(stats "$chromium") | $(ratio "$(median "$program")" "$(median "$floor")") | $(ratio "$(median "$program")" "$(median "$chromium")") |"
}

echo
echo "$runs runs each (the starts after one uncounted round), $(nproc) cores, Xvfb, load average $(cut -d" " -f1-3 /proc/loadavg) at the end, $(date -u +%Y-%m-%d)"
echo
echo "| min / median / max | program | floor (DMA-BUF off) | Chromium --app | program ÷ floor | program ÷ Chromium |"
echo "|---|---|---|---|---|---|"
row "start → sign-in painted (ms)" paint
row "PSS of all processes at sign-in (MiB)" pss
row "running timer, window shown (% of a core)" timer
[[ -z $tray_rows$time_rows$round_trip ]] || {
  echo "| automation build, through WebDriver: | | | | | |"
  [[ -z $tray_rows ]] || echo "$tray_rows"
  [[ -z $time_rows ]] || echo "$time_rows"
  [[ -z $round_trip ]] || echo "$round_trip"
}
echo
echo "Samples in run order:"
echo
for who in program floor chromium; do
  echo "- $who: start $(samples "${paint[$who]:-}") ms; PSS $(samples "${pss[$who]:-}") MiB; running timer $(samples "${timer[$who]:-}") %"
done
