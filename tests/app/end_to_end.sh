#!/usr/bin/env bash
# End-to-end test of the desktop program: the real `tarnwick` on a virtual
# X display, with a private home, data folder and current folder. It is
# driven with xdotool, and what it shows is read back from screenshots with
# tesseract, which also finds the buttons to click.
#
#  1. "--root=<tree> --scan": the scan runs, a query typed into the search
#     box finds a file, the screen shows the count, the hit and "Done", and
#     the hit's matched words in the accent colour; with the results sorted
#     by name, Down twice and Enter in the search box open the third hit
#     through the desktop's opener (a stand-in `xdg-open` first on PATH);
#     after a file is deleted and another renamed, "Start indexing" again
#     brings the index in line with the disk; a close request ends it with
#     the log lines of a normal run, and the index holds the tree.
#  2. A vault password is set through the dialog; SIGTERM while unlocked
#     leaves only the vault file in the data folder.
#  3. The unlock screen refuses a wrong password and opens with the right
#     one, entered with the Enter key; closing the window locks again.
#  4. "Forgot password? Reset index" leads to an empty index without a vault.
#
# Usage: end_to_end.sh <tarnwick> <x11_send_close> <artifact folder>
set -euo pipefail

# The screen is read back with OCR and keys reach the program between its
# frames, which a loaded machine can make miss a word or a key: a failed run
# is reported and run once more from the start, and the test fails when the
# second run fails too.
if [ -z "${TARNWICK_E2E_ATTEMPT:-}" ]; then
  TARNWICK_E2E_ATTEMPT=1 bash "$0" "$@" && exit 0
  echo "end_to_end.sh: the first run failed (its report is above); running it once more" >&2
  TARNWICK_E2E_ATTEMPT=2 exec bash "$0" "$@"
fi

tarnwick=$1
send_close=$2
artifacts=$3
mkdir -p "$artifacts"
rm -f "$artifacts/tarnwick-e2e-failure.png"

for tool in Xvfb xdotool import convert identify tesseract sqlite3; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (bash tools/setup.sh installs it)" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-e2e-XXXXXX")
xvfb_pid=
app_pid=
wid=

cleanup() {
  if [ -n "$app_pid" ]; then kill -KILL "$app_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  if [ -f "$work/shot.png" ]; then cp "$work/shot.png" "$artifacts/tarnwick-e2e-failure.png"; fi
  if [ -f "$work/cwd/tarnwick.log" ]; then { echo "--- tarnwick.log"; cat "$work/cwd/tarnwick.log"; } >&2; fi
  if [ -s "$work/app.err" ]; then { echo "--- standard error (last lines)"; tail -40 "$work/app.err"; } >&2; fi
  if [ -s "$work/ocr.txt" ]; then { echo "--- last screen text"; cat "$work/ocr.txt"; } >&2; fi
  exit 1
}

# wait_for <seconds> <what> <command...>: until the command succeeds.
wait_for() {
  local limit=$1 what=$2
  shift 2
  local end=$((SECONDS + limit))
  until "$@"; do
    [ "$SECONDS" -lt "$end" ] || fail "timed out after ${limit}s waiting for $what"
    sleep 0.3
  done
}

# --- the virtual display ---------------------------------------------------
Xvfb -displayfd 3 -screen 0 1400x900x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.err" &
xvfb_pid=$!
display_ready() { grep -q '^[0-9]' "$work/display" 2>/dev/null; }
wait_for 30 "Xvfb" display_ready
export DISPLAY=":$(head -n1 "$work/display")"
unset XDG_CURRENT_DESKTOP WAYLAND_DISPLAY

# --- the fixture tree and the private folders ------------------------------
tree="$work/tree"
mkdir -p "$work/home" "$work/data" "$work/cwd" "$tree/reports" "$tree/notes" "$tree/code"
echo "revenue grew in the northern region" >"$tree/reports/quarterly-report.txt"
echo "annual summary of the figures" >"$tree/reports/summary.md"
echo "buy milk and bread" >"$tree/notes/todo.txt"
echo "a zeppelin garden" >"$tree/notes/ideas.txt"
echo "int main(void) { return 0; }" >"$tree/code/main.c"
data="$work/data/Tarnwick"
db="$data/index.sqlite"
log="$work/cwd/tarnwick.log"

