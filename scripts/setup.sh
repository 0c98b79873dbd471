# Shared by play.sh and test.sh: installing what is missing on Debian, and building.
# Sourced, not run.

BUILD_PACKAGES=(cmake g++ libsdl2-dev zlib1g-dev libpng-dev console-data libgtest-dev pkg-config nlohmann-json3-dev libxxhash-dev libzip-dev)
# python3-pandas runs the README's pandas examples on the files of a headless run; R with readr
# runs the R reader (analysis/zorvandeliskas.R), jsonlite the README's R example for jsPsych data.
CHECK_PACKAGES=(python3 python3-pandas r-base-core r-cran-readr r-cran-jsonlite)
WINDOW_TEST_PACKAGES=(xvfb xauth xdotool imagemagick)
INSTALL_TEST_PACKAGES=(dpkg-dev file desktop-file-utils appstream lintian)

# Runs a command as root: directly when we are root, else through sudo.
as_root() {
  if [[ $EUID -eq 0 ]]; then
    "$@"
  elif command -v sudo >/dev/null; then
    sudo "$@"
  else
    echo "$0: need root to install packages (run it with sudo)" >&2
    return 1
  fi
}

# Runs a command as the person who called sudo, so that the build and the game's files are theirs
# and the game reaches their display and sound; as ourselves otherwise.
as_user() {
  if [[ $EUID -eq 0 && -n "${SUDO_USER:-}" && "$SUDO_USER" != root ]]; then
    local runtime="/run/user/$(id -u "$SUDO_USER")"
    local env=()
    [[ -n "${DISPLAY:-}" ]] && env+=("DISPLAY=$DISPLAY")
    [[ -n "${XAUTHORITY:-}" ]] && env+=("XAUTHORITY=$XAUTHORITY")
    [[ -d "$runtime" ]] && env+=("XDG_RUNTIME_DIR=$runtime")
    sudo -H -u "$SUDO_USER" env "${env[@]}" "$@"
  else
    "$@"
  fi
}

# Installs the packages that dpkg does not know as installed; updates the lists only then.
ensure_packages() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  ((${#missing[@]} == 0)) && return 0
  echo "Installing: ${missing[*]}"
  as_root env DEBIAN_FRONTEND=noninteractive apt-get update
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
}

# Extra arguments go to the configure step (-DZV_WERROR=ON, say).
build() {
  as_user cmake -S . -B build "$@"
  as_user cmake --build build -j"$(nproc)"
}

# Plays the game built in BUILD_DIR with the rest of the arguments, from the current directory. The
# pictures just built go into the per-user game directory, replacing older copies there, and
# nothing else in it is touched; with --dir the game uses that directory as it is.
play_game() {
  local build_dir="$1"
  shift
  as_user env ZV_PICTURES_FROM="$build_dir/game" "$build_dir/zorvandeliskas" "$@"
}
