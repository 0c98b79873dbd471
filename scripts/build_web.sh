#!/usr/bin/env bash
# Builds the game as a web page into build-web/: index.html, index.js, index.wasm, index.data.
# Needs Debian's emscripten (apt-get install emscripten). The native tree (build/, or
# $ZV_NATIVE_BUILD) is built first for the font source and the picture files; $ZV_WEB_BUILD
# moves the page elsewhere. With CI=true every compiler warning is an error.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

native=$(realpath -m "${ZV_NATIVE_BUILD:-build}")
out=$(realpath -m "${ZV_WEB_BUILD:-build-web}")
jobs=$(nproc)
# Debian's emscripten finds its node modules only here.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}

if ! command -v em++ >/dev/null || ! command -v emcmake >/dev/null; then
  echo "build_web.sh: em++ not found; install it with: apt-get install emscripten" >&2
  exit 1
fi

[[ -f $native/CMakeCache.txt ]] || cmake -S . -B "$native"
# zvcore's sources include the generated font; gamedata draws the picture files.
cmake --build "$native" --target zvcore gamedata -j "$jobs"

# The first run of emscripten builds its system libraries into its cache: a few minutes.
werror=OFF
[[ "${CI:-}" == true ]] && werror=ON
emcmake cmake -S platform/web -B "$out/cmake" -DZV_NATIVE_BUILD="$native" -DZV_WEB_OUTPUT="$out" \
  -DZV_WERROR="$werror" >/dev/null
cmake --build "$out/cmake" -j "$jobs"

total=0
for f in index.html index.js index.wasm index.data; do
  size=$(stat -c %s "$out/$f")
  total=$((total + size))
  printf '%-11s %9d bytes\n' "$f" "$size"
done
printf '%-11s %9d bytes\n' "together" "$total"
echo "The page is in $out/; serve it with: bash scripts/serve_web.sh"
