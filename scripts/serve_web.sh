#!/usr/bin/env bash
# Serves the web page from build-web/ (or $ZV_WEB_BUILD) on this machine only, gzip-compressed
# for browsers that take it (scripts/serve_web.py).
#   bash scripts/serve_web.sh [PORT]      (default 8080)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

dir=${ZV_WEB_BUILD:-build-web}
port=${1:-8080}
if [[ ! $port =~ ^[0-9]+$ ]] || ((port < 1 || port > 65535)); then
  echo "serve_web.sh: the port must be a number from 1 to 65535, not '$port'" >&2
  exit 2
fi
if [[ ! -f $dir/index.html ]]; then
  echo "serve_web.sh: no page in $dir/; build it first with: bash scripts/build_web.sh" >&2
  exit 1
fi
echo "The game is at http://127.0.0.1:$port/  (add ?seed=N for the same boards every time; Ctrl+C stops)"
exec python3 scripts/serve_web.py "$dir" "$port"
