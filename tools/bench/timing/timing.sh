#!/usr/bin/env bash
# The timing bench, window part: injects presses into the game's window through the X test
# extension at moments it takes itself (zv_bench_inject), then compares each with the time the
# game gave it (the session record's input times, which the press log's ms are counted from,
# checked row by row), at scales 1 and 2:
#   moves on the title (its starfield drawing: a busy loop), clicks and keys on a waiting board
#   (each a miss: nothing else happens), moves on that board, moves while a board is built;
# and the board's onset (onset_ms) against the probe's time of that frame's present.
# The game's steady clock is put on the real-time clock by the probe's SDL_Init time.
# Usage: tools/bench/timing/timing.sh [build-dir]   (ZV_TIMING_COUNT presses a case, default 1000)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
count=${ZV_TIMING_COUNT:-1000}

if [[ -z "${ZV_BENCH_IN_XVFB:-}" ]]; then
  command -v xvfb-run >/dev/null || { echo "timing: xvfb-run is missing (apt-get install xvfb xauth)" >&2; exit 1; }
  ZV_BENCH_IN_XVFB=1 exec xvfb-run -a -s "-screen 0 1600x1200x24" "$0" "$@"
fi

game="$build/zorvandeliskas"
probe="$build/libzv_frame_probe.so"
inject="$build/zv_bench_inject"
for f in "$game" "$probe" "$inject" "$build/board_layout"; do
  [[ -e "$f" ]] || { echo "timing: $f is not built" >&2; exit 1; }
done
command -v xdotool >/dev/null || { echo "timing: xdotool is missing" >&2; exit 1; }

work="$(mktemp -d)"
pid=""
stop() {
  if [[ -n "$pid" ]] && kill -0 "$pid" 2>/dev/null; then
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  pid=""
}
trap 'stop; [[ -n "${ZV_TIMING_KEEP:-}" ]] && echo "timing: kept $work" >&2 || rm -rf "$work"' EXIT

# A point of the level 1 board of --seed 1 on no button, clear of the menu tab at the top (a press
# there is a miss), in screen pixels.
free=$("$build/board_layout" 1 0 | python3 -c '
import sys
rects = [tuple(map(int, l.split()[1:5])) for l in sys.stdin if l.strip()]
for y in range(470, 100, -7):
    for x in range(620, 20, -7):
        if all(not (x1 - 4 <= x <= x2 + 4 and y1 - 4 <= y <= y2 + 4) for x1, y1, x2, y2 in rects):
            print(x, y); sys.exit()
')
read -r fx fy <<<"$free"

for scale in 1 2; do
  echo "timing: scale $scale" >&2
  dir="$work/game$scale"
  rm -rf "$dir"; cp -r "$build/game" "$dir"
  log="$work/frames$scale"
  : >"$log"
  ZV_PROBE_LOG="$log" LD_PRELOAD="$probe" "$game" --dir "$dir" --seed 1 --scale "$scale" >/dev/null 2>"$work/stderr" &
  pid=$!
  win=$(timeout 20 xdotool search --sync --name "^Zorvandeliskas\$" | head -1) || { cat "$work/stderr" >&2; exit 1; }
  sleep 1
  out="$work/s$scale"
  mkdir -p "$out"
  "$inject" "$win" $((320 * scale)) $((240 * scale)) move "$count" 8 >"$out/title-move"
  xdotool key --window "$win" space
  sleep 4
  xdotool key --window "$win" n
  sleep 2
  xdotool mousemove --window "$win" $((303 * scale)) $((98 * scale)) click 1
  # The board is built while these moves come.
  "$inject" "$win" $((320 * scale)) $((440 * scale)) move 150 4 >"$out/build-move"
  sleep 4
  "$inject" "$win" $((fx * scale)) $((fy * scale)) click "$count" 20 >"$out/board-click"
  "$inject" "$win" $((fx * scale)) $((fy * scale)) key "$count" 20 >"$out/board-key"
  "$inject" "$win" $((fx * scale)) $((fy * scale)) move "$count" 8 >"$out/board-move"
  sleep 0.5
  stop
  cp "$dir"/irasas-*.zvr "$out/record.zvr"
  cp "$dir"/paspaudimai.csv "$out/presses.csv"
  cp "$dir"/rezultatai.csv "$out/history.csv"
  cp "$log" "$out/frames"
  cp "$log.clock" "$out/clock"
done

python3 "$root/tools/bench/timing/analyse.py" "$work/s1" "$work/s2"
