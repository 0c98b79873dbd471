#!/usr/bin/env bash
# The plugin's tests: its rows, then the plugin under jsPsych 8.3.0 and under 7.3.4 in jsdom,
# driven by jsPsych's test helpers, each version with its own lockfile (test/jspsych-*/); then
# the visual simulation in Chromium, the game's page played by the plugin's clicks (not with
# ZV_PLUGIN_BROWSER=0). The simulation's module and the page come from the page's build
# (scripts/build_web.sh; $ZV_WEB_BUILD moves it), and the native tree ($ZV_NATIVE_BUILD, build/)
# gives board_layout and the program that reads the simulated tables back.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../../.."

native=$(realpath -m "${ZV_NATIVE_BUILD:-build}")
web=$(realpath -m "${ZV_WEB_BUILD:-build-web}")
# Debian's emscripten finds its node modules only here.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}

[[ -f $web-cmake/CMakeCache.txt ]] || ZV_NATIVE_BUILD=$native ZV_WEB_BUILD=$web bash scripts/build_web.sh >/dev/null
cmake --build "$native" --target board_layout zorvandeliskas -j "$(nproc)" >/dev/null
cmake --build "$web-cmake" --target zv-simulate -j "$(nproc)" >/dev/null
for folder in jspsych/plugin jspsych/plugin/test/jspsych-8.3.0 jspsych/plugin/test/jspsych-7.3.4; do
  (cd "$folder" && npm ci --no-audit --no-fund --loglevel=error)
done
cd jspsych/plugin
ZV_SIMULATE_JS="$web-cmake/simulate/zv-simulate.js" ZV_GAME="$native/zorvandeliskas" ZV_BOARD_LAYOUT="$native/board_layout" \
  npm test --silent
cd ../..
if [[ "${ZV_PLUGIN_BROWSER:-1}" != 0 ]]; then
  (cd tests/web && npm ci --no-audit --no-fund --loglevel=error)
  node jspsych/plugin/test/visual_test.mjs --page "$web" --board-layout "$native/board_layout"
fi
