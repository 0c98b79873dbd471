#!/usr/bin/env bash
# The size of a 100-press board's session record and of its kelias.csv rows, played in the real
# window under Xvfb with the pointer glided from number to number as a hand would move it
# (STEPS moves of its way, about 8 ms apart) rather than jumped there.
#   xvfb-run -a -s "-screen 0 1600x1200x24" tools/bench/record_size.sh [build-dir] [STEPS]
# ZV_KEEP_DIR=DIR keeps the game directory it played in there (to look at its report).
set -euo pipefail
build="${1:-build}"
steps="${2:-20}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/game"
cp "$build"/game/*.dat "$work/game/"
"$build/board_layout" 1 0 >"$work/layout.txt"
ZV_SOFTWARE_RENDER=1 "$build/zorvandeliskas" --dir "$work/game" --seed 1 --scale 1 2>/dev/null &
pid=$!
for _ in $(seq 50); do window=$(xdotool search --name '^Zorvandeliskas$' 2>/dev/null | head -1) && [[ -n "$window" ]] && break; sleep 0.1; done
sleep 1
xdotool key --window "$window" space
sleep 4
xdotool key --window "$window" n
sleep 2
xdotool mousemove --window "$window" 303 98 click --window "$window" 1
sleep 4
x=320 y=240
while read -r n x1 y1 x2 y2; do
  tx=$(((x1 + x2) / 2)) ty=$(((y1 + y2) / 2))
  for i in $(seq 1 "$steps"); do
    xdotool mousemove --window "$window" $((x + (tx - x) * i / steps)) $((y + (ty - y) * i / steps))
    sleep 0.008
  done
  xdotool click --window "$window" 1
  x=$tx y=$ty
done <"$work/layout.txt"
sleep 1
kill -TERM "$pid"
wait "$pid" || true
record=$(ls "$work"/game/irasas-*.zvr)
# The board: from its rectangles' rows to its own row.
board=$(awk '/ o lentos.csv /{on=1} on{print} / o rezultatai.csv /{if (on) exit}' "$record")
seconds=$(awk -F, 'NR == 2 { print $4 }' "$work/game/rezultatai.csv")
echo "board: $seconds s, $(awk -F, 'NR == 2 { print $112 }' "$work/game/rezultatai.csv") found"
echo "record of the board: $(printf '%s\n' "$board" | wc -c) bytes, $(printf '%s\n' "$board" | wc -l) lines"
printf '%s\n' "$board" | awk '{ n[$2]++; b[$2] += length($0) + 1 } END { for (k in n) printf "  %s: %d lines, %d bytes\n", k, n[k], b[k] }' | sort
echo "whole record: $(wc -c <"$record") bytes"
path_rows=$(awk -F, 'NR > 1 && $3 ~ /-1$/' "$work/game/kelias.csv" | wc -l)
path_bytes=$(awk -F, 'NR > 1 && $3 ~ /-1$/' "$work/game/kelias.csv" | wc -c)
echo "kelias.csv of the board: $path_rows rows, $path_bytes bytes"
if [[ -n "${ZV_KEEP_DIR:-}" ]]; then mkdir -p "$ZV_KEEP_DIR" && cp -r "$work/game/." "$ZV_KEEP_DIR/"; fi
