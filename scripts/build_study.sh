#!/usr/bin/env bash
# Builds what a researcher takes to a study server, into build-study/ ($ZV_STUDY_BUILD):
#   jspsych-plugin-zorvandeliskas-VERSION.tgz   the jsPsych plugin, packed by npm pack
#   demo/                                       the demo study, a plain static folder
#   zorvandeliskas-demo.jzip                    the demo as a JATOS study archive
# The game's page is built first when missing (scripts/build_web.sh; $ZV_WEB_BUILD moves it).
# Needs node and npm; the packages come from the lockfiles of jspsych/plugin and jspsych/demo.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

web=$(realpath -m "${ZV_WEB_BUILD:-build-web}")
out=$(realpath -m "${ZV_STUDY_BUILD:-build-study}")

[[ -f $web/index.wasm ]] || ZV_WEB_BUILD=$web bash scripts/build_web.sh
mkdir -p "$out"
for folder in jspsych/plugin jspsych/demo; do
  (cd "$folder" && npm ci --no-audit --no-fund --loglevel=error)
done
# The plugin's tests first (jsPsych 8.3.0 and 7.3.4 in jsdom; its Chromium test is the test
# suite's); its package bundles the simulation's module from the page's build tree.
ZV_WEB_BUILD=$web ZV_PLUGIN_BROWSER=0 bash jspsych/plugin/test/run.sh
(cd jspsych/plugin && ZV_SIMULATE_JS="$web-cmake/simulate/zv-simulate.js" npm pack --silent --pack-destination "$out" >/dev/null)
(cd jspsych/demo && node build.mjs "$out/demo" "$web")
python3 jspsych/jatos/make_jzip.py "$out/demo" "$out/zorvandeliskas-demo.jzip" >/dev/null
ls -1 "$out"
echo "Serve the demo with: python3 -m http.server -d $out/demo 8080"
