#!/usr/bin/env bash
# Drives the real window program inside a virtual X display (run under xvfb-run; there is no
# window manager, so windows are addressed by id and never activated).
#   xvfb-run -a -s "-screen 0 1600x1200x24" tests/window/window_test.sh [path/to/zorvandeliskas]
# Each check is a function named check_*; they run in the order written. To add one, write a
# function that uses start_game / wait_for_window / wait_for_first_frame / send_key / press /
# click / wait_still / wait_for_exit and calls pass or fail, and add its name to the list at the
# bottom. Nothing waits a fixed time: each wait ends when the game shows what it waits for.
set -uo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
GAME="${1:-${ZV_GAME:-$root/build/zorvandeliskas}}"
DATA="$(dirname "$GAME")/game"
PICTURES=(Bixm1.dat Bixm2.dat Bixm3.dat Bixm4.dat Bixklau.dat BIXekm.dat Bixku.dat)
WINDOW_TIMEOUT=${ZV_WINDOW_TIMEOUT:-20}  # seconds to wait for a window to appear
EXIT_TIMEOUT=${ZV_EXIT_TIMEOUT:-20}      # seconds to wait for the program to end
export ZV_SOFTWARE_RENDER=1
# For sanitizer builds: libdbus, which SDL loads, keeps one allocation to the end.
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/tests/window/lsan.supp}"

WORK="$(mktemp -d)"
SHOTS="${ZV_WINDOW_SHOTS:-}"  # a folder to keep the screenshots in, for looking at them
GAME_PID=""
GAME_STATUS=""
GAME_ERR=""
GAME_DIR=""
WINDOW=""
SCALE=1
RUNS=0
FAILURES=0

