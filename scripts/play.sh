#!/usr/bin/env bash
# Installs what the build needs (Debian), builds, and plays. Options go to the game:
#   sudo bash scripts/play.sh --scale 1
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source scripts/setup.sh

ensure_packages "${BUILD_PACKAGES[@]}"
build
as_user build/zorvandeliskas --dir build/game "$@"
