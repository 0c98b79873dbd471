#!/usr/bin/env bash
# Plays the window test's recorded sessions again for real (Xvfb, xdotool) and keeps their records
# as the fixtures in tests/replays, which the test run replays with --check. Run it when a change
# alters what a player sees on purpose, or when the version changes (a record of another version
# is refused). Look at what changed with --replay FILE before committing the new ones.
#   scripts/record_replays.sh [path/to/zorvandeliskas]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="$root/tests/replays"
mkdir -p "$out"
ZV_KEEP_RECORDS="$out" \
  ZV_WINDOW_CHECKS="check_full_session_replays_identically check_study_session_replays_identically check_killed_session_replays_to_its_last_event" \
  xvfb-run -a -s "-screen 0 1600x1200x24" "$root/tests/window/window_test.sh" "$@"
ls -l "$out"
