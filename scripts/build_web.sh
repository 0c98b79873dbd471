#!/usr/bin/env bash
# Builds the game as a web page into build-web/: index.html, index.js, index.wasm, index.data,
# the manifest, the icons and the offline worker sw.js.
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
# zv_font makes the generated font source; gamedata draws the picture files; icongen the icon.
cmake --build "$native" --target zv_font gamedata icongen -j "$jobs"

# The first run of emscripten builds its system libraries into its cache: a few minutes.
werror=OFF
[[ "${CI:-}" == true ]] && werror=ON
emcmake cmake -S platform/backends/web -B "$out/cmake" -DZV_NATIVE_BUILD="$native" -DZV_WEB_OUTPUT="$out" \
  -DZV_WERROR="$werror" >/dev/null
cmake --build "$out/cmake" -j "$jobs"
# Binaryen's optimiser run until nothing more shrinks: a few per cent past what emcc's single
# run leaves.
wasm-opt -Oz --converge "$out/index.wasm" -o "$out/index.wasm"

# What the page needs besides the program: the manifest, the icon, the offline worker.
mkdir -p "$out/icons"
"$native/icongen" "$out/icons" 192 512
cp platform/backends/web/manifest.webmanifest "$out/"
files=(index.html index.js index.wasm index.data manifest.webmanifest icons/192.png icons/512.png)
version=$(sed -n 's/^project(zorvandeliskas VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
hash=$( { (cd "$out" && cat "${files[@]}"); cat platform/backends/web/sw.js; } | sha256sum | cut -c1-16)
list=$(printf '"%s", ' "${files[@]}")
sed -e "s|@ZV_CACHE@|zorvandeliskas-$version-$hash|" -e "s|@ZV_FILES@|[${list%, }]|" platform/backends/web/sw.js > "$out/sw.js"

total=0
for f in "${files[@]}" sw.js; do
  size=$(stat -c %s "$out/$f")
  total=$((total + size))
  printf '%-20s %9d bytes\n' "$f" "$size"
done
printf '%-20s %9d bytes\n' "together" "$total"
echo "The page is in $out/; serve it with: bash scripts/serve_web.sh"
