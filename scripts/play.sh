#!/usr/bin/env bash
# Installs what the build needs (Debian), builds, and plays. Options go to the game:
#   sudo bash scripts/play.sh --scale 1
# The game keeps the settings and the results history in the per-user game directory (out of the
# build tree, which a clean build deletes) unless --dir names another.
set -euo pipefail
here="$PWD"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
source scripts/setup.sh

ensure_packages "${BUILD_PACKAGES[@]}"
build
cd "$here"  # a relative --dir is taken from where the command was typed
play_game "$root/build" "$@"