# The desktop's opener, stood in for: it writes down what it was given.
mkdir -p "$work/bin"
opened="$work/opened"
printf '#!/bin/sh\nprintf "%%s\\n" "$1" >>"%s"\n' "$opened" >"$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"
export PATH="$work/bin:$PATH"

# --- driving the program -----------------------------------------------------
visible_window() {
  wid=$(xdotool search --onlyvisible --name '^Tarnwick$' 2>/dev/null | head -n1)
  [ -n "$wid" ]
}

start_app() {
  : >"$log"
  # No leak check here: LeakSanitizer cannot trace the thread-local blocks
  # of the OpenGL driver, which is loaded at run time, and reports them
  # without a usable stack (exact stacks would deadlock inside the driver).
  # The program's own code is leak-checked by the unit tests.
  (cd "$work/cwd" && exec env HOME="$work/home" XDG_DATA_HOME="$work/data" \
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
    "$tarnwick" "$@") >>"$work/app.out" 2>>"$work/app.err" &
  app_pid=$!
  wait_for 90 "the window" visible_window
  # The pointer over the window: without a window manager the keyboard
  # goes to the window under it.
  xdotool mousemove --window "$wid" 640 700
  sleep 1
}

# Waits for the program to end and checks its exit status.
expect_exit() {
  local end=$((SECONDS + 90))
  while kill -0 "$app_pid" 2>/dev/null; do
    [ "$SECONDS" -lt "$end" ] || fail "the program did not end"
    sleep 0.2
  done
  local status=0
  wait "$app_pid" || status=$?
  app_pid=
  [ "$status" -eq 0 ] || fail "exit status $status"
}

# Screenshot of the window, enlarged and made black text on white for the
# OCR (light text, dark backgrounds and buttons alike).
screenshot() {
  import -window "$wid" "$work/shot.png"
  convert "$work/shot.png" -resize 200% -colorspace Gray -negate -threshold 65% "$work/ocr.png"
}

screen_shows() {
  screenshot
  tesseract "$work/ocr.png" - 2>/dev/null | tr -s ' ' >"$work/ocr.txt"
  grep -qF -- "$1" "$work/ocr.txt"
}

# Reads the screen: its words with their boxes in ocr.tsv, and its text, a
# line per line of words, in ocr.txt (what a failure prints).
read_screen() {
  screenshot
  tesseract "$work/ocr.png" - tsv 2>/dev/null >"$work/ocr.tsv"
  awk -F'\t' '$1 == 5 {
      key = $3 "/" $4 "/" $5
      if (key != line) { if (line != "") printf "\n"; line = key; sep = "" }
      printf "%s%s", sep, $12; sep = " "
    }
    END { printf "\n" }' "$work/ocr.tsv" >"$work/ocr.txt"
}

# Prints the window coordinates of the centre of the words of $1, found on
# one line of the screen; nothing when they are not there. A word matches
# when its letters and digits do: the OCR may read a button's edge as a
# stray mark beside its text.
locate() {
  read_screen
  awk -F'\t' -v phrase="$1" '
    function bare(w) { gsub(/[^A-Za-z0-9]/, "", w); return w }
    BEGIN { n = split(phrase, want, " "); for (i = 1; i <= n; i++) want[i] = bare(want[i]) }
    $1 == 5 {
      key = $3 "/" $4 "/" $5
      if (key != line) { count = 0; line = key }
      if (bare($12) == "") next
      count++
      word[count] = bare($12); left[count] = $7; top[count] = $8; width[count] = $9; height[count] = $10
      if (count < n) next
      first = count - n + 1
      for (i = 1; i <= n; i++) if (word[first + i - 1] != want[i]) next
      # The OCR image is twice the window size.
      printf "%d %d\n", (left[first] + left[count] + width[count]) / 4, (top[first] + top[count] + height[count]) / 4
      exit
    }' "$work/ocr.tsv"
}

