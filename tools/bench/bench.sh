#!/usr/bin/env bash
# Measures the game's speed beside a bare SDL program of the same size (tools/bench/bare_sdl.cpp)
# in one run under a virtual X display, and prints the medians of paired runs with their ratios:
#   CPU while a board / the start screen waits, the title's frame rate and CPU per frame at
#   scales 1 and 2, start to first frame at scales 1 and 2, peak memory and threads, click to
#   changed pixels; and the waits again with a sound device (SDL's dummy driver, whose thread
#   runs as a real card's would), with the lead of the help's first tone.
# A probe preloaded into both programs (frame_probe.cpp) logs the time of every frame and the
# lead of every tone.
# The page stage (page_bench.mjs, Chromium through playwright-core) follows unless
# ZV_BENCH_PAGE=0, when build-web/ holds a page and tests/web/node_modules playwright-core.
# The timing stage (tools/bench/timing) follows unless ZV_BENCH_TIMING=0.
# Usage: tools/bench/bench.sh [build-dir]   (ZV_BENCH_RUNS pairs, default 5; ZV_BENCH_SECONDS per
# measuring window, default 10)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
runs=${ZV_BENCH_RUNS:-5}
window_s=${ZV_BENCH_SECONDS:-10}
clicks=${ZV_BENCH_CLICKS:-10}

if [[ -z "${ZV_BENCH_IN_XVFB:-}" ]]; then
  command -v xvfb-run >/dev/null || { echo "bench: xvfb-run is missing (apt-get install xvfb xauth)" >&2; exit 1; }
  ZV_BENCH_IN_XVFB=1 exec xvfb-run -a -s "-screen 0 1600x1200x24" "$0" "$@"
fi

game="$build/zorvandeliskas"
bare="$build/zv_bench_bare"
probe="$build/libzv_frame_probe.so"
clicker="$build/zv_bench_click"
for f in "$game" "$bare" "$probe" "$clicker" "$build/board_layout"; do
  [[ -e "$f" ]] || { echo "bench: $f is not built" >&2; exit 1; }
done
command -v xdotool >/dev/null || { echo "bench: xdotool is missing" >&2; exit 1; }

work="$(mktemp -d)"
pid=""
stop() {
  if [[ -n "$pid" ]] && kill -0 "$pid" 2>/dev/null; then
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  pid=""
}
trap 'stop; rm -rf "$work"' EXIT

