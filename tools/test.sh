#!/usr/bin/env bash
# Builds and runs every test: the whole suite under AddressSanitizer and
# UndefinedBehaviorSanitizer with warnings as errors, the concurrency tests
# under ThreadSanitizer, and a short run of each fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
start=$(date +%s)
# Elapsed seconds since the start, for the stage lines.
elapsed() { echo "$(( $(date +%s) - start )) s"; }

# Ninja where installed. Line tables only (-g1): enough for the sanitizers'
# reports, and much cheaper to compile than full debug information. Unity
# builds: the sources of a target compiled a few to a file, which saves
# compiling the same headers and templates again for each.
generator=()
if command -v ninja >/dev/null; then generator=(-G Ninja); fi
common=(-DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS="-O1 -g1" -DTARNWICK_WERROR=ON
        -DTARNWICK_UNITY_BUILD=ON)
# A folder configured before with another generator is configured afresh.
configure() {
  local dir=$1
  shift
  if [ -f "$dir/CMakeCache.txt" ] && ! grep -q "^CMAKE_GENERATOR:INTERNAL=${generator[1]:-Unix Makefiles}\$" "$dir/CMakeCache.txt"; then
    rm -rf "$dir/CMakeCache.txt" "$dir/CMakeFiles"
  fi
  cmake -S . -B "$dir" "${generator[@]}" "${common[@]}" "$@" >/dev/null
}

echo "== build: address,undefined sanitizers"
configure build/asan -DTARNWICK_SANITIZE=address,undefined
cmake --build build/asan -j"$jobs"

echo "== build: thread sanitizer (concurrency tests) ($(elapsed))"
configure build/tsan -DTARNWICK_SANITIZE=thread -DTARNWICK_BUILD_APP=OFF
# The help target lists "... name" (Makefiles) or "name: phony" (Ninja).
tsan_targets=$(cmake --build build/tsan --target help | sed -n -E 's/^(\.\.\. )?((scan|concurrency)_tests)(: phony)?$/\2/p' | tr '\n' ' ')
if [ -n "$tsan_targets" ]; then
  cmake --build build/tsan -j"$jobs" --target $tsan_targets
fi

if [ -f tools/fuzz.sh ]; then
  echo "== fuzz: short runs ($(elapsed))"
  FUZZ_SECONDS=${FUZZ_SECONDS:-10} bash tools/fuzz.sh
fi

if [ -n "$tsan_targets" ]; then
  echo "== tests: thread sanitizer ($(elapsed))"
  (cd build/tsan && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    ctest --output-on-failure -j"$jobs" -L 'scan|concurrency')
fi

echo "== Windows build: unit tests and smoke test under Wine ($(elapsed))"
TARNWICK_LINUX_CLI="$PWD/build/asan/tarnwick-cli" bash tools/windows/test.sh

echo "== tests: address,undefined sanitizers ($(elapsed))"
cd build/asan
ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
  ctest --output-on-failure -j"$jobs"
