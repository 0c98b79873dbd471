#!/usr/bin/env bash
# The longer checks, after the ordinary build and tests:
#   asan  the whole test suite built with AddressSanitizer and UndefinedBehaviorSanitizer
#         (build-asan, no window program, warnings as errors), run once with ctest;
#   soak  a thousand complete boards headless on the ordinary build, its memory measured;
#   release  the build a packager makes (build-release: Release, warnings as errors, no tests),
#         which only has to build: the optimiser at -O3 warns where -O2 does not.
#   scripts/extra_checks.sh [asan] [soak] [release]      (default: all three)
# ZV_BUILD_DIR (default build), ZV_ASAN_BUILD_DIR (default build-asan) and ZV_RELEASE_BUILD_DIR
# (default build-release) choose the folders.
# Each stage prints how long it took; the status is non-zero when any stage failed.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source scripts/setup.sh

stages=("$@")
((${#stages[@]})) || stages=(asan soak release)
jobs="$(nproc)"
build_dir="${ZV_BUILD_DIR:-build}"
asan_dir="${ZV_ASAN_BUILD_DIR:-build-asan}"
release_dir="${ZV_RELEASE_BUILD_DIR:-build-release}"
status=0

timed() {
  local name=$1 began=$SECONDS
  shift
  if "$@"; then
    echo "== $name passed in $((SECONDS - began)) s"
  else
    echo "== $name FAILED after $((SECONDS - began)) s" >&2
    status=1
  fi
}

# Inside `if`, errexit does not hold: each stage chains its steps with &&.
asan() {
  as_user cmake -S . -B "$asan_dir" -DZV_SANITIZE=ON -DZV_SDL=OFF -DZV_WERROR=ON >/dev/null &&
  as_user cmake --build "$asan_dir" -j"$jobs" &&
  # Leaks count as failures; the first report of undefined behaviour stops the test.
  as_user env ASAN_OPTIONS="detect_leaks=1" UBSAN_OPTIONS="print_stacktrace=1" \
    ctest --test-dir "$asan_dir" --output-on-failure -j"$jobs"
}

soak() {
  as_user cmake -S . -B "$build_dir" >/dev/null &&
  as_user cmake --build "$build_dir" -j"$jobs" --target soak &&
  as_user "$build_dir/soak" --boards 1000
}

release() {
  as_user cmake -S . -B "$release_dir" -DCMAKE_BUILD_TYPE=Release -DZV_WERROR=ON -DZV_TESTS=OFF >/dev/null &&
  as_user cmake --build "$release_dir" -j"$jobs"
}

for stage in "${stages[@]}"; do
  case "$stage" in
    asan) timed "sanitizer build and tests" asan ;;
    soak) timed "soak" soak ;;
    release) timed "Release build, warnings as errors" release ;;
    *) echo "extra_checks: unknown stage $stage (asan, soak, release)" >&2; exit 2 ;;
  esac
done
exit $status