# click_on <words> [dy] [word]: clicks the centre of the words, moved down
# by dy. Where the words are not read as a whole, the one word given last
# (found only on the control meant) is looked for instead.
click_on() {
  local where=""
  local end=$((SECONDS + 30))
  until where=$(locate "$1") && [ -n "$where" ]; do
    if [ -n "${3:-}" ]; then where=$(locate "$3") && [ -n "$where" ] && break; fi
    [ "$SECONDS" -lt "$end" ] || fail "\"$1\" is not on the screen"
    sleep 0.5
  done
  local x=${where% *} y=${where#* }
  xdotool mousemove --window "$wid" "$x" $((y + ${2:-0})) click 1
  sleep 0.5
}

# Taps a key (or chord) as a person does: down and up again at once, often
# within one frame (the window keeps such a tap for the next frame).
press() {
  xdotool key "$1"
  sleep 0.4
}

# Names in the data folder; the lock file is left out (it stays by design).
data_files() { ls -A "$data" | grep -vx 'index.lock' | tr '\n' ' ' | sed 's/ $//'; }

# Pixels of the accent colour (0.14, 0.84, 0.92) in the results list: the
# left half of the window below the search box and the filter row.
accent_pixels() {
  screenshot
  local size w h
  size=$(identify -format '%w %h' "$work/shot.png")
  w=${size% *}
  h=${size#* }
  convert "$work/shot.png" -crop "$((w / 2))x$((h * 65 / 100))+0+$((h * 35 / 100))" +repage -fuzz 12% \
    -fill black +opaque 'rgb(36,214,235)' -fill white -opaque 'rgb(36,214,235)' \
    -format '%[fx:round(mean*w*h)]' info:
}
expect_highlight() {
  local count
  count=$(accent_pixels)
  [ "$count" -ge 40 ] || fail "no highlighted hit in the results list ($count accent pixels)"
}
opened_is() { [ -f "$opened" ] && [ "$(tail -n1 "$opened")" = "$1" ]; }
expect_data_files() { [ "$(data_files)" = "$1" ] || fail "data folder holds '$(data_files)', expected '$1'"; }

expect_log() {
  local expected
  expected=$(printf '%s\n' "$@")
  [ "$(cat "$log")" = "$expected" ] || fail "log lines differ; expected:
$expected"
}

password="e2e-vault-secret"

# --- 0. no display, no OpenGL 3 context: status 1 and the reason -------------
# run_failing <env arguments...>: starts the program, which must fail.
run_failing() {
  : >"$log"
  local status=0
  (cd "$work/cwd" && exec env "$@" HOME="$work/home" XDG_DATA_HOME="$work/data" \
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" "$tarnwick") >/dev/null 2>"$work/fail.err" || status=$?
  [ "$status" -eq 1 ] || fail "exit status $status where the start must fail"
  [ "$(grep -c '^tarnwick: ' "$work/fail.err")" -eq 1 ] || fail "no one-line reason on standard error"
}
run_failing -u DISPLAY
expect_log "winmain start" "CreateWindow failed"
# Mesa then offers no OpenGL 3 context, neither in hardware nor in software.
run_failing MESA_GL_VERSION_OVERRIDE=2.1
grep -qx 'd3d hardware hr=[1-9][0-9]*' "$log" && grep -qx 'd3d warp hr=[1-9][0-9]*' "$log" &&
  [ "$(tail -n1 "$log")" = "D3D device failed" ] || fail "log of a missing OpenGL 3 context: $(cat "$log")"

# --- 1. index a tree, search as you type, close the window ------------------
start_app "--root=$tree" --scan
wait_for 120 "the scan's Done line" screen_shows "Done 5 scanned"
before=$(accent_pixels)
[ "$before" -lt 10 ] || fail "accent pixels in an empty results list ($before)"
xdotool type --delay 80 "quarterly"
wait_for 30 "the hit" screen_shows "quarterly-report.txt"
wait_for 30 "the file count" screen_shows "5 files"
cp "$work/shot.png" "$artifacts/tarnwick-e2e-main.png"
grep -q "Tarnwick file index for Linux" "$work/ocr.txt" || fail "no header"
grep -qF "/reports/quarterly-report.txt" "$work/ocr.txt" || fail "no path of the hit"
grep -qF "revenue grew in the northern region" "$work/ocr.txt" || fail "no preview text"
grep -qF "summary.md" "$work/ocr.txt" && fail "a file that does not match is listed"
expect_highlight
cp "$work/shot.png" "$artifacts/tarnwick-e2e-highlight.png"
# Keyboard first: a new query, the results by name, Down twice, Enter.
press ctrl+a
xdotool type --delay 80 "txt"
wait_for 30 "the three text files" screen_shows "todo.txt"
click_on "Name"
press ctrl+f  # the header click took the focus: back to the box
press Down
press Down
press Return
wait_for 30 "the third hit opened" opened_is "$tree/notes/todo.txt"
[ "$(wc -l <"$opened")" -eq 1 ] || fail "the opener ran $(wc -l <"$opened") times"
# Indexing again after a deletion and a rename: the index follows the disk.
rm "$tree/notes/todo.txt"
mv "$tree/reports/summary.md" "$tree/reports/summary-2026.md"
click_on "Start indexing" 0 indexing
wait_for 120 "the rescan's Done line" screen_shows "Done 4 scanned"
wait_for 30 "the new file count" screen_shows "4 files"
"$send_close" "$wid"
expect_exit
expect_log "winmain start" "window created" "d3d hardware hr=0" "D3D ready" "DB ready count=0" "loop start" "exit"
indexed=$(sqlite3 -readonly "$db" "SELECT path FROM files ORDER BY path" | tr '\n' ' ')
expected="$tree/code/main.c $tree/notes/ideas.txt $tree/reports/quarterly-report.txt $tree/reports/summary-2026.md "
[ "$indexed" = "$expected" ] || fail "the index holds: $indexed"
[ ! -e "$work/cwd/imgui.ini" ] && [ ! -e "$data/imgui.ini" ] || fail "an imgui.ini was written"

# --- 2. set a vault password; SIGTERM while unlocked -------------------------
start_app
click_on "Set vault password"
wait_for 30 "the set-password dialog" screen_shows "The index will be encrypted with this password"
click_on "Password"
xdotool type --delay 50 "$password"
click_on "Confirm password"
xdotool type --delay 50 "$password"
click_on "Set password"
vault_made() { [ -f "$data/vault.bin" ]; }
wait_for 60 "vault.bin" vault_made
click_on "Cancel"
wait_for 30 "the Lock vault button" screen_shows "Lock vault"
kill -TERM "$app_pid"
expect_exit
expect_data_files "vault.bin"
expect_log "winmain start" "window created" "d3d hardware hr=0" "D3D ready" "DB ready count=4" "loop start" "exit"

# --- 3. unlock: a wrong password, then the right one; close locks ------------
start_app
wait_for 30 "the unlock screen" screen_shows "Your index is encrypted"
cp "$work/shot.png" "$artifacts/tarnwick-e2e-unlock.png"
expect_data_files "vault.bin"  # the empty index opened at start-up is gone
xdotool type --delay 50 "not-the-password"
click_on "Unlock"
wait_for 30 "the refusal" screen_shows "Wrong password"
click_on "Unlock" -38  # the password box, just above the button
press ctrl+a
press BackSpace
xdotool type --delay 50 "$password"
press Return  # Enter in the box unlocks, as the button does
wait_for 60 "the main screen" screen_shows "Lock vault"
wait_for 30 "the restored count" screen_shows "4 files"
"$send_close" "$wid"
expect_exit
expect_data_files "vault.bin"
# The close handler locked: the exit has no vault step left to report.
expect_log "winmain start" "window created" "d3d hardware hr=0" "D3D ready" "DB ready count=0" "loop start" "exit"

# --- 4. forgot the password: reset ------------------------------------------
start_app
wait_for 30 "the unlock screen" screen_shows "Forgot password? Reset index"
click_on "Reset index"
wait_for 30 "the main screen without a vault" screen_shows "Set vault password"
wait_for 30 "an empty index" screen_shows "0 files"
"$send_close" "$wid"
expect_exit
[ ! -e "$data/vault.bin" ] || fail "the vault is still there"
[ -f "$db" ] || fail "no new index"

echo "PASS: screenshots in $artifacts"
