#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (build/fuzz), writes their seed
# corpora, and runs each target for FUZZ_SECONDS seconds (default 10) with
# bounded memory, two at a time. Exits non-zero when a target finds a crash,
# a leak, undefined behaviour, a timeout or an out-of-memory input; the
# input is kept in build/fuzz/artifacts. Corpora grow across runs in
# build/fuzz/corpus.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-10}
jobs=${FUZZ_JOBS:-2}
build=build/fuzz
# Per process: the readers' own caps keep far below this.
rss_limit_mb=2048
# Per input: generous for a sanitizer build on a shared machine.
input_timeout=30

CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS="-O1 -g1" \
  -DTARNWICK_BUILD_FUZZ=ON -DTARNWICK_BUILD_TESTS=OFF -DTARNWICK_BUILD_APP=OFF -DTARNWICK_UNITY_BUILD=ON >/dev/null
targets=$(cmake --build "$build" --target help | sed -n 's/^\.\.\. \(fuzz_[a-z_]*\)$/\1/p' | grep -v '^fuzz_make_seeds$' | sort)
if [ -z "$targets" ]; then
  echo "fuzz: no targets (is clang installed?)" >&2
  exit 1
fi
# shellcheck disable=SC2086
cmake --build "$build" -j"$jobs" --target fuzz_make_seeds $targets

out="$build/fuzz"
rm -rf "$out/seeds"
"$out/fuzz_make_seeds" "$out/seeds"
mkdir -p "$out/logs" "$out/artifacts"

run_target() {
  local t=$1
  mkdir -p "$out/corpus/$t"
  ASAN_OPTIONS="detect_leaks=1:abort_on_error=0" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    "$out/$t" -max_total_time="$seconds" -rss_limit_mb="$rss_limit_mb" -timeout="$input_timeout" \
    -artifact_prefix="$out/artifacts/$t-" -print_final_stats=1 \
    "$out/corpus/$t" "$out/seeds/$t" >"$out/logs/$t.log" 2>&1
}

failed=0
pids=()
names=()
finish_one() {
  local pid=$1 name=$2
  if wait "$pid"; then
    echo "fuzz: $name clean ($(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$out/logs/$name.log" | grep -o '[0-9]*$' || echo '?') runs)"
  else
    echo "fuzz: $name FAILED, see $out/logs/$name.log" >&2
    tail -n 40 "$out/logs/$name.log" >&2
    failed=1
  fi
}
for t in $targets; do
  run_target "$t" &
  pids+=("$!")
  names+=("$t")
  if [ ${#pids[@]} -ge "$jobs" ]; then
    finish_one "${pids[0]}" "${names[0]}"
    pids=("${pids[@]:1}")
    names=("${names[@]:1}")
  fi
done
for i in "${!pids[@]}"; do
  finish_one "${pids[$i]}" "${names[$i]}"
done
exit "$failed"
