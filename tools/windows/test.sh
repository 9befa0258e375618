#!/usr/bin/env bash
# The Windows part of the test command: builds tarnwick.exe and the Windows
# test executable (tools/windows/build.sh), runs the tests under Wine,
# checks that the vault files of the Windows and the Linux build open in
# each other, and runs the smoke test of tarnwick.exe under Wine and Xvfb
# (tools/windows/smoke.sh).
#
# The Linux build's tarnwick-cli is taken from $TARNWICK_LINUX_CLI, else
# build/asan/tarnwick-cli (what tools/test.sh builds), else it is built in
# build/win-linux.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
source "$root/tools/windows/wine_env.sh"
start=$(date +%s)
step() { echo "== windows: $* ($(($(date +%s) - start)) s)"; }

step "build"
bash "$root/tools/windows/build.sh"
build=$root/build/win

step "wine prefix"
ensure_wine_prefix

# Wine makes no links itself (CreateSymbolicLinkW makes nothing, junctions
# are not supported), but shows Unix links as reparse points: the link tests
# get theirs from here.
fixture=$build/link-fixture
rm -rf "$fixture"
mkdir -p "$fixture/tree/real" "$fixture/outside"
echo inside >"$fixture/tree/real/inside.txt"
echo outside >"$fixture/outside/outside.txt"
ln -s . "$fixture/tree/loop"
ln -s ../outside "$fixture/tree/elsewhere"

interop=$build/interop
rm -rf "$interop"
mkdir -p "$interop"

step "unit tests under wine"
set +e
TARNWICK_LINK_FIXTURE=$(winpath "$fixture") \
  TARNWICK_TEST_DATA=$(winpath "$root/tests/windows/data") \
  TARNWICK_INTEROP_OUT=$(winpath "$interop") \
  "$WINE" "$build/tarnwick_windows_tests.exe" --gtest_brief=1 2>&1 | tr -d '\r'
status=${PIPESTATUS[0]}
set -e
if [[ $status -ne 0 ]]; then
  echo "windows tests failed (exit $status)" >&2
  exit 1
fi

step "vault written on windows, unlocked by the linux build"
cli=${TARNWICK_LINUX_CLI:-}
if [[ -z $cli && -x $root/build/asan/tarnwick-cli ]]; then cli=$root/build/asan/tarnwick-cli; fi
if [[ -z $cli ]]; then
  cmake -S "$root" -B "$root/build/win-linux" -DCMAKE_BUILD_TYPE=Release -DTARNWICK_BUILD_APP=OFF \
    -DTARNWICK_BUILD_TESTS=OFF >/dev/null
  cmake --build "$root/build/win-linux" -j2 --target tarnwick-cli >/dev/null
  cli=$root/build/win-linux/tarnwick-cli
fi
[[ -f $interop/windows_vault.bin ]] || { echo "the windows tests wrote no vault" >&2; exit 1; }
data=$interop/linux-data
mkdir -p "$data/Tarnwick"
cp "$interop/windows_vault.bin" "$data/Tarnwick/vault.bin"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
if printf 'not the password\n' | XDG_DATA_HOME=$data "$cli" vault unlock >/dev/null 2>&1; then
  echo "the linux build unlocked the windows vault with a wrong password" >&2
  exit 1
fi
printf 'windows vault password 2\n' | XDG_DATA_HOME=$data "$cli" vault unlock >/dev/null
found=$(XDG_DATA_HOME=$data "$cli" search windowsmade)
if [[ $found != *"windowsmade"* ]]; then
  echo "the unlocked windows vault does not hold the windows file: $found" >&2
  exit 1
fi
echo "linux build found: $found"

step "smoke test of tarnwick.exe under wine and xvfb"
bash "$root/tools/windows/smoke.sh"

step "done"
