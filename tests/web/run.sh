#!/usr/bin/env bash
# The browser test: installs what it needs (emscripten, chromium, playwright-core), builds the
# native tree and the page, plays the script headless for the reference, then in Chromium.
# $ZV_NATIVE_BUILD and $ZV_WEB_BUILD move the native tree (build/) and the page (build-web/).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."

native=$(realpath -m "${ZV_NATIVE_BUILD:-build}")
web=$(realpath -m "${ZV_WEB_BUILD:-build-web}")
work="$web-test"

source scripts/setup.sh
ensure_packages "${BUILD_PACKAGES[@]}" emscripten chromium xvfb xauth
# npm may come with a node that is not Debian's.
command -v npm >/dev/null || ensure_packages npm

(cd tests/web && npm ci --no-audit --no-fund --loglevel=error)

ZV_NATIVE_BUILD=$native ZV_WEB_BUILD=$web bash scripts/build_web.sh --test-page
# The tests drive the test page, which adds the hooks they read; the published folder is
# checked for holding only what a server should serve.
test_page="$web-cmake/test-page"
cmake --build "$native" --target headless_script zorvandeliskas history_gen -j "$(nproc)"

rm -rf "$work"
mkdir -p "$work"
# A long history for the page's report, with its presses and the newest boards' paths: its size
# and how long it holds up the page.
"$native/history_gen" "$work/big-history" 300 3 1 >/dev/null
# The window's report of it: the page's pictures of its graphs must be the same pixels.
mkdir -p "$work/big-report"
"$native/zorvandeliskas" --dir "$work/big-history" --report "$work/big-report/rezultatai.html" >/dev/null
"$native/headless_script" --seed 1 --pictures "$native/game" --out "$work/reference" >/dev/null
node tests/web/browser_test.mjs --page "$test_page" --published "$web" --reference "$work/reference" \
  --big-history "$work/big-history" --big-native "$work/big-report/rezultatai.html" --shots "$work/shots"

# "Rezultatai" in a headed Chromium, as a person's browser would take the download.
xvfb-run -a -s "-screen 0 1400x900x24" node tests/web/download_test.mjs --page "$test_page"

# "Psych-DS": the page's dataset passes the documented rules and is, file by file, the window's
# --export psych-ds of the tables in the page's "Rezultatai" zip.
node tests/web/psychds_page_test.mjs --page "$test_page" --game "$native/zorvandeliskas" --work "$work/psychds"

# A session the page recorded, watched again on the page and checked by the window program.
node tests/web/replay_test.mjs --page "$test_page" --game "$native/zorvandeliskas" --pictures "$native/game" --shots "$work/shots"

# The page around the game: the ended page, keys past a focused button, no layout shift while it
# loads, the mute button, the maskable icon and the description, the records' names whole.
node tests/web/page_test.mjs --page "$test_page"

# Tabs at once: each tab's session record kept by every other tab's saves.
node tests/web/tabs_test.mjs --page "$test_page"

# A study's page on a lab's machine: the participant sees only the game, the lab's tools and what
# the lab's download leaves behind, the next participant, a record watched during a board, embedded.
node tests/web/labpage_test.mjs --page "$test_page"

# The browser's storage full: the page says so at once, and a tab closed mid-board keeps its board.
node tests/web/storage_full_test.mjs --page "$test_page"

# A study's tab closed mid-board and opened again: it goes on at that trial, attempt 2.
node tests/web/resume_test.mjs --page "$test_page"

# The results report in Chromium, from a made-up history of 60 boards on two levels with their
# presses and paths, played as the trials of a protocol's block (its SHA-256 must wrap on a phone).
"$native/history_gen" "$work/report-dir" 60 2 1 >/dev/null
cp "$native/game/"* "$work/report-dir/"
sha=9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08
python3 - "$work/report-dir/rezultatai.csv" "$sha" <<'PY'
import csv, sys
rows = list(csv.reader(open(sys.argv[1], newline='', encoding='utf-8')))
column = {name: i for i, name in enumerate(rows[0])}
for trial, row in enumerate(rows[1:], 1):
    for name, value in (('protocol', 'tyrimas.json'), ('protocol_sha256', sys.argv[2]), ('block', '1'),
                        ('block_label', 'testas'), ('trial', str(trial)), ('attempt', '1'), ('practice', '0')):
        row[column[name]] = value
csv.writer(open(sys.argv[1], 'w', newline='', encoding='utf-8'), lineterminator='\r\n').writerows(rows)
PY
"$native/zorvandeliskas" --dir "$work/report-dir" --report "$work/report.html" >/dev/null
node tests/web/report_test.mjs --report "$work/report.html" --shots "$work/shots" --glyphs "$work/reference/script.json" \
  --hash "$sha"

# The jsPsych plugin, the demo study built on it and its JATOS archive: the demo played in
# Chromium with the real jspsych, then under a stand-in for JATOS; the archive unpacked and
# checked against the documented layout.
ZV_WEB_BUILD=$web ZV_STUDY_BUILD="$work/study" bash scripts/build_study.sh >/dev/null
python3 tests/web/jzip_test.py "$work/study/demo"
# The page's words in English, in Lithuanian with its letters, for an unknown code, and the
# default's; the demo's screens in the language of its address, which its game frames get too.
node tests/web/catalogue_test.mjs
node tests/web/language_test.mjs --page "$test_page" --shots "$work/shots" --study "$work/study/demo"
# What the desktop program plans for the demo's protocol: the study's boards must say the same.
"$native/zorvandeliskas" --check-protocol "$work/study/demo/protocol.json" > "$work/demo-plan.txt"
# A program that resumes a protocol run that stopped takes a reloaded study on at the cut-off trial.
resumes=0
# (the help taken whole first: grep -q stopping early would end the program's write, and the pipe
# would fail under pipefail)
help=$("$native/zorvandeliskas" --help)
[[ $help == *--resume* ]] && resumes=1
node tests/web/study_test.mjs --study "$work/study/demo" --plan "$work/demo-plan.txt" --resumes "$resumes" --shots "$work/shots"
