#!/usr/bin/env bash
# Builds the Debian package, has lintian check it, installs it, checks what it puts where (the
# copyright and changelog Debian asks for among it), and plays the installed game
# from a directory without pictures inside a virtual X display: the per-user game directory must be
# made, stocked and used. Needs root (it installs the package); run under xvfb-run.
#   xvfb-run -a -s "-screen 0 1600x1200x24" tests/install/install_test.sh [build-dir]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${1:-$root/build}"
app=org.zorvandeliskas.Zorvandeliskas
work="$(mktemp -d)"
pid=""
cleanup() {
  [[ -n "$pid" ]] && kill "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL  install: $*" >&2; exit 1; }
ok() { echo "ok    install: $*"; }

(cd "$build" && cpack -G DEB >/dev/null) || fail "cpack could not build the package"
deb="$(realpath "$(ls -t "$build"/zorvandeliskas_*.deb | head -n 1)")"
depends="$(dpkg-deb -f "$deb" Depends)"
[[ "$depends" == *libsdl2-2.0-0* ]] || fail "the package does not depend on the SDL runtime: $depends"
[[ "$depends" != *-dev* ]] || fail "the package depends on a -dev package: $depends"
ok "$(basename "$deb") depends on: $depends"

# Debian's checks of a package: an error fails; warnings and notes are shown.
lintian --fail-on error --display-info --no-tag-display-limit "$deb" >"$work/lintian" 2>&1 || {
  cat "$work/lintian" >&2
  fail "lintian reports errors (or did not run)"
}
ok "lintian reports no error; warnings and notes: $(grep -c '^[WIP]:' "$work/lintian" || true)"
grep '^[WIP]:' "$work/lintian" | sed 's/^/      /' || true

DEBIAN_FRONTEND=noninteractive apt-get install -y --reinstall "$deb" >/dev/null || fail "apt-get install failed"
for f in /usr/games/zorvandeliskas /usr/share/applications/$app.desktop /usr/share/metainfo/$app.metainfo.xml \
         /usr/share/man/man6/zorvandeliskas.6.gz /usr/share/icons/hicolor/64x64/apps/zorvandeliskas.png \
         /usr/share/icons/hicolor/256x256/apps/zorvandeliskas.png /usr/share/zorvandeliskas/Bixm1.dat \
         /usr/share/zorvandeliskas/Bixku.dat; do
  [[ -e "$f" ]] || fail "$f is missing after the install"
done
desktop-file-validate /usr/share/applications/$app.desktop || fail "the desktop entry does not validate"
appstreamcli validate --no-net /usr/share/metainfo/$app.metainfo.xml >/dev/null || fail "the metainfo does not validate"
ok "files installed; desktop entry and metainfo validate"

# What Debian asks of every package's documentation: the copyright in the machine-readable format,
# and the changelog compressed with gzip -9n (no name, no time stamp), its newest entry this version.
doc=/usr/share/doc/zorvandeliskas
[[ -f $doc/copyright && -f $doc/changelog.gz ]] || fail "$doc lacks the copyright or the changelog"
head -n 1 $doc/copyright | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "$doc/copyright is not in the machine-readable format 1.0"
grep -q '^License: GPL-2+$' $doc/copyright || fail "$doc/copyright names no GPL-2+ licence"
[[ -f /usr/share/common-licenses/GPL-2 ]] && grep -q /usr/share/common-licenses/GPL-2 $doc/copyright ||
  fail "$doc/copyright does not point to the GPL-2 text"
gzip -t $doc/changelog.gz || fail "$doc/changelog.gz is not whole"
[[ "$(od -An -tx1 -j3 -N5 $doc/changelog.gz | tr -d ' ')" == 0000000000 ]] ||
  fail "$doc/changelog.gz keeps a name or a time stamp (not gzip -n)"
[[ "$(od -An -tx1 -j8 -N1 $doc/changelog.gz | tr -d ' ')" == 02 ]] || fail "$doc/changelog.gz is not gzip -9"
version="$(dpkg-deb -f "$deb" Version)"
[[ "$(zcat $doc/changelog.gz | dpkg-parsechangelog -l - -S Version)" == "$version" ]] ||
  fail "the changelog's newest entry is not for version $version"
ok "copyright (format 1.0, GPL-2+) and changelog.gz (gzip -9n, version $version) installed"

# The installed program, started from a directory without pictures, by a player with a fresh home.
mkdir -p "$work/home" "$work/elsewhere"
cd "$work/elsewhere"
export HOME="$work/home"
export PATH="$PATH:/usr/games"  # a player's PATH has it (root's has not)
unset XDG_DATA_HOME
userdir="$HOME/.local/share/zorvandeliskas"
zorvandeliskas --help | grep -q "$userdir" || fail "--help does not name $userdir"
ZV_SOFTWARE_RENDER=1 zorvandeliskas --seed 1 --scale 1 2>"$work/stderr" &
pid=$!
win=""
for _ in $(seq 100); do
  win="$(xdotool search --name '^Zorvandeliskas$' 2>/dev/null | head -n 1 || true)"
  [[ -n "$win" ]] && break
  sleep 0.2
done
[[ -n "$win" ]] || fail "the installed game opened no window: $(cat "$work/stderr")"
key() { xdotool key --window "$win" "$1"; sleep "${2:-0.5}"; }
sleep 2
key space 3      # the title's stars end at a key; the start screen fades in
key n 2          # the options page
key a            # analysis on
key 1 5          # level 1: the settings are written as the board starts
key Escape 1     # on the board: the quit question
key t 3          # yes: the closing curtain, then the end
for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
kill -0 "$pid" 2>/dev/null && fail "the installed game did not end after the quit was confirmed"
wait "$pid" || fail "the installed game ended with status $?"
pid=""
[[ -f "$userdir/DORaz.dat" ]] || fail "no settings file in $userdir"
size=$(stat -c %s "$userdir/DORaz.dat")
first=$(od -An -tu1 -N1 "$userdir/DORaz.dat" | tr -d ' ')
[[ "$size" == 130 && "$first" == 1 ]] || fail "settings file is $size bytes with analysis $first (want 130 and 1)"
[[ -f "$userdir/Bixm1.dat" && -f "$userdir/BIXekm.dat" ]] || fail "the per-user directory was not stocked"
[[ ! -e "$work/elsewhere/DORaz.dat" ]] || fail "the game wrote into the current directory"
ok "the installed game made and used $userdir"

# The desktop entry's action "Rezultatai": its command writes the report and hands it to xdg-open.
action=$(sed -n '/^\[Desktop Action Rezultatai\]/,/^\[/s/^Exec=//p' /usr/share/applications/$app.desktop)
[[ -n "$action" ]] || fail "the desktop entry has no action Rezultatai"
mkdir -p "$work/bin"
cat >"$work/bin/xdg-open" <<EOS
#!/bin/sh
printf '%s\n' "\$@" >"$work/opened"
EOS
chmod +x "$work/bin/xdg-open"
read -ra words <<<"$action"
PATH="$work/bin:$PATH" "${words[@]}" >/dev/null || fail "the action '$action' failed"
[[ "$(cat "$work/opened")" == "$userdir/rezultatai.html" ]] || fail "xdg-open got '$(cat "$work/opened")'"
grep -q "Rezultatai" "$userdir/rezultatai.html" || fail "the report was not written"
ok "the action Rezultatai wrote the report and opened it"

DEBIAN_FRONTEND=noninteractive apt-get remove -y zorvandeliskas >/dev/null || fail "apt-get remove failed"
[[ ! -e /usr/games/zorvandeliskas ]] || fail "the program is still there after removing the package"
ok "removed"
