#!/usr/bin/env bash
# Builds and runs every test: the whole suite under AddressSanitizer and
# UndefinedBehaviorSanitizer with warnings as errors, the concurrency tests
# under ThreadSanitizer, and a short run of each fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
start=$(date +%s)

echo "== build: address,undefined sanitizers"
cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS="-O1 -g" \
  -DTARNWICK_SANITIZE=address,undefined -DTARNWICK_WERROR=ON >/dev/null
cmake --build build/asan -j"$jobs"

echo "== build: thread sanitizer (concurrency tests)"
cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS="-O1 -g" \
  -DTARNWICK_SANITIZE=thread -DTARNWICK_WERROR=ON -DTARNWICK_BUILD_APP=OFF >/dev/null
tsan_targets=$(cmake --build build/tsan --target help | sed -n 's/^\.\.\. \(\(scan\|concurrency\)_tests\)$/\1/p' | tr '\n' ' ')
if [ -n "$tsan_targets" ]; then
  cmake --build build/tsan -j"$jobs" --target $tsan_targets
fi

if [ -f tools/fuzz.sh ]; then
  echo "== fuzz: short runs"
  FUZZ_SECONDS=${FUZZ_SECONDS:-10} bash tools/fuzz.sh
fi

if [ -n "$tsan_targets" ]; then
  echo "== tests: thread sanitizer"
  (cd build/tsan && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    ctest --output-on-failure -j"$jobs" -L 'scan|concurrency')
fi

echo "== Windows build: unit tests and smoke test under Wine"
TARNWICK_LINUX_CLI="$PWD/build/asan/tarnwick-cli" bash tools/windows/test.sh

echo "== tests: address,undefined sanitizers (everything before took $(( $(date +%s) - start )) s)"
cd build/asan
ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
  ctest --output-on-failure -j"$jobs"
