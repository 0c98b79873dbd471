#!/usr/bin/env bash
# Builds the game as a web page into build-web/, a folder that holds only what a server should
# serve: index.html, index.js, index.wasm, index.data, the report worker zv-report.js and .wasm,
# the manifest, the icons and the offline worker sw.js. The build tree goes beside it, into build-web-cmake/.
#   bash scripts/build_web.sh [--test-page]
# --test-page also builds the page the browser test drives (with its test hooks) into
# build-web-cmake/test-page/; it is never published.
# Needs Debian's emscripten (apt-get install emscripten) and npm. The native tree (build/, or
# $ZV_NATIVE_BUILD) is built first for the font source and the picture files; $ZV_WEB_BUILD
# moves the page elsewhere (its build tree follows it). With CI=true every compiler warning is
# an error.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

native=$(realpath -m "${ZV_NATIVE_BUILD:-build}")
out=$(realpath -m "${ZV_WEB_BUILD:-build-web}")
tree="$out-cmake"
test_page=false
[[ "${1:-}" == --test-page ]] && test_page=true
jobs=$(nproc)
# Debian's emscripten finds its node modules only here.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}

if ! command -v em++ >/dev/null || ! command -v emcmake >/dev/null; then
  echo "build_web.sh: em++ not found; install it with: apt-get install emscripten" >&2
  exit 1
fi
if ! command -v npm >/dev/null; then
  echo "build_web.sh: npm not found; install it with: apt-get install npm" >&2
  exit 1
fi

[[ -f $native/CMakeCache.txt ]] || cmake -S . -B "$native"
# zv_font makes the generated font source, zv_languages the catalogues' source; gamedata draws the picture files; icongen the icon;
# first_frame_data the program's first frame, which the page shows while it loads.
cmake --build "$native" --target zv_font zv_languages gamedata icongen first_frame_data -j "$jobs"

# The first run of emscripten builds its system libraries into its cache: a few minutes.
werror=OFF
[[ "${CI:-}" == true ]] && werror=ON
# The zip writer the page bundles, pinned in the lockfile.
(cd platform/backends/web && npm ci --no-audit --no-fund --loglevel=error)
# An older build kept its build tree inside the page's folder.
rm -rf "$out/cmake"
emcmake cmake -S platform/backends/web -B "$tree" -DZV_NATIVE_BUILD="$native" -DZV_WEB_OUTPUT="$out" \
  -DZV_WERROR="$werror" >/dev/null
cmake --build "$tree" -j "$jobs"
# The page's layer libraries keep to the layers as the window's do (the link checks above linked
# each alone); their archives are wasm, read with LLVM's nm.
python3 scripts/check_layers.py --build "$tree" --nm "$(command -v llvm-nm || echo emnm)"
$test_page && cmake --build "$tree" --target index_test -j "$jobs"
# Binaryen's optimiser run until nothing more shrinks: a few per cent past what emcc's single
# run leaves.
for wasm in "$out/index.wasm" "$out/zv-report.wasm"; do
  wasm-opt -Oz --converge "$wasm" -o "$wasm"
done
$test_page && wasm-opt -Oz --converge "$tree/test-page/index.wasm" -o "$tree/test-page/index.wasm"

files=(index.html index.js index.wasm index.data zv-report.js zv-report.wasm manifest.webmanifest icons/192.png icons/512.png icons/maskable-512.png)
version=$(sed -n 's/^project(zorvandeliskas VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
# What a page needs besides the program: the manifest, the icon, the offline worker.
finish_page() {
  local dir=$1
  mkdir -p "$dir/icons"
  "$native/icongen" "$dir/icons" 192 512
  "$native/icongen" --maskable "$dir/icons" 512
  cp platform/backends/web/manifest.webmanifest "$dir/"
  local hash list
  hash=$( { (cd "$dir" && cat "${files[@]}"); cat platform/backends/web/sw.js; } | sha256sum | cut -c1-16)
  list=$(printf '"%s", ' "${files[@]}")
  sed -e "s|@ZV_CACHE@|zorvandeliskas-$version-$hash|" -e "s|@ZV_FILES@|[${list%, }]|" platform/backends/web/sw.js > "$dir/sw.js"
}
finish_page "$out"
if $test_page; then
  cp "$out/zv-report.js" "$out/zv-report.wasm" "$tree/test-page/"
  finish_page "$tree/test-page"
fi

total=0
for f in "${files[@]}" sw.js; do
  size=$(stat -c %s "$out/$f")
  total=$((total + size))
  printf '%-20s %9d bytes\n' "$f" "$size"
done
printf '%-20s %9d bytes\n' "together" "$total"
echo "The page is in $out/; serve it with: bash scripts/serve_web.sh"
$test_page && echo "The test page is in $tree/test-page/"
true
