#!/usr/bin/env bash
# Installs what the build and the tests need (Debian), builds, runs the test suite and then the
# window test inside a virtual X display. With CI=true no real display is used, and every
# compiler warning is an error.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source scripts/setup.sh

werror=OFF
if [[ "${CI:-}" == true ]]; then
  unset DISPLAY WAYLAND_DISPLAY
  werror=ON
fi

ensure_packages "${BUILD_PACKAGES[@]}" "${CHECK_PACKAGES[@]}" "${WINDOW_TEST_PACKAGES[@]}" "${INSTALL_TEST_PACKAGES[@]}"

status=0
# Every include runs downward through the layers of the code, and nothing above the platform
# calls the system (the README's Development section); ctest checks the layers' archives too.
python3 scripts/check_layers.py || status=1
build -DZV_WERROR="$werror"
as_user ctest --test-dir build --output-on-failure -j"$(nproc)" || status=1
as_user xvfb-run -a -s "-screen 0 1600x1200x24" tests/window/window_test.sh build/zorvandeliskas || status=1
# Installing the package touches the system: only in CI or when asked.
if [[ "${CI:-}" == true || "${ZV_INSTALL_TEST:-}" == 1 ]]; then
  as_root xvfb-run -a -s "-screen 0 1600x1200x24" tests/install/install_test.sh build || status=1
fi
# The page in headless Chromium, the sanitizer run and the soak take longer: in CI or when asked.
if [[ "${CI:-}" == true || "${ZV_WEB_TEST:-}" == 1 ]]; then
  as_user bash tests/web/run.sh || status=1
fi
# The jsPsych plugin under jsPsych 8.3.0 and 7.3.4 in jsdom, and its visual simulation in Chromium
# (the simulation's module and the page come from the page's build, which the browser test makes).
if [[ "${CI:-}" == true || "${ZV_WEB_TEST:-}" == 1 || "${ZV_PLUGIN_TEST:-}" == 1 ]]; then
  as_user bash jspsych/plugin/test/run.sh || status=1
fi
# A player killed 200 times at random moments: nothing torn, cut or lost (tests/faults/).
if [[ "${CI:-}" == true || "${ZV_KILL_TEST:-}" == 1 ]]; then
  { cmake --build build --target crash_player -j8 >/dev/null &&
      as_user python3 tests/faults/kill_test.py build --kills 200; } || status=1
fi
if [[ "${CI:-}" == true || "${ZV_EXTRA_CHECKS:-}" == 1 ]]; then
  bash scripts/extra_checks.sh || status=1
fi
if ((status == 0)); then echo "All tests passed."; else echo "Some tests failed." >&2; fi
exit $status
