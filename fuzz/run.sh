#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs them side by side for a set time (default 600 s):
#   fuzz/run.sh [seconds-per-target] [target...]
# Each target starts from the game's own files and its regression inputs; its log goes to
# build-fuzz/<target>.log. Findings are kept under fuzz/findings/<target>/ to be turned into
# regression cases (fuzz/regressions/<target>/).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
shift || true
targets=("$@")
((${#targets[@]})) || targets=(number_reader_fuzz picture_reader_fuzz strip_reader_fuzz history_reader_fuzz table_reader_fuzz
  journal_recovery_fuzz record_reader_fuzz protocol_reader_fuzz)
build=build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -DZV_FUZZ=ON -DZV_SDL=OFF -DZV_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}" gamedata

# A header and two rows, as the game writes them.
history_seed() {
  local header="started,level,layout,total_seconds,wrong_presses,hint_numbers" row1 row2 n
  row1="2026-01-05T10:00:00+01:00,3,split,61.250,2,7 12"
  row2="2026-01-05T10:02:00+01:00,4,spiral,58.004,0,"
  for n in $(seq 1 100); do header+=",ms_$n"; row1+=",$((n * 612))"; row2+=",$((n * 580))"; done
  printf '%s\r\n%s\r\n%s\r\n' "$header" "$row1" "$row2"
}

# The README's example protocols, each a file, and one with every field.
protocol_seeds() {
  awk -v dir="$1" '/^```json$/ { n++; on = 1; next } /^```$/ { on = 0 } on { print > (dir "/readme-" n ".json") }' README.md
  printf '%s\n' '{"study": "s", "ask_participant": false, "intro": false, "after_last": "start-screen",' \
    ' "final_text": "Pabaiga", "time_limit_text": "Laikas!", "pin_practice": true, "orders": [[2, "C"], ["C", 2]],' \
    ' "blocks": [{"label": "A", "boards": 2, "level": 10, "layout": "split",' \
    ' "seeds": [1, 18446744073709551615], "practice": true, "hint": false, "graphs": true, "time_limit_s": 2.5,' \
    ' "text": "Zodziai\nir dar"}, {"label": "B", "seed": 7}, {"label": "C"}]}' >"$1/every-field.json"
}

run_target() {
  local target=$1 corpus="$build/corpus/$1" findings="fuzz/findings/$1"
  mkdir -p "$corpus" "$findings"
  cp "$build"/game/*.dat "$corpus"/ 2>/dev/null || true
  [[ "$target" != history_reader_fuzz ]] || history_seed >"$corpus/seed.csv"
  [[ "$target" != record_reader_fuzz ]] || cp tests/replays/*.zvr tests/replays/format4/*.zvr "$corpus"/
  [[ "$target" != protocol_reader_fuzz ]] || protocol_seeds "$corpus"
  cp fuzz/regressions/"$target"/* "$corpus"/ 2>/dev/null || true
  "$build/$target" "$corpus" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$findings/" -print_final_stats=1 >"$build/$target.log" 2>&1
}

status=0
pids=()
for target in "${targets[@]}"; do
  echo "== $target for $seconds s (log: $build/$target.log)"
  run_target "$target" &
  pids+=($!)
done
for i in "${!targets[@]}"; do
  wait "${pids[$i]}" || status=1
  echo "== ${targets[$i]}"
  grep -E 'stat::number_of_executed_units|stat::peak_rss|ERROR|SUMMARY|Test unit written' "$build/${targets[$i]}.log" || true
done
exit $status
