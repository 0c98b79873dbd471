#!/usr/bin/env bash
# Runs the game the way scripts/play.sh does (its play_game), with a fresh home and SDL's dummy
# window, and checks which game directory it uses: the per-user one, stocked with the pictures of
# this build, the player's own files left alone, the build's picture folder never written.
#   tests/play/play_dir_test.sh [build-dir]
set -uo pipefail
set -m  # every game gets a process group of its own, so that Ctrl+C reaches the game itself
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
source "$root/scripts/setup.sh"
unset SUDO_USER XDG_DATA_HOME  # the home below is the player's
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
# For sanitizer builds: libdbus, which SDL loads, keeps one allocation to the end.
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/tests/window/lsan.supp}"
PICTURES=(Bixm1.dat Bixm2.dat Bixm3.dat Bixm4.dat Bixklau.dat BIXekm.dat Bixku.dat)

work="$(mktemp -d)"
pid=""
cleanup() {
  [[ -n "$pid" ]] && kill -INT -- "-$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
seen=0
fail() { echo "FAIL  play: $*"; failures=$((failures + 1)); }
ok() {  # only when the part just checked found nothing wrong
  ((failures == seen)) && echo "ok    play: $*"
  seen=$failures
}

export HOME="$work/home"
userdir="$HOME/.local/share/zorvandeliskas"
mkdir -p "$HOME" "$work/here"
cd "$work/here"
build_listing="$(ls -la --time-style=full-iso "$build/game")"

pictures_are_fresh() {
  local p
  for p in "${PICTURES[@]}"; do cmp -s "$build/game/$p" "$userdir/$p" || return 1; done
}

# Plays until the per-user directory holds this build's pictures, then ends the game with Ctrl+C.
play_until_stocked() {
  play_game "$build" --seed 1 --scale 1 2>"$work/stderr" &
  pid=$!
  local i
  for i in $(seq 100); do
    pictures_are_fresh && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  pictures_are_fresh || fail "$1: the per-user directory was not stocked: $(cat "$work/stderr")"
  sleep 0.5
  kill -INT -- "-$pid" 2>/dev/null
  wait "$pid"
  local status=$?
  pid=""
  ((status == 0)) || fail "$1: the game ended with status $status: $(cat "$work/stderr")"
}

# A first run: the per-user directory is made.
play_until_stocked "first run"
[[ ! -e "$work/here/DORaz.dat" ]] || fail "the game wrote into the current directory"
ok "a first run made and stocked $userdir"

# A player's directory from an older build: stale pictures, and their own files beside them.
for p in "${PICTURES[@]}"; do printf 'an older build drew this picture, a longer one than now %s\r\n%0*d' "$p" 20000 0 >"$userdir/$p"; done
printf '\001\000' >"$userdir/DORaz.dat"
head -c 128 /dev/zero | tr '\0' x >>"$userdir/DORaz.dat"
printf 'started,level\r\n2026-01-05T10:00:00+01:00,3\r\n' >"$userdir/rezultatai.csv"
printf 'mine\n' >"$userdir/notes.txt"
(cd "$userdir" && sha256sum DORaz.dat rezultatai.csv notes.txt) >"$work/player.sha256"
play_until_stocked "older pictures"
(cd "$userdir" && sha256sum --quiet -c "$work/player.sha256") || fail "the player's own files changed"
# Session records (irasas-*.zvr) are the game's own, made by every run.
extra="$(cd "$userdir" && ls -A | grep -vxF -e DORaz.dat -e rezultatai.csv -e notes.txt "${PICTURES[@]/#/-e}" | grep -vx 'irasas-[0-9a-f]*\.zvr')"
[[ -z "$extra" ]] || fail "files the game left behind: $extra"
ok "this build's pictures replaced the older ones; settings, history and notes kept"

# --dir, relative to where the command is typed, is used as it is.
mkdir -p "$work/here/mine"
help="$(play_game "$build" --dir mine --help)"
[[ "$help" == *"Game directory: mine (given with --dir)"* ]] || fail "--help did not name mine: $help"
ok "--dir mine is the game directory"

[[ "$(ls -la --time-style=full-iso "$build/game")" == "$build_listing" ]] || fail "the build's picture folder changed"
ok "the build's picture folder is untouched"
exit $((failures > 0))
