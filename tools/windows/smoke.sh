#!/usr/bin/env bash
# Smoke test of tarnwick.exe under Wine and a virtual display (Xvfb):
#   1. started with --root=<tree> --scan: the log shows the start-up
#      milestones, the scan fills the index, and closing the window (a
#      WM_CLOSE, as the window's close box sends) ends with "exit";
#   2. started again without arguments: it counts the files the first run
#      stored ("DB ready count=") and closes cleanly again;
#   3. with a vault written by the Windows tests (build/win/interop): the
#      password typed into the unlock screen and Enter unlock it, and
#      closing the window locks it again, leaving only the vault file.
# The tree lies on Wine's drive C:, which Wine calls NTFS and lets the
# program open, but whose master file table cannot be enumerated: the log
# shows "usn enum failed err=" and the walk does the scan.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
source "$root/tools/windows/wine_env.sh"
build=$root/build/win
exe=$build/tarnwick.exe
work=$build/smoke
# Seconds to wait for a log line, and for the scan of the small tree.
line_timeout=90
scan_wait=6

fail() {
  echo "smoke: $*" >&2
  if [[ -f $work/run/tarnwick.log ]]; then
    echo "--- tarnwick.log" >&2
    tr -d '\r' <"$work/run/tarnwick.log" >&2
  fi
  exit 1
}

[[ -f $exe ]] || fail "$exe is missing: run tools/windows/build.sh"
vault_fixture=$build/interop/windows_vault.bin
vault_password="windows vault password 2"
[[ -f $vault_fixture ]] || fail "$vault_fixture is missing: run the Windows tests (tools/windows/test.sh)"
ensure_wine_prefix

rm -rf "$work"
mkdir -p "$work/run"
tree=$WINEPREFIX/drive_c/tarnwick-smoke
tree_windows='C:\tarnwick-smoke'
cyrillic=$(printf '\xd0\xbe\xd1\x82\xd1\x87\xd1\x91\xd1\x82')
rm -rf "$tree"
mkdir -p "$tree/sub" "$tree/$cyrillic" "$tree/node_modules"
echo "smoke alpha text" >"$tree/a.txt"
echo "# smoke notes" >"$tree/sub/b.md"
echo "quarterly figures" >"$tree/$cyrillic/c.txt"
printf 'not a picture' >"$tree/photo.jpg"
echo "a dotted name" >"$tree/sub/.hidden-but-indexed.txt"
echo "skipped" >"$tree/node_modules/skipped.js"
expected_files=5

xvfb_pid=
cleanup() {
  "$WINESERVER" -k >/dev/null 2>&1 || true
  if [[ -n $xvfb_pid ]]; then kill "$xvfb_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT

# A display of its own: Xvfb picks a free number and writes it to fd 3.
exec 3<> <(:)
Xvfb -displayfd 3 -screen 0 1400x900x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
display=
for _ in $(seq 1 100); do
  read -r -t 0.1 display <&3 || true
  [[ -n $display ]] && break
done
[[ -n $display ]] || fail "Xvfb did not start"
export DISPLAY=:$display

# The program's data folder, as Wine gives it (%LOCALAPPDATA%\Tarnwick):
# emptied so that the first run starts with no index.
local_app_data=$("$WINE" cmd /c 'echo %LOCALAPPDATA%' 2>/dev/null | tr -d '\r')
data_folder=$("$WINE" winepath -u "$local_app_data\\Tarnwick" 2>/dev/null | tr -d '\r')
[[ -n $data_folder ]] || fail "cannot find the data folder"
rm -rf "$data_folder"

log=$work/run/tarnwick.log
wait_for_line() {  # pattern, occurrence
  local pattern=$1 want=${2:-1}
  for _ in $(seq 1 $((line_timeout * 10))); do
    if [[ -f $log ]] && [[ $(tr -d '\r' <"$log" | grep -c -- "$pattern" || true) -ge $want ]]; then return 0; fi
    sleep 0.1
  done
  fail "no line '$pattern' (#$want) within $line_timeout s"
}
close_window() {  # occurrence of "exit" to wait for
  "$WINE" taskkill /IM tarnwick.exe >/dev/null 2>&1 || fail "taskkill could not reach the window"
  wait_for_line '^exit$' "$1"
}

echo "smoke: run 1, --root=$tree_windows --scan"
(cd "$work/run" && exec "$WINE" "$exe" "--root=$tree_windows" --scan >"$work/run1.out" 2>&1) &
run=$!
for line in '^winmain start$' '^window created$' '^d3d \(hardware\|warp\) hr=' '^D3D ready$' '^DB ready count=0$' \
  '^loop start$'; do
  wait_for_line "$line"
done
sleep "$scan_wait"
close_window 1
wait "$run" || true
lines=$(tr -d '\r' <"$log")
grep -q '^d3d hardware hr=0$' <<<"$lines" || grep -q '^d3d warp hr=0$' <<<"$lines" ||
  fail "neither Direct3D device was created"
grep -q '^usn enum failed err=' <<<"$lines" || fail "the NTFS enumeration did not report its failure"
if command -v sqlite3 >/dev/null; then
  stored=$(sqlite3 -readonly "$data_folder/index.sqlite" 'SELECT count(*) FROM files' 2>/dev/null || echo "?")
  [[ $stored == "$expected_files" ]] || fail "the index holds $stored files, expected $expected_files"
  # Windows paths are stored as UTF-8, with the walk's separators.
  stored_path=$(sqlite3 -readonly "$data_folder/index.sqlite" "SELECT path FROM files WHERE name = 'c.txt'")
  [[ $stored_path == "$tree_windows\\$cyrillic\\c.txt" ]] || fail "c.txt is stored as '$stored_path'"
fi

echo "smoke: run 2, no arguments"
(cd "$work/run" && exec "$WINE" "$exe" >"$work/run2.out" 2>&1) &
run=$!
wait_for_line "^DB ready count=$expected_files\$"
wait_for_line '^loop start$' 2
close_window 2
wait "$run" || true

echo "smoke: run 3, unlock and lock a vault"
rm -rf "$data_folder"
mkdir -p "$data_folder"
cp "$vault_fixture" "$data_folder/vault.bin"
(cd "$work/run" && exec "$WINE" "$exe" >"$work/run3.out" 2>&1) &
run=$!
wait_for_line '^loop start$' 3
window=
for _ in $(seq 1 100); do
  window=$(xdotool search --name '^Tarnwick' 2>/dev/null | head -n1 || true)
  [[ -n $window ]] && break
  sleep 0.1
done
[[ -n $window ]] || fail "no Tarnwick window on the display"
# No window manager here: the window gets the keyboard from xdotool. The
# unlock screen gives its password box the keys as it shows.
sleep 1
xdotool windowfocus --sync "$window"
xdotool type --delay 40 "$vault_password"
xdotool key Return
unlocked=0
for _ in $(seq 1 $((line_timeout * 10))); do
  if [[ -f $data_folder/index.sqlite ]]; then unlocked=1; break; fi
  sleep 0.1
done
[[ $unlocked == 1 ]] || fail "the typed password and Enter did not unlock the vault"
close_window 3
wait "$run" || true
left=$(ls -A "$data_folder" | grep -vx 'index.lock' | tr '\n' ' ')
[[ $left == "vault.bin " ]] || fail "after the close the data folder holds: $left"
# Locked again, in the current format: not the fixture's bytes.
cmp -s "$vault_fixture" "$data_folder/vault.bin" && fail "the close did not lock the vault again"

tr -d '\r' <"$log"
echo "smoke: passed"