micros() { local t=$EPOCHREALTIME; echo $((${t/./} + 0)); }
# CPU nanoseconds of every thread, and their context switches (each one a wake-up or a preemption).
cpu_ns() { cat /proc/"$pid"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%d\n", s }'; }
switches() { cat /proc/"$pid"/task/*/status 2>/dev/null | awk '/ctxt_switches/ { s += $2 } END { print s + 0 }'; }
status_field() { awk -v f="$1:" '$1 == f { print $2 }' /proc/"$pid"/status; }
alive() { kill -0 "$pid" 2>/dev/null || { echo "bench: the program ended $1" >&2; exit 1; }; }

# Starts $@ with the probe; sets pid, log, started (microseconds) and win (by window name $1).
launch() {
  local name=$1; shift
  log="$work/frames.$RANDOM"
  : >"$log"
  : >"$log.tones"
  started=$(micros)
  ZV_PROBE_LOG="$log" LD_PRELOAD="$probe" "$@" >/dev/null 2>"$work/stderr" &
  pid=$!
  win=$(timeout 20 xdotool search --sync --name "^$name\$" | head -1) || { echo "bench: no window for $name" >&2; cat "$work/stderr" >&2; exit 1; }
}

first_frame_ms() { awk -v s="$started" 'NR == 1 { printf "%.1f\n", ($1 - s) / 1000 }' "$log"; }

# CPU share (%) and wake-ups a second over one window, while the program waits.
measure_wait() {
  alive "before the measurement"
  local c0 s0 t0 c1 s1 t1
  c0=$(cpu_ns); s0=$(switches); t0=$(micros)
  sleep "$window_s"
  alive "during the measurement"
  c1=$(cpu_ns); s1=$(switches); t1=$(micros)
  awk -v c=$((c1 - c0)) -v s=$((s1 - s0)) -v t=$((t1 - t0)) 'BEGIN { printf "%.3f %.1f\n", 100 * c / (t * 1000), s / (t / 1e6) }'
}

# Frames a second and CPU milliseconds per frame while the program animates.
measure_frames() {
  local c0 t0 c1 t1
  c0=$(cpu_ns); t0=$(micros)
  sleep "$((window_s / 2))"
  c1=$(cpu_ns); t1=$(micros)
  awk -v a="$t0" -v b="$t1" -v c=$((c1 - c0)) '$1 >= a && $1 < b { n++ } END { printf "%.2f %.3f\n", n / ((b - a) / 1e6), n ? c / 1e6 / n : 0 }' "$log"
}

# Median milliseconds from each press to the first frame whose pixels differ from the frame shown
# at the press.
measure_clicks() {
  local presses="$work/presses"
  touch "$log.hash"
  sleep 0.3
  "$clicker" "$win" "$1" "$2" "$clicks" 250 >"$presses"
  sleep 0.3
  rm -f "$log.hash"
  awk 'FNR == NR { p[++np] = $1; next } { t[++nt] = $1; h[nt] = $2 }
       END {
         for (i = 1; i <= np; i++) {
           shown = ""; for (j = 1; j <= nt && t[j] < p[i]; j++) shown = h[j]
           for (; j <= nt; j++) if (h[j] != shown) { print (t[j] - p[i]) / 1000; break }
         }
       }' "$presses" "$log" | sort -n | awk '{ v[NR] = $1 } END { printf "%.2f\n", NR ? (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) : -1 }'
}

memory() { echo "$(($(status_field VmHWM) / 1024)) $(status_field Threads)"; }

record() { echo "$2" >>"$work/$1"; }

layout="$work/layout"
"$build/board_layout" 1 0 >"$layout"
read -r _ x1 y1 x2 y2 < <(awk '$1 == 5' "$layout")
wrong_x=$(((x1 + x2) / 2)); wrong_y=$(((y1 + y2) / 2))

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
for ((run = 1; run <= runs; run++)); do
  echo "bench: pair $run of $runs" >&2
  # The game: title stars, the start screen, the first board of --seed 1, clicks on a wrong number.
  rm -rf "$work/game"; cp -r "$build/game" "$work/game"
  launch Zorvandeliskas "$game" --dir "$work/game" --seed 1 --scale 1
  sleep 1
  record game.start "$(first_frame_ms)"
  record game.stars1 "$(measure_frames)"
  xdotool key --window "$win" space
  sleep 5
  record game.menu "$(measure_wait)"
  xdotool key --window "$win" n
  sleep 2
  xdotool mousemove --window "$win" 303 98 click 1
  sleep 5
  record game.board "$(measure_wait)"
  record game.click "$(measure_clicks "$wrong_x" "$wrong_y")"
  record game.memory "$(memory)"
  stop

  launch "Bare SDL bench" "$bare" --scale 1
  sleep 1
  record bare.start "$(first_frame_ms)"
  record bare.stars1 "$(measure_frames)"
  xdotool key --window "$win" space
  sleep 1
  record bare.board "$(measure_wait)"
  record bare.click "$(measure_clicks 320 240)"
  record bare.memory "$(memory)"
  stop

  rm -rf "$work/game"; cp -r "$build/game" "$work/game"
  launch Zorvandeliskas "$game" --dir "$work/game" --seed 1 --scale 2
  sleep 1
  record game.start2 "$(first_frame_ms)"
  record game.stars2 "$(measure_frames)"
  stop
  launch "Bare SDL bench" "$bare" --scale 2
  sleep 1
  record bare.start2 "$(first_frame_ms)"
  record bare.stars2 "$(measure_frames)"
  stop

  # With a sound device: the start screen, the help's tones, the board.
  rm -rf "$work/game"; cp -r "$build/game" "$work/game"
  SDL_AUDIODRIVER=dummy launch Zorvandeliskas "$game" --dir "$work/game" --seed 1 --scale 1
  sleep 1
  xdotool key --window "$win" space
  sleep 5
  record sound.menu "$(measure_wait)"
  xdotool key --window "$win" t
  sleep 2
  xdotool key --window "$win" question
  sleep 1.5
  record sound.lead "$(awk 'NR == 1 { printf "%.2f\n", $1 / 1000 }' "$log.tones")"
  xdotool key --window "$win" x
  sleep 2
  xdotool key --window "$win" n
  sleep 2
  xdotool mousemove --window "$win" 303 98 click 1
  sleep 5
  record sound.board "$(measure_wait)"
  stop
  SDL_AUDIODRIVER=dummy launch "Bare SDL bench" "$bare" --scale 1
  sleep 1
  xdotool key --window "$win" space
  sleep 1
  record bare.soundboard "$(measure_wait)"
  stop
done

# The median of column $2 of file $1.
median() {
  awk -v c="$2" '{ print $c }' "$work/$1" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'
}
row() {  # label, game value, bare value, unit
  awk -v l="$1" -v g="$2" -v b="$3" -v u="$4" 'BEGIN { printf "| %s | %s %s | %s %s | %s |\n", l, g, u, b, u, (b + 0 != 0) ? sprintf("%.2fx", g / b) : "-" }'
}

echo "Medians of $runs paired runs under Xvfb ($window_s s windows); load average $load_before before, $(cut -d' ' -f1-3 /proc/loadavg) after, on $(nproc) cores"
echo "| figure | game | bare SDL program | game / bare |"
echo "|---|---|---|---|"
row "CPU while a board waits (level 1)" "$(median game.board 1)" "$(median bare.board 1)" "% of a core"
row "wake-ups a second, board waiting" "$(median game.board 2)" "$(median bare.board 2)" ""
row "CPU while the start screen waits" "$(median game.menu 1)" "$(median bare.board 1)" "% of a core"
row "wake-ups a second, start screen" "$(median game.menu 2)" "$(median bare.board 2)" ""
row "title starfield, scale 1" "$(median game.stars1 1)" "$(median bare.stars1 1)" "fps"
row "CPU per frame, scale 1" "$(median game.stars1 2)" "$(median bare.stars1 2)" "ms"
row "title starfield, scale 2" "$(median game.stars2 1)" "$(median bare.stars2 1)" "fps"
row "CPU per frame, scale 2" "$(median game.stars2 2)" "$(median bare.stars2 2)" "ms"
row "start to first frame, scale 1" "$(median game.start 1)" "$(median bare.start 1)" "ms"
row "start to first frame, scale 2" "$(median game.start2 1)" "$(median bare.start2 1)" "ms"
row "peak memory" "$(median game.memory 1)" "$(median bare.memory 1)" "MB"
row "threads" "$(median game.memory 2)" "$(median bare.memory 2)" ""
row "click to changed pixels, median" "$(median game.click 1)" "$(median bare.click 1)" "ms"
echo
echo "With a sound device (SDL_AUDIODRIVER=dummy)"
echo "| figure | game | bare SDL program | game / bare |"
echo "|---|---|---|---|"
row "CPU while a board waits (level 1)" "$(median sound.board 1)" "$(median bare.soundboard 1)" "% of a core"
row "wake-ups a second, board waiting" "$(median sound.board 2)" "$(median bare.soundboard 2)" ""
row "CPU while the start screen waits" "$(median sound.menu 1)" "$(median bare.soundboard 1)" "% of a core"
row "wake-ups a second, start screen" "$(median sound.menu 2)" "$(median bare.soundboard 2)" ""
echo "| first tone's lead (hand-over to its first sample), median | $(median sound.lead 1) ms | | |"

# The page stage: the page and its bare canvas references in headless Chromium.
if [[ "${ZV_BENCH_PAGE:-1}" != 0 ]]; then
  page_dir="${ZV_WEB_BUILD:-$root/build-web}"
  if [[ -f "$page_dir/index.wasm" && -d "$root/tests/web/node_modules/playwright-core" ]]; then
    echo
    node "$root/tools/bench/page_bench.mjs" --page "$page_dir" --runs "$runs" --seconds "$window_s"
  else
    echo "bench: no page stage: build the page (scripts/build_web.sh) and tests/web's packages (tests/web/run.sh)" >&2
  fi
fi

# The timing stage (tools/bench/timing): each press's recorded time against its injection, in the
# window (this display) and, with a test page, on the page.
if [[ "${ZV_BENCH_TIMING:-1}" != 0 ]]; then
  echo
  "$root/tools/bench/timing/timing.sh" "$build"
  test_page="${ZV_WEB_BUILD:-$root/build-web}-cmake/test-page"
  if [[ -f "$test_page/index.wasm" && -d "$root/tests/web/node_modules/playwright-core" ]]; then
    node "$root/tools/bench/timing/page_timing.mjs" --page "$test_page"
  else
    echo "bench: no page timing: build the test page (scripts/build_web.sh --test-page) and tests/web's packages" >&2
  fi
fi
