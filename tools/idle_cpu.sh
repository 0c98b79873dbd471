#!/usr/bin/env bash
# Measures how much CPU the game takes while it sits waiting: starts it under a virtual X display,
# lets it settle, and reads its user and system time from /proc over a fixed window.
# Two figures: the title screen (its starfield runs until a key), then, after one key, the
# screen the game waits on next.
# Usage: tools/idle_cpu.sh [path/to/zorvandeliskas] [extra game options...]
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
settle_seconds=${ZV_IDLE_SETTLE:-3}
measure_seconds=${ZV_IDLE_MEASURE:-10}

if [[ -z "${ZV_IDLE_IN_XVFB:-}" ]]; then
  command -v xvfb-run >/dev/null || { echo "idle_cpu: xvfb-run is missing (apt-get install xvfb xauth)" >&2; exit 1; }
  ZV_IDLE_IN_XVFB=1 exec xvfb-run -a -s "-screen 0 1600x1200x24" "$0" "$@"
fi

game="${1:-$root/build/zorvandeliskas}"
shift || true
[[ -x "$game" ]] || { echo "idle_cpu: $game is not built" >&2; exit 1; }

work="$(mktemp -d)"
pid=""
cleanup() {
  if [[ -n "$pid" ]] && kill -0 "$pid" 2>/dev/null; then
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

mkdir "$work/game"
for p in Bixm1.dat Bixm2.dat Bixm3.dat Bixm4.dat Bixklau.dat BIXekm.dat Bixku.dat; do
  cp "$(dirname "$game")/game/$p" "$work/game/$p"
done
"$game" --dir "$work/game" --seed 1 "$@" &
pid=$!

# utime + stime in clock ticks (fields 14 and 15; the name in field 2 may hold blanks).
cpu_ticks() { sed 's/^.*) //' "/proc/$pid/stat" | awk '{ print $12 + $13 }'; }

alive() { kill -0 "$pid" 2>/dev/null || { echo "idle_cpu: the game ended $1" >&2; exit 1; }; }

# Prints the CPU share of the game over the measuring window, labelled $1.
measure() {
  sleep "$settle_seconds"
  alive "before the measurement"
  local start end hz
  start=$(cpu_ticks)
  sleep "$measure_seconds"
  alive "during the measurement"
  end=$(cpu_ticks)
  hz=$(getconf CLK_TCK)
  awk -v d=$((end - start)) -v hz="$hz" -v s="$measure_seconds" -v what="$1" \
    'BEGIN { printf "%s: %.1f%% of one core over %d s\n", what, 100 * d / hz / s, s }'
}

measure "title screen"
window=$(xdotool search --sync --name '^Zorvandeliskas$' | head -1)
xdotool key --window "$window" space
measure "after one key"
