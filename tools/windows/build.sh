#!/usr/bin/env bash
# Builds the Windows program tarnwick.exe, cross-compiled with Debian's
# mingw-w64, into build/win (and, unless --program-only, the Windows test
# executable). The third-party sources are fetched first (cached in
# build/win-fetch). At most two compile jobs, or $JOBS.
#
# Usage: tools/windows/build.sh [--program-only]
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$root/build/win
jobs=${JOBS:-2}
targets=(tarnwick tarnwick_windows_tests tarnwick_args_echo)
with_tests=ON
if [[ ${1:-} == --program-only ]]; then
  targets=(tarnwick)
  with_tests=OFF
fi

bash "$root/tools/windows/fetch.sh" "$root/build/win-fetch"

# A build folder configured from the former Windows-only tree (win/) is
# configured afresh from the one tree.
if [[ -f $build/CMakeCache.txt ]] && ! grep -qx "CMAKE_HOME_DIRECTORY:INTERNAL=$root" "$build/CMakeCache.txt"; then
  rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
fi
generator=()
# ccache, where installed, keeps rebuilds of unchanged sources cheap.
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
if [[ ! -f $build/CMakeCache.txt ]] && command -v ninja >/dev/null; then
  generator=(-G Ninja)
fi
cmake -S "$root" -B "$build" "${generator[@]}" "${launcher[@]}" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DTARNWICK_FETCH_DIR="$root/build/win-fetch" -DTARNWICK_BUILD_TESTS=$with_tests -DTARNWICK_UNITY_BUILD=ON \
  -Wno-dev >/dev/null
cmake --build "$build" -j"$jobs" --target "${targets[@]}"
echo "build.sh: $build/tarnwick.exe"
