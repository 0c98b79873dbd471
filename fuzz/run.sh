#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a set time (default 600 s):
#   fuzz/run.sh [seconds-per-target]
# Findings are kept under fuzz/findings/<target>/ to be turned into regression cases.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
build=build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -DZV_FUZZ=ON -DZV_SDL=OFF -DZV_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target number_reader_fuzz picture_reader_fuzz strip_reader_fuzz gamedata
for target in number_reader_fuzz picture_reader_fuzz strip_reader_fuzz; do
  corpus="$build/corpus/$target"
  findings="fuzz/findings/$target"
  mkdir -p "$corpus" "$findings"
  cp "$build"/game/*.dat "$corpus"/ 2>/dev/null || true
  cp fuzz/regressions/* "$corpus"/ 2>/dev/null || true
  echo "== $target for $seconds s"
  "$build/$target" "$corpus" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$findings/" -print_final_stats=1 2>&1 | grep -E 'stat::number_of_executed_units|stat::peak_rss|ERROR|SUMMARY|Done' || true
done