cleanup() {
  stop_game
  rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

pass() { echo "ok    $CHECK${1:+: $1}"; }
fail() {
  echo "FAIL  $CHECK: $1"
  FAILURES=$((FAILURES + 1))
  if [[ -n "$GAME_ERR" && -s "$GAME_ERR" ]]; then sed 's/^/      stderr: /' "$GAME_ERR"; fi
}

# Starts the game on a fresh copy of the picture files with --seed 1 and the given options.
# A fresh game directory holding the picture files and nothing a player may have left beside them.
copy_pictures() {
  mkdir -p "$1"
  local p
  for p in "${PICTURES[@]}"; do cp "$DATA/$p" "$1/$p"; done
}

# Sets GAME_PID, GAME_DIR (the copy, to inspect afterwards) and GAME_ERR (its stderr).
# Environment for the game can be given as NAME=value words before a lone "--".
start_game() {
  local env=()
  if [[ " $* " == *" -- "* ]]; then
    while [[ "$1" != "--" ]]; do env+=("$1"); shift; done
    shift
  fi
  RUNS=$((RUNS + 1))
  GAME_DIR="$WORK/game$RUNS"
  GAME_ERR="$WORK/stderr$RUNS"
  [[ -d "$GAME_DIR" ]] || copy_pictures "$GAME_DIR"
  SCALE=1
  local prev=""
  for a in "$@"; do
    [[ "$prev" == "--scale" ]] && SCALE=$a
    [[ "$a" == --scale=* ]] && SCALE=${a#--scale=}
    prev=$a
  done
  env "${env[@]}" "$GAME" --dir "$GAME_DIR" --seed 1 "$@" 2>"$GAME_ERR" &
  GAME_PID=$!
  GAME_STATUS=""
  WINDOW=""
}

# The copy of the picture files the next start_game will use (to remove or change a file first).
next_game_dir() {
  local dir="$WORK/game$((RUNS + 1))"
  [[ -d "$dir" ]] || copy_pictures "$dir"
  echo "$dir"
}

# Waits until the game's window exists; sets WINDOW. Returns 1 on timeout or if the game ended.
wait_for_window() {
  local deadline=$((SECONDS + WINDOW_TIMEOUT))
  while ((SECONDS < deadline)); do
    WINDOW=$(xdotool search --name '^Zorvandeliskas$' 2>/dev/null | head -1)
    [[ -n "$WINDOW" ]] && return 0
    kill -0 "$GAME_PID" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# Waits for the game to end; sets GAME_STATUS (its exit status, or "timeout" after killing it).
wait_for_exit() {
  local deadline=$((SECONDS + ${1:-$EXIT_TIMEOUT}))
  while kill -0 "$GAME_PID" 2>/dev/null; do
    if ((SECONDS >= deadline)); then
      kill -KILL "$GAME_PID" 2>/dev/null
      wait "$GAME_PID" 2>/dev/null
      GAME_STATUS=timeout
      GAME_PID=""
      return 1
    fi
    sleep 0.1
  done
  wait "$GAME_PID"
  GAME_STATUS=$?
  GAME_PID=""
}

stop_game() {
  [[ -n "$GAME_PID" ]] || return 0
  kill -TERM "$GAME_PID" 2>/dev/null
  wait_for_exit 5 || true
}

window_size() { xdotool getwindowgeometry --shell "$WINDOW" | awk -F= '/^(WIDTH|HEIGHT)=/ { v[$1] = $2 } END { print v["WIDTH"] "x" v["HEIGHT"] }'; }

# --- what the game shows ------------------------------------------------------------------------
# The game writes its session record (irasas-*.zvr in its directory) as it plays: a line
# "<pumps> <ms> f <checksum>" for every frame it shows, "k" for every key, "m" for every pointer
# move and "b" for every button change it takes. The checks wait on those lines, each with a
# timeout, rather than for fixed times.
WAIT_TIMEOUT=${ZV_WAIT_TIMEOUT:-20}  # seconds to wait for the game to show what a check expects

# How many lines of kind $1 the running game's record holds (0 before it has one).
record_lines() {
  local record
  record=$(ls "$GAME_DIR"/irasas-*.zvr 2>/dev/null | head -1)
  [[ -n "$record" ]] || { echo 0; return; }
  grep -c "^[0-9]* [0-9]* $1\( \|\$\)" "$record"
}
# Microseconds of the wall clock.
now_us() { echo "${EPOCHREALTIME/./}"; }

# Waits until the record holds at least $2 lines of kind $1; 1 on timeout or when the game ended.
wait_lines() {
  local deadline=$((SECONDS + ${3:-$WAIT_TIMEOUT}))
  while (($(record_lines "$1") < $2)); do
    kill -0 "$GAME_PID" 2>/dev/null || return 1
    ((SECONDS < deadline)) || return 1
    sleep 0.02
  done
}
# Waits until the game has shown its first frame: its window is drawn and it reads input.
wait_for_first_frame() { wait_lines f 1 "$WINDOW_TIMEOUT"; }

# Waits until the game has shown no new frame for $1 seconds (default 0.5): what it was drawing
# is drawn and it waits for input. A board's running clock draws once a second, so a board
# waiting for a press is still between its seconds. 1 on timeout or when the game ended.
wait_still() {
  local quiet_us=$(( $(printf '%.0f' "$(echo "${1:-0.5} * 1000000" | bc)") )) deadline=$((SECONDS + ${2:-$WAIT_TIMEOUT}))
  local last count since
  last=$(record_lines f)
  since=$(now_us)
  while :; do
    sleep 0.02
    kill -0 "$GAME_PID" 2>/dev/null || return 1
    count=$(record_lines f)
    if [[ "$count" != "$last" ]]; then
      last=$count
      since=$(now_us)
    elif (($(now_us) - since >= quiet_us)); then
      return 0
    fi
    ((SECONDS < deadline)) || return 1
  done
}

# Keys by xdotool name ("ctrl+x", "Escape", "space", "n"). The window may close during a key,
# so a complaint from xdotool then is expected. Returns once the game has taken the key (or ended).
send_key() {
  local keys
  keys=$(record_lines k)
  xdotool key --window "$WINDOW" "$@" 2>/dev/null || true
  wait_lines k $((keys + $#)) || true
}
# A key, then what it draws: the game still again ($1 the key, $2 how long still, default 0.5 s).
press() { send_key "$1" && wait_still "${2:-0.5}"; }

# Pointer and clicks in SCREEN pixels (640x480); the window is SCALE times larger. Each returns
# once the game has taken the move and the button's press and release.
# Where the X pointer is on the X screen, and where the window's pixel ($1, $2) is on it.
pointer_on_screen() { xdotool getmouselocation --shell | awk -F= '/^[XY]=/ { printf "%s ", $2 }'; }
window_pixel_on_screen() {
  xdotool getwindowgeometry --shell "$WINDOW" |
    awk -F= -v x="$1" -v y="$2" '/^X=/ { wx = $2 } /^Y=/ { wy = $2 } END { printf "%d %d ", wx + x, wy + y }'
}
move_to() {
  local x=$(($1 * SCALE)) y=$(($2 * SCALE)) moves
  moves=$(record_lines m)
  # A move to where the pointer already is makes no event to wait for.
  [[ "$(pointer_on_screen)" != "$(window_pixel_on_screen "$x" "$y")" ]] || return 0
  xdotool mousemove --window "$WINDOW" "$x" "$y"
  wait_lines m $((moves + 1)) 5 || true
}
click() {
  move_to "$1" "$2" || return 1
  local buttons
  buttons=$(record_lines b)
  xdotool click --window "$WINDOW" 1
  wait_lines b $((buttons + 2)) || true
}

# A picture of the window as the X server shows it.
screenshot() {
  local file="$WORK/$1.png"
  import -window "$WINDOW" "$file" || return 1
  [[ -z "$SHOTS" ]] || { mkdir -p "$SHOTS" && cp "$file" "$SHOTS/"; }
  echo "$file"
}
# "r,g,b" of one pixel of a screenshot, in window pixels; "outside" beyond its edges (import
# leaves out whatever part of the window lies off the X screen).
pixel_at() {
  local size
  read -ra size <<<"$(identify -format '%w %h' "$1")"
  if (($2 < 0 || $3 < 0 || $2 >= size[0] || $3 >= size[1])); then echo outside; return; fi
  convert "$1" -crop "1x1+$2+$3" -depth 8 -format '%[fx:int(255*r)],%[fx:int(255*g)],%[fx:int(255*b)]' info:
}

# How many pixels of a window rectangle ("WxH+X+Y") differ between two screenshots.
differing_pixels() {
  convert "$1" -crop "$3" +repage "$WORK/crop-a.png" && convert "$2" -crop "$3" +repage "$WORK/crop-b.png" &&
    compare -metric AE "$WORK/crop-a.png" "$WORK/crop-b.png" null: 2>&1 || true
}

# --- checks ------------------------------------------------------------------------------------

check_window_size_and_ctrl_x() {
  start_game --scale 2
  wait_for_window || { fail "no window appeared"; return; }
  local size
  size=$(window_size)
  [[ "$size" == 1280x960 ]] || { fail "window is $size, expected 1280x960"; return; }
  send_key ctrl+x
  wait_for_exit || { fail "did not end after ctrl+x"; return; }
  [[ "$GAME_STATUS" == 0 ]] || { fail "exit status $GAME_STATUS after ctrl+x"; return; }
  pass "1280x960, ctrl+x ends with status 0"
}

check_sigterm_ends_cleanly() {
  start_game --scale 1
  wait_for_window || { fail "no window appeared"; return; }
  kill -TERM "$GAME_PID"
  wait_for_exit || { fail "did not end after SIGTERM"; return; }
  [[ "$GAME_STATUS" == 0 ]] || { fail "exit status $GAME_STATUS after SIGTERM"; return; }
  pass
}

# A background job of a script ignores SIGINT unless it is given back its default.
check_sigint_ends_cleanly() {
  start_game --default-signal=INT -- --scale 1
  wait_for_window || { fail "no window appeared"; return; }
  kill -INT "$GAME_PID"
  wait_for_exit || { fail "did not end after SIGINT"; return; }
  [[ "$GAME_STATUS" == 0 ]] || { fail "exit status $GAME_STATUS after SIGINT"; return; }
  pass
}

# Without a sound device the game plays on silently.
check_no_audio_device_plays_silently() {
  start_game SDL_AUDIODRIVER=none-such -- --scale 1
  wait_for_window && wait_for_first_frame || { fail "no window appeared"; return; }
  press space || { fail "the start screen did not come"; return; }
  send_key ctrl+x
  wait_for_exit || { fail "did not end after ctrl+x"; return; }
  [[ "$GAME_STATUS" == 0 ]] || { fail "exit status $GAME_STATUS without a sound device"; return; }
  [[ ! -s "$GAME_ERR" ]] || { fail "it complained: $(head -n 1 "$GAME_ERR")"; return; }
  pass
}

# The sound device's thread runs only while tones sound: the help's tones open it, and once they
# have played it closes; shown again, the help opens it again.
audio_threads() { grep -l '^SDLAudio' /proc/"$GAME_PID"/task/*/comm 2>/dev/null | wc -l; }
# Polls until a sound thread has run and none is left, for at most $1 tenths of a second; prints
# 1 if a sound thread ran meanwhile (else 0), then the number of sound threads left at the end.
watch_audio_threads() {
  local seen=0 i n
  for ((i = 0; i < $1; i++)); do
    n=$(audio_threads)
    ((n > 0)) && seen=1
    ((seen && n == 0)) && break
    sleep 0.05
  done
  echo "$seen $(audio_threads)"
}
check_sound_device_closes_while_quiet() {
  start_game SDL_AUDIODRIVER=dummy -- --scale 1
  wait_for_window && wait_for_first_frame || { fail "no window appeared"; return; }
  press space || { fail "the start screen did not come"; return; }  # the title ends
  (($(audio_threads) == 0)) || { fail "a sound thread runs on the silent start screen"; return; }
  local pass_no seen left
  for pass_no in first second; do
    press t
    send_key question  # the help's three tones
    read -r seen left < <(watch_audio_threads 100)
    [[ "$seen" == 1 ]] || { fail "the help's tones opened no sound device the $pass_no time"; return; }
    [[ "$left" == 0 ]] || { fail "$left sound threads still run after the help's tones the $pass_no time"; return; }
    press x  # back to the start screen
  done
  send_key ctrl+x
  wait_for_exit || { fail "did not end after ctrl+x"; return; }
  [[ "$GAME_STATUS" == 0 ]] || { fail "exit status $GAME_STATUS"; return; }
  pass
}

check_scale_that_does_not_fit_is_reduced() {
  local screen
  screen=$(xdotool getdisplaygeometry)
  start_game --scale 3
  wait_for_window || { fail "no window appeared"; return; }
  local size
  size=$(window_size)
  stop_game
  if [[ "$screen" == "1600 1200" ]]; then
    [[ "$size" == 1280x960 ]] || { fail "on 1600x1200 --scale 3 gave $size"; return; }
    grep -q -- "--scale 3 does not fit" "$GAME_ERR" || { fail "no note that --scale 3 does not fit"; return; }
  fi
  start_game --scale=1
  wait_for_window || { fail "no window appeared at --scale=1"; return; }
  local small
  small=$(window_size)
  stop_game
  [[ "$small" == 640x480 ]] || { fail "--scale=1 gave $small"; return; }
  pass "--scale 3 on $screen: $size; --scale=1: $small"
}

check_pointer_follows_the_mouse_at_scale() {
  start_game --scale 2
  wait_for_window && wait_for_first_frame || { fail "no window appeared"; return; }
  press space || { fail "the start screen did not come"; return; }  # it shows the pointer
  move_to 300 200
  wait_still 0.2
  local before shot after tip body
  before=$(screenshot pointer-away) || { fail "no screenshot"; return; }
  move_to 100 150
  wait_still 0.2
  shot=$(screenshot pointer) || { fail "no screenshot"; return; }
  move_to 300 200
  wait_still 0.2
  after=$(screenshot pointer-back) || { fail "no screenshot"; return; }
  stop_game
  # The arrow's tip is black at screen (100, 150); one pixel right and two down it is white.
  tip=$(pixel_at "$shot" 200 300)
  body=$(pixel_at "$shot" 202 304)
  [[ "$tip" == 0,0,0 && "$body" == 255,255,255 ]] ||
    { fail "pointer not at window (200, 300): tip $tip, body $body"; return; }
  # Gone again, the arrow leaves the place as it was, and shows at its new place as before.
  local trail back
  trail=$(differing_pixels "$before" "$after" 24x34+200+300)
  back=$(differing_pixels "$before" "$after" 24x34+600+400)
  [[ "$trail" == 0 && "$back" == 0 ]] ||
    { fail "after the pointer left, $trail window pixels differ where it was, $back where it came back"; return; }
  pass
}

check_resized_window_letterboxes_and_maps_the_pointer() {
  start_game --scale 1
  wait_for_window && wait_for_first_frame || { fail "no window appeared"; return; }
  press space || { fail "the start screen did not come"; return; }
  # 1600x1000 shows the screen 1333x1000 from x = 133 (1000 / 480 window pixels a screen pixel).
  local frames i
  frames=$(record_lines f)
  xdotool windowmove "$WINDOW" 0 0 windowsize "$WINDOW" 1600 1000
  for ((i = 0; i < 100; i++)); do [[ "$(window_size)" == 1600x1000 ]] && break; sleep 0.05; done
  wait_lines f $((frames + 1)) 5  # the screen drawn again at the new size
  move_to 342 313  # screen (100, 150)
  wait_still 0.2
  local shot size
  size=$(window_size)
  shot=$(screenshot letterbox) || { fail "no screenshot"; return; }
  stop_game
  [[ "$size" == 1600x1000 ]] || { fail "the window did not take 1600x1000 ($size)"; return; }
  local left right tip body
  left=$(pixel_at "$shot" 60 500)
  right=$(pixel_at "$shot" 1540 500)
  tip=$(pixel_at "$shot" 342 313)   # screen (100, 150) covers window x 341.3-343.4, y 312.5-314.6
  body=$(pixel_at "$shot" 344 317)  # screen (101, 152): white inside the arrow
  [[ "$left" == 0,0,0 && "$right" == 0,0,0 ]] || { fail "bars are $left and $right, not black"; return; }
  [[ "$tip" == 0,0,0 && "$body" == 255,255,255 ]] || { fail "pointer not at screen (100, 150): tip $tip, body $body"; return; }
  pass
}

check_missing_picture_beeps_and_n_ends() {
  local dir
  dir=$(next_game_dir)
  rm -f "$dir/Bixm1.dat"
  local audio="$WORK/audio.raw"
  start_game SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$audio" -- --scale 1
  wait_for_window && wait_for_first_frame || { fail "no window appeared"; return; }
  press space  # the title ends; the start screen misses its first picture and asks
  send_key n
  wait_for_exit || { fail "did not end after n"; return; }
  [[ "$GAME_STATUS" == 0 ]] || { fail "exit status $GAME_STATUS after n"; return; }
  [[ -f "$dir/Bixm1.dat" && ! -s "$dir/Bixm1.dat" ]] || { fail "the missing picture was not created empty"; return; }
  # 4000 Hz asked: the PC timer makes 1193182 / 298 = 4004 Hz; one tick (1/18.2 s) of it is
  # about 220 waves, 440 sign changes in the 16-bit mono samples.
  local changes
  changes=$(od -An -v -td2 -w2 "$audio" | awk '
    $1 != 0 { s = ($1 > 0) ? 1 : -1; if (last && s != last) n++; last = s }
    END { print n + 0 }')
  ((changes > 380 && changes < 500)) || { fail "$changes sign changes in the sound, expected about 440"; return; }
  pass "$changes sign changes (one tick of 4004 Hz)"
}

# The help's second page sounds 1000, 2000 and 3000 Hz for half a tick each (1211 samples at
# 44100 a second): one unbroken stretch of sound, whenever the game thread notices each end.
check_help_tones_follow_each_other() {
  local audio="$WORK/help.raw"
  start_game SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$audio" -- --scale 1
  wait_for_window && wait_for_first_frame || { fail "no window appeared"; return; }
  press space     # the title ends
  press t         # the help
  press question  # its second page, and its tones
  send_key ctrl+x
  wait_for_exit || { fail "did not end after ctrl+x"; return; }
  local stretches
  stretches=$(od -An -v -td2 -w2 "$audio" | awk '
    { on = ($1 != 0) }
    on && !was { n++; len[n] = 0 }
    on { len[n]++ }
    { was = on }
    END { out = n + 0; for (i = 1; i <= n; i++) out = out " " len[i]; print out }')
  local count length
  read -r count length _ <<<"$stretches"
  [[ "$count" == 1 ]] || { fail "the sound came in $count stretches (count and lengths: $stretches), not one"; return; }
  ((length >= 3631 && length <= 3636)) || { fail "the three tones lasted $length samples, not 3633"; return; }
  pass "one stretch of $length samples"
}

check_no_display_gives_one_line() {
  local err="$WORK/nodisplay.err" status
  env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$GAME" --dir "$(next_game_dir)" 2>"$err"
  status=$?
  GAME_ERR="$err"
  ((status != 0)) || { fail "status 0 without a display"; return; }
  [[ $(wc -l <"$err") == 1 ]] || { fail "expected one line on stderr"; return; }
  grep -q '^zorvandeliskas: cannot open a window: ' "$err" || { fail "unexpected message"; return; }
  pass "status $status: $(cat "$err")"
}

check_wrong_option_gives_status_2() {
  local err="$WORK/wrong.err" status
  "$GAME" --scale 99 2>"$err" >/dev/null
  status=$?
  GAME_ERR="$err"
  [[ $status == 2 ]] || { fail "status $status for --scale 99"; return; }
  grep -q "^zorvandeliskas: option --scale" "$err" || { fail "no message naming --scale"; return; }
  pass
}

# How many pixels of a colour ("r,g,b") a rectangle of a screenshot holds (window pixels).
count_colour() {
  convert "$1" -crop "$4x$5+$2+$3" +repage -depth 8 -format '%c' histogram:info: |
    awk -v want="($6)" '{ gsub(/ /, "", $2); if ($2 == want) n += $1 } END { print n + 0 }'
}

# The first board of --seed 1 played for real: the start screen's options page, a click on the
# level 1 row, clicks on the numbers 1 to 3 where the headless layout puts them, the count at the
# top right, the game menu by "M", and the quit through its confirmation.
check_plays_the_first_numbers_and_quits() {
  local layout="$WORK/layout.txt"
  "$(dirname "$GAME")/board_layout" 1 0 >"$layout" || { fail "board_layout did not run"; return; }
  start_game --scale 2
  wait_for_window && wait_for_first_frame || { fail "no window appeared"; return; }
  press space  # the title's stars end
  press n      # the options page
  click 303 98 # the level 1 row (254, 86)-(353, 110)
  wait_still   # the grey fades in and the buttons appear
  local n x1 y1 x2 y2 shot one=""
  for n in 1 2 3; do
    read -r _ x1 y1 x2 y2 < <(awk -v n="$n" '$1 == n' "$layout")
    click $(((x1 + x2) / 2)) $(((y1 + y2) / 2))
    wait_still 0.2
    if ((n == 1)); then
      shot=$(screenshot count1) || { fail "no screenshot"; return; }
      one=$(count_colour "$shot" 1216 0 16 32 255,255,255)
    fi
  done
  move_to 620 470
  wait_still 0.2
  shot=$(screenshot count) || { fail "no screenshot"; return; }
  # " 3 " from text column 76: the digit's cell (x 608-615, y 0-15) shows white on black, the
  # blanks beside it only black, and the digit is not the "1" shown after the first find.
  local white before after
  white=$(count_colour "$shot" 1216 0 16 32 255,255,255)
  before=$(count_colour "$shot" 1200 0 16 32 255,255,255)
  after=$(count_colour "$shot" 1232 0 16 32 255,255,255)
  ((one > 20 && white > 20 && white != one && before == 0 && after == 0)) ||
    { fail "the count cell shows $white white pixels ($one after the first find; blanks $before, $after)"; return; }
  press m
  shot=$(screenshot menu) || { fail "no screenshot"; return; }
  local blue
  blue=$(count_colour "$shot" 100 100 208 334 0,0,170)  # the game menu's blue panel at (50, 50)
  ((blue > 5000)) || { fail "no game menu after M ($blue blue pixels)"; return; }
  press Escape    # closes the menu
  press Escape 2  # the quit question, declined after 2 s
  press n
  press Escape 1  # the quit question again, answered yes
  send_key t
  wait_for_exit || { fail "did not end after the quit was confirmed"; return; }
  [[ "$GAME_STATUS" == 0 ]] || { fail "exit status $GAME_STATUS after the quit"; return; }
  # Each Esc press is timed when pressed (its ms as its game clock reading, within two ticks),
  # and told before the question it opened, even the one whose question ended the program.
  local escapes
  escapes=$(paste -d' ' <(csv_field "$GAME_DIR/paspaudimai.csv" event) <(csv_field "$GAME_DIR/paspaudimai.csv" ms) \
    <(csv_field "$GAME_DIR/paspaudimai.csv" key) <(csv_field "$GAME_DIR/paspaudimai.csv" clock_s) |
    awk '$1 == "press" && $3 == "Escape" { ms = $2; off = $2 - 1000 * $4; next }
         ms != "" { print (($1 == "quit-dialog" && $2 >= ms && off < 200 && off > -200) ? "ok" : "wrong:" $0 "/" ms "/" off); ms = "" }
         END { if (ms != "") print "last" }' | tr '\n' ' ')
  [[ "$escapes" == "ok ok " ]] || { fail "the Esc presses and their questions in the press log: $escapes"; return; }
  pass "found 1-3 at their places ($white white pixels in the count), menu, each Esc's row before its question, quit with status 0"
}

# A field of a CSV row of ours (no quoted commas in these), by the header's column name.
csv_field() { awk -F, -v col="$2" '{ sub(/\r$/, "") } NR == 1 { for (i = 1; i <= NF; i++) if ($i == col) c = i; next } { print $c }' "$1"; }

# A press by the mouse and one by a key both reach the press log with their device; the board
# ended by SIGTERM still gets its row, with the window's context, before the program ends.
check_press_log_names_mouse_and_key() {
  local layout="$WORK/layout.txt"
  "$(dirname "$GAME")/board_layout" 1 0 >"$layout" || { fail "board_layout did not run"; return; }
  start_game --scale 2 --participant W-1
  wait_for_window && wait_for_first_frame || { fail "no window appeared"; return; }
  press space
  press n
  click 303 98
  wait_still
  local x1 y1 x2 y2
  read -r _ x1 y1 x2 y2 < <(awk '$1 == 1' "$layout")
  click $(((x1 + x2) / 2)) $(((y1 + y2) / 2))
  wait_still 0.2
  read -r _ x1 y1 x2 y2 < <(awk '$1 == 2' "$layout")
  move_to $(((x1 + x2) / 2)) $(((y1 + y2) / 2))
  press a 0.2
  kill -TERM "$GAME_PID"
  wait_for_exit 5 || { fail "did not end within 5 s of SIGTERM"; return; }
  [[ "$GAME_STATUS" == 0 ]] || { fail "exit status $GAME_STATUS after SIGTERM"; return; }
  local presses="$GAME_DIR/paspaudimai.csv" boards="$GAME_DIR/rezultatai.csv"
  [[ -f "$presses" && -f "$boards" ]] || { fail "no press log or history in the game directory"; return; }
  local log
  log=$(paste -d' ' <(csv_field "$presses" sought) <(csv_field "$presses" result) <(csv_field "$presses" device) \
    <(csv_field "$presses" key) | tr '\n' ';')
  [[ "$log" == "1 found mouse ;2 found key a;" ]] || { fail "the press log holds: $log"; return; }
  local row
  row="$(csv_field "$boards" outcome) $(csv_field "$boards" found) $(csv_field "$boards" participant) $(csv_field "$boards" backend) $(csv_field "$boards" display)"
  [[ "$row" == "closed 2 W-1 window scale 2" ]] || { fail "the board's row: $row"; return; }
  local pooled
  pooled=$("$GAME" --results "$GAME_DIR" "$GAME_DIR" --format csv | wc -l)
  [[ "$pooled" == 3 ]] || { fail "--results of the directory twice gave $pooled lines, not a header and 2 rows"; return; }
  pass "press log: $log board: $row"
}

# A two-board protocol: its block text, its boards on their own seeds, levels and layouts, the
# final words, the program's end, and the rows that say where each board stands in it. A bad
# protocol opens no window; --check-protocol prints the plan.
check_two_board_protocol() {
  local protocol="$WORK/okno.json"
  printf '%s\n' '{"study": "okno", "intro": false, "final_text": "Aciu!", "blocks": [' \
    '  {"label": "A", "layout": "split", "seed": 1, "text": "Pradzia"},' \
    '  {"label": "B", "level": 3, "seeds": [2]}]}' >"$protocol"
  local plan
  plan=$("$GAME" --check-protocol "$protocol") || { fail "--check-protocol refused it"; return; }
  [[ "$plan" == *"    2      2  B                         3  spiral  2 "* ]] || { fail "the plan: $plan"; return; }
  printf '%s' '{"study": "okno", "blocks": [{"label": "A", "layout": "grid"}]}' >"$WORK/bad.json"
  local said status
  said=$("$GAME" --protocol "$WORK/bad.json" 2>&1)
  status=$?
  [[ $status == 2 && "$said" == "zorvandeliskas: $WORK/bad.json: /blocks/0/layout: wants \"spiral\" or \"split\", not \"grid\"" ]] ||
    { fail "a bad protocol gave status $status: $said"; return; }
  local first second
  first="$WORK/layout-1.txt" second="$WORK/layout-2.txt"
  "$(dirname "$GAME")/board_layout" 1 0 >"$first" && "$(dirname "$GAME")/board_layout" 2 1 >"$second" ||
    { fail "board_layout did not run"; return; }
  start_game --scale 2 --protocol "$protocol" --participant W-2
  wait_for_window && wait_for_first_frame || { fail "no window appeared"; return; }
  press space  # the block's text
  local layout x1 y1 x2 y2
  for layout in "$first" "$second"; do
    read -r _ x1 y1 x2 y2 < <(awk '$1 == 1' "$layout")
    click $(((x1 + x2) / 2)) $(((y1 + y2) / 2))
    wait_still 0.2
    press k  # the next board, then the final words
  done
  send_key space  # the final words
  wait_for_exit || { fail "did not end after the final words"; return; }
  [[ "$GAME_STATUS" == 0 ]] || { fail "exit status $GAME_STATUS at the end of the protocol"; return; }
  local boards="$GAME_DIR/rezultatai.csv" rows
  [[ -f "$boards" ]] || { fail "no history in the game directory"; return; }
  rows=$(paste -d' ' <(csv_field "$boards" trial) <(csv_field "$boards" block_label) <(csv_field "$boards" level) \
    <(csv_field "$boards" layout) <(csv_field "$boards" seed) <(csv_field "$boards" outcome) \
    <(csv_field "$boards" found) <(csv_field "$boards" protocol) <(csv_field "$boards" participant) | tr '\n' ';')
  [[ "$rows" == "1 A 1 split 1 ended 1 okno W-2;2 B 3 spiral 2 ended 1 okno W-2;" ]] || { fail "the rows: $rows"; return; }
  [[ ! -e "$GAME_DIR/DORaz.dat" ]] || { fail "the start screen's settings were written"; return; }
  pass "rows: $rows"
}

# A protocol of two block orders in the window: W-2 plays the second by the code's rule, --order 1
# the first; an order the protocol lacks opens no window.
check_block_orders() {
  local protocol="$WORK/tvarka.json"
  printf '%s\n' '{"study": "tvarka", "intro": false, "final_text": "Aciu!", "orders": [[1, 2], [2, 1]],' \
    '  "blocks": [{"label": "A", "seed": 1}, {"label": "B", "level": 3, "seed": 2}]}' >"$protocol"
  local said status
  said=$("$GAME" --protocol "$protocol" --order 3 2>&1)
  status=$?
  [[ $status == 2 && "$said" == "zorvandeliskas: $protocol: /orders: has 2 block orders, 1 to 2, not order 3" ]] ||
    { fail "--order 3 gave status $status: $said"; return; }
  local given rows got=""
  for given in "" "--order 1"; do
    # shellcheck disable=SC2086 # the option and its value, or nothing
    start_game --scale 2 --protocol "$protocol" --participant W-2 $given
    wait_for_window && wait_for_first_frame || { fail "no window appeared"; return; }
    wait_still
    press k  # the first board, then the second
    wait_still
    press k
    send_key space  # the final words
    wait_for_exit || { fail "did not end after the final words"; return; }
    rows=$(paste -d' ' <(csv_field "$GAME_DIR/rezultatai.csv" order) <(csv_field "$GAME_DIR/rezultatai.csv" trial) \
      <(csv_field "$GAME_DIR/rezultatai.csv" block_label) <(csv_field "$GAME_DIR/rezultatai.csv" level) | tr '\n' ';')
    got+="${given:-by the code}: $rows "
  done
  [[ "$got" == "by the code: 2 1 B 3;2 2 A 1; --order 1: 1 1 A 1;1 2 B 3; " ]] || { fail "the rows: $got"; return; }
  pass "$got"
}

# --- session records -----------------------------------------------------------------------------

# The record of the last game run, and a replay of it with --check ("<status> <what it said>").
last_record() { ls "$GAME_DIR"/irasas-*.zvr 2>/dev/null | head -1; }
replay_check() { local said; said=$("$GAME" --replay "$1" --check --dir "$DATA" "${@:2}" 2>&1); echo "$? $said"; }
# ZV_KEEP_RECORDS=DIR keeps the records of these checks there as NAME.zvr (the test fixtures).
keep_record() { [[ -z "${ZV_KEEP_RECORDS:-}" ]] || cp "$1" "$ZV_KEEP_RECORDS/$2.zvr"; }

# White pixels in the cell of the count's last digit at the top right, at scale 2.
count_cell_white() {
  local shot
  shot=$(screenshot count-cell) || { echo -1; return; }
  count_colour "$shot" 1216 0 16 32 255,255,255
}

# A session played with real input events through every way a board ends in the window but idle
# (five minutes: the headless tests replay that one): a whole board and its two graphs, the key K,
# the menu's "Kita lygi", "Is naujo" with each of its three entries, the hint, the quit question.
# Its record replays with --check identical, three times with the same words.
check_full_session_replays_identically() {
  local layout="$WORK/layout.txt"
  "$(dirname "$GAME")/board_layout" 1 0 >"$layout" || { fail "board_layout did not run"; return; }
  start_game --scale 2 --participant W-3
  wait_for_window && wait_for_first_frame || { fail "no window appeared"; return; }
  press space
  press n
  press a 0.2     # the graphs after a whole board
  click 303 98    # level 1
  wait_still
  local n x1 y1 x2 y2 frames
  for n in $(seq 1 100); do
    read -r _ x1 y1 x2 y2 < <(awk -v n="$n" '$1 == n' "$layout")
    frames=$(record_lines f)
    click $(((x1 + x2) / 2)) $(((y1 + y2) / 2))
    wait_lines f $((frames + 1)) 2  # the find drawn
  done
  wait_still 1    # the board's end, then its first graph
  click 600 300   # the first graph, then the second
  wait_still
  press t         # on: level 2
  press k         # ended
  press m
  press k         # next-level
  local entry
  for entry in t r v; do  # same-level, from-level-one, start-screen
    press m
    press i
    press "$entry"
  done
  press p         # the start screen's "Pradeti"
  move_to 600 10  # on no button
  press m
  press p         # the hint screen arms a letter
  click 600 10
  wait_still
  # The letter is drawn at random: each is tried until the count shows the find it made (the
  # others press nothing where the pointer is). M would open the menu: a hint on M goes unused.
  local letter found="" before
  before=$(count_cell_white)
  for letter in a b c d e f g h i j l n o p q r s t u v w x y; do
    press "$letter" 0.2
    if [[ "$(count_cell_white)" != "$before" ]]; then found=$letter; break; fi
  done
  [[ -n "$found" ]] && press "$found" 0.2  # the hold ends on the letter again
  press Escape
  send_key t      # quit
  wait_for_exit || { fail "did not end after the quit"; return; }
  [[ "$GAME_STATUS" == 0 ]] || { fail "exit status $GAME_STATUS"; return; }
  local outcomes
  outcomes=$(csv_field "$GAME_DIR/rezultatai.csv" outcome | tr '\n' ' ')
  [[ "$outcomes" == "completed ended next-level same-level from-level-one start-screen quit " ]] ||
    { fail "the boards ended: $outcomes"; return; }
  [[ -n "$found" ]] || { fail "no letter fired the hint"; return; }
  local record first again
  record=$(last_record)
  [[ -n "$record" ]] || { fail "no session record in the game directory"; return; }
  first=$(replay_check "$record")
  [[ "$first" == "0 $record: identical, "*" frames" ]] || { fail "replayed: $first"; return; }
  for n in 2 3; do
    again=$(replay_check "$record")
    [[ "$again" == "$first" ]] || { fail "replay $n said: $again, the first: $first"; return; }
  done
  keep_record "$record" full-session
  pass "boards: $outcomes hint $found; $(wc -c <"$record") bytes; ${first#0 }"
}

# A study's boards in the window: one past its time limit and the notice that says so, one
# closed by a signal.
check_study_session_replays_identically() {
  local protocol="$WORK/laikas.json"
  printf '%s\n' '{"study": "laikas", "intro": false, "blocks": [' \
    '  {"label": "A", "seed": 3, "time_limit_s": 2, "text": "Pradzia"},' \
    '  {"label": "B", "level": 2, "seed": 4, "hint": false}]}' >"$protocol"
  start_game --scale 2 --protocol "$protocol" --participant W-4
  wait_for_window && wait_for_first_frame || { fail "no window appeared"; return; }
  send_key space  # the block's text
  # The board, past its limit: its row written, the notice shown until a key, then the next
  # block's board drawn.
  local i
  for ((i = 0; i < 200; i++)); do
    grep -q time-limit "$GAME_DIR/rezultatai.csv" 2>/dev/null && break
    sleep 0.05
  done
  wait_still
  press space  # the time limit's notice
  wait_still
  move_to 300 300
  wait_still 0.2
  kill -TERM "$GAME_PID"
  wait_for_exit || { fail "did not end after SIGTERM"; return; }
  local outcomes record said
  outcomes=$(csv_field "$GAME_DIR/rezultatai.csv" outcome | tr '\n' ' ')
  [[ "$outcomes" == "time-limit closed " ]] || { fail "the boards ended: $outcomes"; return; }
  record=$(last_record)
  said=$(replay_check "$record")
  [[ "$said" == "0 $record: identical, "*" frames" ]] || { fail "replayed: $said"; return; }
  keep_record "$record" study-session
  pass "boards: $outcomes ${said#0 }"
}

# A program killed in a board leaves a record that replays up to its last event.
check_killed_session_replays_to_its_last_event() {
  local layout="$WORK/layout.txt"
  "$(dirname "$GAME")/board_layout" 1 0 >"$layout" || { fail "board_layout did not run"; return; }
  start_game --scale 2
  wait_for_window && wait_for_first_frame || { fail "no window appeared"; return; }
  press space
  press n
  click 303 98
  wait_still
  local n x1 y1 x2 y2
  for n in 1 2 3 4 5; do
    read -r _ x1 y1 x2 y2 < <(awk -v n="$n" '$1 == n' "$layout")
    click $(((x1 + x2) / 2)) $(((y1 + y2) / 2))
    wait_still 0.2
  done
  kill -KILL "$GAME_PID"
  wait "$GAME_PID" 2>/dev/null
  GAME_PID=""
  local record said
  record=$(last_record)
  [[ -n "$record" ]] || { fail "no session record"; return; }
  said=$(replay_check "$record")
  [[ "$said" == "1 $record: differs: line "*"without its end"*"--partial"* ]] ||
    { fail "checked without --partial: $said"; return; }
  said=$(replay_check "$record" --partial)
  [[ "$said" == "0 $record: identical up to line "*", its last whole one, "*" frames (the record stops without its end)" ]] ||
    { fail "replayed: $said"; return; }
  local clicks
  clicks=$(grep -c ' b 1$' "$record")
  ((clicks >= 6)) || { fail "the record holds $clicks clicks, not the level's and five numbers'"; return; }
  keep_record "$record" killed-session
  pass "${said#0 }"
}

# A start that finds a dead game's journal while another program holds the directory locked waits
# for the lock before its window opens, so no window stands frozen while it waits: when the window
# appears, the lock was let go and the board is in the tables.
check_held_lock_waits_before_the_window() {
  local layout="$WORK/layout.txt"
  "$(dirname "$GAME")/board_layout" 1 0 >"$layout" || { fail "board_layout did not run"; return; }
  start_game --scale 2
  wait_for_window && wait_for_first_frame || { fail "no window appeared"; return; }
  press space
  press n
  click 303 98
  wait_still
  local n x1 y1 x2 y2
  for n in 1 2; do
    read -r _ x1 y1 x2 y2 < <(awk -v n="$n" '$1 == n' "$layout")
    click $(((x1 + x2) / 2)) $(((y1 + y2) / 2))
    wait_still 0.2
  done
  kill -KILL "$GAME_PID"
  wait "$GAME_PID" 2>/dev/null
  GAME_PID=""
  local dir
  dir=$(next_game_dir)
  cp "$GAME_DIR"/.zurnalas-* "$GAME_DIR"/*.csv "$dir"/ 2>/dev/null
  ls "$dir"/.zurnalas-* >/dev/null 2>&1 || { fail "the killed game left no journal"; return; }
  local released="$WORK/released$RUNS"
  flock "$dir" sh -c "sleep 2; touch '$released'" &
  local holder=$!
  sleep 0.2
  start_game --scale 2
  wait_for_window || { kill "$holder" 2>/dev/null; fail "no window appeared"; return; }
  local left let_go=0
  left=$(ls "$dir"/.zurnalas-* 2>/dev/null | wc -l)
  [[ -e "$released" ]] && let_go=1
  wait "$holder"
  ((let_go)) || { fail "the window appeared while the directory was still locked"; return; }
  ((left == 0)) || { fail "the window appeared with the dead game's journal still waiting"; return; }
  wait_for_first_frame || { fail "no first frame"; return; }
  local outcomes
  outcomes=$(csv_field "$dir/rezultatai.csv" outcome | tr '\n' ' ')
  [[ "$outcomes" == "interrupted " ]] || { fail "the tables hold the boards: $outcomes"; return; }
  pass "the window appeared after the lock was let go, the killed board recovered"
}

# Every session the checks above played (but those with a picture taken away) replays identically,
# and a record of another version is refused without a window.
check_every_record_replays_identically() {
  local record dir said count=0 p whole
  for record in "$WORK"/game*/irasas-*.zvr; do
    [[ -e "$record" ]] || continue
    dir=$(dirname "$record")
    whole=1
    for p in "${PICTURES[@]}"; do cmp -s "$dir/$p" "$DATA/$p" || whole=0; done
    ((whole)) || continue
    # A killed game's record has no end line: it checks up to its last whole line.
    if tail -n 1 "$record" | grep -Eq '^[0-9]+ [0-9]+ e( -?[0-9]+)?$' && [[ -z "$(tail -c 1 "$record")" ]]; then
      said=$(replay_check "$record")
      [[ "$said" == "0 $record: identical, "* ]] || { fail "replayed: $said"; return; }
    else
      said=$(replay_check "$record" --partial)
      [[ "$said" == "0 $record: identical up to line "* ]] || { fail "replayed with --partial: $said"; return; }
    fi
    count=$((count + 1))
  done
  ((count >= 10)) || { fail "only $count records replayed"; return; }
  sed 's/^version .*/version 0.0.0/' "$record" >"$WORK/old.zvr"
  said=$(replay_check "$WORK/old.zvr")
  [[ "$said" == "2 zorvandeliskas: $WORK/old.zvr: recorded by version 0.0.0 of the program; this is version "*", whose screens may differ: the record is not replayed" ]] ||
    { fail "an old record: $said"; return; }
  pass "$count records identical, an old one refused"
}

# --- run ---------------------------------------------------------------------------------------

[[ -x "$GAME" ]] || { echo "window test: $GAME is not built" >&2; exit 1; }
[[ -n "${DISPLAY:-}" ]] || { echo "window test: run it under xvfb-run" >&2; exit 1; }
for tool in xdotool import convert compare od; do
  command -v "$tool" >/dev/null || { echo "window test: $tool is missing" >&2; exit 1; }
done

CHECKS=(
  check_window_size_and_ctrl_x
  check_sigterm_ends_cleanly
  check_sigint_ends_cleanly
  check_no_audio_device_plays_silently
  check_sound_device_closes_while_quiet
  check_scale_that_does_not_fit_is_reduced
  check_pointer_follows_the_mouse_at_scale
  check_resized_window_letterboxes_and_maps_the_pointer
  check_missing_picture_beeps_and_n_ends
  check_help_tones_follow_each_other
  check_plays_the_first_numbers_and_quits
  check_press_log_names_mouse_and_key
  check_no_display_gives_one_line
  check_wrong_option_gives_status_2
  check_two_board_protocol
  check_block_orders
  check_full_session_replays_identically
  check_study_session_replays_identically
  check_killed_session_replays_to_its_last_event
  check_held_lock_waits_before_the_window
  check_every_record_replays_identically
)
# ZV_WINDOW_CHECKS="check_a check_b" runs only those.
if [[ -n "${ZV_WINDOW_CHECKS:-}" ]]; then read -ra CHECKS <<<"$ZV_WINDOW_CHECKS"; fi
for CHECK in "${CHECKS[@]}"; do
  GAME_ERR=""
  "$CHECK"
  stop_game
done
echo "window test: ${#CHECKS[@]} checks, $FAILURES failed"
((FAILURES == 0))
