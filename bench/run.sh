#!/usr/bin/env bash
# `make bench`: builds the release tools, generates every input under
# build/bench-data (once; regenerated when its generator changes), measures,
# and prints one table. Never part of the test command.
#
# Each figure is taken in the same run as its floor and shown as a ratio to
# it; every figure is the median of BENCH_RUNS runs, because the machines it
# runs on are shared and noisy.
#
# Environment:
#   BENCH_SCALE=full|small   full (default): trees of 100,000 and 1,000,000
#                            files, the ~100,000-file text corpus, a
#                            10,000-file mixed corpus, vaults of 200 MB and
#                            2 GB indexes.
#                            small: a tenth of each (10,000/100,000 files,
#                            10,000 text files, 1,000 mixed, 20 and 200 MB),
#                            minutes.
#   BENCH_RUNS=N             runs per figure (default 3)
#   BENCH_ONLY="names text mixed search vault micro watch"
#                            measure only these parts (default: all)
#   BENCH_JOBS=N             build jobs (default: the processor count)
#
# Output: the table on standard output, also kept with the raw logs in
# build/bench-data/results/.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
scale=${BENCH_SCALE:-full}
runs=${BENCH_RUNS:-3}
only=${BENCH_ONLY:-names text mixed search vault micro watch}
jobs=${BENCH_JOBS:-$(nproc)}
build=$repo/build/bench
data=$repo/build/bench-data

case $scale in
  full)  names_small=100000 names_large=1000000 text_count=100000 mixed_count=10000 vault_sizes="200 2048" idle_secs=60 ;;
  small) names_small=10000  names_large=100000  text_count=10000  mixed_count=1000  vault_sizes="20 200" idle_secs=30 ;;
  *) echo "bench: BENCH_SCALE must be full or small, not '$scale'" >&2; exit 64 ;;
esac
if ! [[ $runs =~ ^[1-9][0-9]*$ ]]; then
  echo "bench: BENCH_RUNS must be a positive number" >&2
  exit 64
fi
wants() { [[ " $only " == *" $1 "* ]]; }

# The word every generated path holds below the data folder: the search
# benchmark types it as "a word in every path", like a home folder's name.
home_word=tarnuser

log() { printf '[bench %s] %s\n' "$(date +%H:%M:%S)" "$*" >&2; }

# ---------------------------------------------------------------- tools

if [[ ! -x /usr/bin/time ]]; then
  if [[ $(id -u) -eq 0 ]] && command -v apt-get >/dev/null; then
    log "installing GNU time (peak memory is read from /usr/bin/time -v)"
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends time >/dev/null ||
      { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends time >/dev/null; }
  else
    echo "bench: /usr/bin/time is missing; install the Debian package 'time'" >&2
    exit 1
  fi
fi

log "building the release tools in $build"
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTARNWICK_BUILD_BENCH=ON \
  -DTARNWICK_BUILD_TESTS=OFF -DTARNWICK_BUILD_APP=ON >/dev/null
cmake --build "$build" -j"$jobs" --target bench_tools >/dev/null
cli=$build/tarnwick-cli

mkdir -p "$data/results" "$data/db"
stamp=$(date +%Y%m%d-%H%M%S)
logs=$data/results/$stamp
mkdir -p "$logs"
results=$logs/results.tsv
: >"$results"
load_start=$(cut -d' ' -f1-3 /proc/loadavg)

# ---------------------------------------------------------------- helpers

# put KEY VALUE: one raw figure for the table.
put() { printf '%s\t%s\n' "$1" "$2" >>"$results"; }
get() { awk -F'\t' -v k="$1" '$1 == k { v = $2 } END { print (v == "" ? "-" : v) }' "$results"; }

median() { # the median of the arguments
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else if (NR % 2) print v[(NR + 1) / 2]; else printf "%.6g\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
calc() { awk "BEGIN { printf \"%.6g\", $1 }"; }

# measure LOGFILE COMMAND...: runs the command under /usr/bin/time -v and
# sets $secs (wall clock), $cpu (user + system seconds) and $rss_kb (peak
# resident set).
measure() {
  local out=$1
  shift
  local start end
  start=$(date +%s.%N)
  if ! /usr/bin/time -v -o "$out.time" "$@" >"$out.out" 2>"$out.err"; then
    echo "bench: failed: $*" >&2
    tail -n 5 "$out.err" >&2
    exit 1
  fi
  end=$(date +%s.%N)
  secs=$(calc "$end - $start")
  rss_kb=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$out.time")
  cpu=$(awk -F': ' '/User time|System time/ { t += $2 } END { print t }' "$out.time")
}

# elapsed_ms COMMAND...: wall-clock milliseconds of the command, whatever
# its exit code (a search that finds nothing exits with 1).
elapsed_ms() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1 || true
  end=$(date +%s.%N)
  calc "($end - $start) * 1000"
}

drop_db() { rm -f "$1" "$1-wal" "$1-shm"; }
db_bytes() { local total=0 f; for f in "$1" "$1-wal"; do [[ -f $f ]] && total=$((total + $(stat -c %s "$f"))); done; echo "$total"; }

# generate DIR VERSION COMMAND...: makes DIR with the command unless it holds
# a stamp of the same generator version and arguments.
generate() {
  local dir=$1 version=$2
  shift 2
  if [[ -f $dir.done && $(cat "$dir.done") == "$version" ]]; then
    return
  fi
  log "generating $dir"
  rm -rf "$dir" "$dir.done"
  mkdir -p "$dir"
  "$@" >"$dir.facts"
  echo "$version" >"$dir.done"
}
facts() { sed -n "s/.*\b$2=\([0-9]*\).*/\1/p" "$1.facts" | tail -1; }

gen_version=$(cat "$repo/bench/gen_tree.cpp" | md5sum | cut -c1-12)
corpus_version=$(cat "$repo/bench/make_text_corpus.cpp" | md5sum | cut -c1-12)

# writer_floor TREE [--content]: the seconds the index writer alone takes to
# store the tree's records (bench/writer_floor.cpp). A diagnostic floor,
# taken once, in the last run, because it costs as much as a scan.
writer_floor() {
  local out
  out=$("$build/writer_floor" "$1" "$data/db/writer-floor.sqlite" "${@:2}")
  drop_db "$data/db/writer-floor.sqlite"
  sed 's/.*seconds=\([0-9.]*\).*/\1/' <<<"$out"
}

# ---------------------------------------------------------------- 1. names-only scans

# scan_names COUNT: floor (find) and names-only scan of the tree, RUNS times.
scan_names() {
  local n=$1 tree=$data/names-$1 db=$data/db/names-$1.sqlite
  generate "$tree" "$gen_version-$n" "$build/gen_tree" names "$tree/$home_word" "$n"
  find "$tree" -printf '' # warm the directory caches for the floor and the scan alike
  local t=() f=() r=() m=() s=() c=() w="" ns=()
  for ((run = 1; run <= runs; run++)); do
    log "names $n: run $run/$runs"
    measure "$logs/names-$n-find-$run" find "$tree/$home_word" -printf ''
    f+=("$secs")
    drop_db "$db"
    measure "$logs/names-$n-scan-$run" "$cli" scan "$tree/$home_word" --db "$db" --no-content
    t+=("$secs")
    # "Names searchable after X s; full text complete after Y s" when the
    # full-text table was completed after the names; else both at the end.
    local searchable
    searchable=$(sed -n 's/^Names searchable after \([0-9.]*\) s;.*/\1/p' "$logs/names-$n-scan-$run.err")
    ns+=("${searchable:-$secs}")
    c+=("$cpu")
    m+=("$rss_kb")
    r+=("$(calc "${t[-1]} / ${f[-1]}")")
    s+=("$(db_bytes "$db")")
    if ((run == runs)); then w=$(writer_floor "$tree/$home_word"); fi
  done
  put "names.$n.cpu" "$(median "${c[@]}")"
  put "names.$n.writer" "$w"
  put "names.$n.last_secs" "${t[-1]}"
  put "names.$n.writer_ratio" "$(calc "${t[-1]} / $w")"
  put "names.$n.files" "$(sed -n 's/^Done *\([0-9]*\) scanned.*/\1/p' "$logs/names-$n-scan-$runs.err")"
  put "names.$n.secs" "$(median "${t[@]}")"
  put "names.$n.floor" "$(median "${f[@]}")"
  put "names.$n.ratio" "$(median "${r[@]}")"
  put "names.$n.rss_kb" "$(median "${m[@]}")"
  put "names.$n.db_bytes" "$(median "${s[@]}")"
  put "names.$n.searchable" "$(median "${ns[@]}")"
  # The unchanged rescan of the last run's index, against a walk that only
  # lists and one that also reads each file's size and time, as a rescan must.
  local rt=() wf=() ws=()
  for ((run = 1; run <= runs; run++)); do
    measure "$logs/names-$n-walk-$run" find "$tree/$home_word" -printf ''
    wf+=("$secs")
    measure "$logs/names-$n-walkstat-$run" find "$tree/$home_word" -printf '%s %T@\n'
    ws+=("$secs")
    measure "$logs/names-$n-rescan-$run" "$cli" scan "$tree/$home_word" --db "$db" --no-content
    rt+=("$secs")
  done
  put "names.$n.rescan" "$(median "${rt[@]}")"
  put "names.$n.walk" "$(median "${wf[@]}")"
  put "names.$n.walkstat" "$(median "${ws[@]}")"
}

if wants names || wants search; then
  scan_names "$names_small"
  scan_names "$names_large"
fi

# ---------------------------------------------------------------- 2 and 5. content scans

# cat_floor DIR: reads every file once.
cat_floor() { find "$1" -type f -print0 | xargs -0 -n 2000 cat >/dev/null; }
export -f cat_floor

# scan_content NAME DIR RESCAN: floor (cat), content scan into a fresh index,
# and, when RESCAN is 1, a second scan of the unchanged tree into the same
# index (a rescan as it is today).
scan_content() {
  local name=$1 tree=$2 rescan=$3 db=$data/db/$1.sqlite
  bash -c 'cat_floor "$1"' _ "$tree" # warm the page cache
  local t=() f=() r=() m=() rt=() rr=() rm_=() c=() w=
  for ((run = 1; run <= runs; run++)); do
    log "$name: run $run/$runs"
    measure "$logs/$name-cat-$run" bash -c 'cat_floor "$1"' _ "$tree"
    f+=("$secs")
    drop_db "$db"
    measure "$logs/$name-scan-$run" "$cli" scan "$tree" --db "$db" --no-skip
    t+=("$secs")
    c+=("$cpu")
    m+=("$rss_kb")
    r+=("$(calc "${t[-1]} / ${f[-1]}")")
    if [[ $rescan == 1 ]]; then
      measure "$logs/$name-rescan-$run" "$cli" scan "$tree" --db "$db" --no-skip
      rt+=("$secs")
      rm_+=("$rss_kb")
      rr+=("$(calc "${rt[-1]} / ${t[-1]}")")
    fi
    if ((run == runs)); then w=$(writer_floor "$tree" --content); fi
  done
  put "$name.cpu" "$(median "${c[@]}")"
  put "$name.writer" "$w"
  put "$name.last_secs" "${t[-1]}"
  put "$name.writer_ratio" "$(calc "${t[-1]} / $w")"
  local stats
  stats=$("$build/index_stats" "$db")
  put "$name.files" "$(sed 's/.*files=\([0-9]*\).*/\1/' <<<"$stats")"
  put "$name.text_bytes" "$(sed 's/.*text_bytes=\([0-9]*\).*/\1/' <<<"$stats")"
  put "$name.secs" "$(median "${t[@]}")"
  put "$name.floor" "$(median "${f[@]}")"
  put "$name.ratio" "$(median "${r[@]}")"
  put "$name.rss_kb" "$(median "${m[@]}")"
  put "$name.db_bytes" "$(db_bytes "$db")"
  if [[ $rescan == 1 ]]; then
    put "$name.rescan_secs" "$(median "${rt[@]}")"
    put "$name.rescan_ratio" "$(median "${rr[@]}")"
    put "$name.rescan_rss_kb" "$(median "${rm_[@]}")"
  fi
}

# changed_rescan NAME TREE: after the runs of scan_content, deletes every
# tenth file of the tree (the 1st, 11th, ...), touches another tenth (the
# 2nd, 12th, ...: new modification time, same bytes) and rescans into the
# index of the last run. Checks that the index then holds exactly the files
# on disk and that exactly the touched rows were refreshed, then puts the
# deleted files back (hard links: same bytes, same times).
changed_rescan() {
  local name=$1 tree=$2 db=$data/db/$1.sqlite stash=$data/stash-$1 list=$logs/$1-files
  rm -rf "$stash"
  mkdir -p "$stash"
  (cd "$tree" && find . -type f -print0 | LC_ALL=C sort -z) >"$list"
  awk -v RS='\0' -v ORS='\0' 'NR % 10 == 1' "$list" >"$list.deleted"
  awk -v RS='\0' -v ORS='\0' 'NR % 10 == 2' "$list" >"$list.touched"
  local deleted touched stamp
  deleted=$(tr -cd '\0' <"$list.deleted" | wc -c)
  touched=$(tr -cd '\0' <"$list.touched" | wc -c)
  stamp=$(date +%s)
  (cd "$tree" && xargs -0 -a "$list.deleted" cp -al --parents -t "$stash" && xargs -0 -a "$list.deleted" rm -f)
  (cd "$tree" && xargs -0 -a "$list.touched" touch -m -d "@$stamp")
  log "$name: rescan after deleting $deleted and touching $touched files"
  measure "$logs/$name-changed-rescan" "$cli" scan "$tree" --db "$db" --no-skip
  put "$name.changed_secs" "$secs"
  put "$name.changed_deleted" "$deleted"
  put "$name.changed_touched" "$touched"
  sqlite3 "$db" "SELECT path FROM files ORDER BY path" >"$list.stored"
  find "$tree" -type f | LC_ALL=C sort >"$list.disk"
  if cmp -s "$list.stored" "$list.disk"; then put "$name.changed_exact" yes; else put "$name.changed_exact" no; fi
  put "$name.changed_rows" "$(wc -l <"$list.stored")"
  put "$name.changed_refreshed" "$(sqlite3 "$db" "SELECT count(*) FROM files WHERE modified = $stamp")"
  (cd "$stash" && find . -type f -print0 | xargs -0 -r cp -al --parents -t "$tree")
  rm -rf "$stash"
}

if wants text; then
  tree=$data/text-$text_count
  generate "$tree" "$corpus_version-$text_count" "$build/make_text_corpus" "$tree/$home_word" "$text_count"
  put text.corpus_files "$(facts "$tree" files)"
  put text.corpus_bytes "$(facts "$tree" bytes)"
  scan_content text "$tree/$home_word" 1
  changed_rescan text "$tree/$home_word"
fi

if wants mixed; then
  tree=$data/mixed-$mixed_count
  generate "$tree" "$gen_version-$mixed_count" "$build/gen_tree" mixed "$tree/$home_word" "$mixed_count"
  put mixed.corpus_files "$(facts "$tree" files)"
  put mixed.corpus_bytes "$(facts "$tree" bytes)"
  scan_content mixed "$tree/$home_word" 0
fi

# ---------------------------------------------------------------- 3. search latency

if wants search; then
  log "search latency on the $names_large-file index"
  "$build/search_latency" "$data/db/names-$names_large.sqlite" "$home_word" "$runs" >"$logs/search.tsv"
  log "typing into the desktop program on the $names_large-file index"
  "$build/typing_frames" "$data/db/names-$names_large.sqlite" "$home_word" "$runs" >"$logs/typing.tsv"
  log "filtered and name-sorted searches on the $names_large-file index, and snippets"
  text_db=()
  [[ -f $data/db/text.sqlite ]] && text_db=("$data/db/text.sqlite")
  "$build/find_latency" "$data/db/names-$names_large.sqlite" "$home_word" "$runs" "${text_db[@]}" >"$logs/find.tsv"
  log "search as you type through the name index, $names_large files"
  "$build/keystroke_latency" "$data/db/names-$names_large.sqlite" "$home_word" "$runs" >"$logs/keys-names.tsv"
  # tarnwick-cli search end to end: the last keystroke of each class.
  : >"$logs/cli-search.tsv"
  for query in r re rep report "holiday photo" "$home_word" zzqxjv; do
    times=()
    for ((i = 0; i < 5 * runs; i++)); do
      times+=("$(elapsed_ms "$cli" search $query --db "$data/db/names-$names_large.sqlite" --limit 250)")
    done
    printf '%s\t%s\t%s\n' "$query" "$(median "${times[@]}")" "$(printf '%s\n' "${times[@]}" | sort -g | tail -1)" \
      >>"$logs/cli-search.tsv"
  done
fi
if wants text && [[ -f $data/db/text.sqlite ]]; then
  log "search as you type through the name index and the text, text corpus"
  "$build/keystroke_latency" "$data/db/text.sqlite" "$home_word" "$runs" >"$logs/keys-text.tsv"
fi

# ---------------------------------------------------------------- 4. vault

if wants vault; then
  # BENCH_VAULT_DIR puts the vault's files on another file system: a
  # deletion's cost depends on whether it discards freed blocks at once.
  vault_dir=${BENCH_VAULT_DIR:-$data/vault}
  mkdir -p "$vault_dir/xdg" "$vault_dir/home"
  findmnt -no FSTYPE,OPTIONS -T "$vault_dir" >"$logs/vault-mount.txt" 2>/dev/null || true
  for vault_mb in $vault_sizes; do
    log "vault: setup, lock and unlock of a $vault_mb MB index (built once: minutes for 2 GB)"
    # A private data folder: the real one is never touched.
    XDG_DATA_HOME=$vault_dir/xdg HOME=$vault_dir/home \
      "$build/vault_speed" "$vault_dir" "$vault_mb" "$runs" >"$logs/vault-$vault_mb.tsv" 2>"$logs/vault-$vault_mb.err"
  done
fi

# ---------------------------------------------------------------- microbenchmarks

if wants micro; then
  log "microbenchmarks"
  min_time=0.5
  [[ $scale == small ]] && min_time=0.1
  "$build/micro_bench" --benchmark_repetitions="$runs" --benchmark_report_aggregates_only=true \
    --benchmark_min_time="$min_time" --benchmark_format=csv >"$logs/micro.csv" 2>"$logs/micro.err"
fi

# ---------------------------------------------------------------- 7. watching

# A burst is this many new files, copied in at once, then deleted at once.
burst_files=10000
# Single changes timed from the disk to `tarnwick-cli search`.
latency_changes=200

# watch_run RUN ROOT: `tarnwick-cli watch` over the tree; once it watches,
# its processor time over idle_secs of nothing happening and its memory,
# then single changes to searchable (watch_probe latency), then a burst of
# new files and of deletions (watch_probe burst). Ends it with SIGINT.
watch_run() {
  local run=$1 root=$2 db=$data/db/watch.sqlite err=$logs/watch-$1.err
  drop_db "$db"
  rm -rf "$root/bench-latency" "$root/bench-burst"
  "$cli" watch "$root" --db "$db" --no-skip 2>"$err" &
  local pid=$! waited=0
  until grep -q '^Watching ' "$err"; do
    kill -0 "$pid" 2>/dev/null || { echo "bench: the watch ended early" >&2; cat "$err" >&2; exit 1; }
    ((waited++ < 6000)) || { echo "bench: the watch never started" >&2; kill -INT "$pid"; exit 1; }
    sleep 0.1
  done
  local ticks before after
  ticks=$(getconf CLK_TCK)
  before=$(awk '{ print $14 + $15 }' "/proc/$pid/stat")
  sleep "$idle_secs"
  after=$(awk '{ print $14 + $15 }' "/proc/$pid/stat")
  wi_cpu+=("$(calc "($after - $before) / $ticks * 60 / $idle_secs")")
  wi_rss+=("$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status")")
  local line
  line=$("$build/watch_probe" latency "$cli" "$db" "$root" "$latency_changes") || { kill -INT "$pid"; exit 1; }
  echo "$line" >"$logs/watch-latency-$run.txt"
  wl_p50+=("$(sed 's/^p50=\([0-9.]*\).*/\1/' <<<"$line")")
  wl_p95+=("$(sed 's/.*p95=\([0-9.]*\).*/\1/' <<<"$line")")
  wl_search+=("$(sed 's/.*search_p50=\([0-9.]*\).*/\1/' <<<"$line")")
  line=$("$build/watch_probe" burst "$cli" "$db" "$root" "$burst_tree") || { kill -INT "$pid"; exit 1; }
  echo "$line" >"$logs/watch-burst-$run.txt"
  wb_add+=("$(sed 's/.*add_seconds=\([0-9.]*\).*/\1/' <<<"$line")")
  wb_remove+=("$(sed 's/.*remove_seconds=\([0-9.]*\).*/\1/' <<<"$line")")
  wb_copy+=("$(sed 's/.*copy_seconds=\([0-9.]*\).*/\1/' <<<"$line")")
  kill -INT "$pid"
  local status=0
  wait "$pid" || status=$?
  [[ $status -eq 130 ]] || { echo "bench: the watch ended with $status, not 130" >&2; cat "$err" >&2; exit 1; }
  rm -rf "$root/bench-latency" "$root/bench-burst"
}

if wants watch; then
  # The tree watched: names_small files in folders of ten.
  wtree=$data/watch-$names_small
  probe_version=$(md5sum <"$repo/bench/watch_probe.cpp" | cut -c1-12)
  generate "$wtree" "$probe_version-$names_small" "$build/watch_probe" tree "$wtree/$home_word" $((names_small / 10)) 10
  burst=$data/watch-burst
  generate "$burst" "$corpus_version-$burst_files" "$build/make_text_corpus" "$burst/files" "$burst_files"
  burst_tree=$burst/files
  put watch.files "$(find "$wtree/$home_word" -type f | wc -l)"
  put watch.folders "$(find "$wtree/$home_word" -type d | wc -l)"
  put watch.burst_files "$(find "$burst_tree" -type f | wc -l)"
  bash -c 'cat_floor "$1"' _ "$burst_tree" # warm the page cache
  wi_cpu=() wi_rss=() wl_p50=() wl_p95=() wl_search=() wb_add=() wb_remove=() wb_copy=() wf=() wm=()
  for ((run = 1; run <= runs; run++)); do
    log "watch: run $run/$runs"
    drop_db "$data/db/watch-floor.sqlite"
    measure "$logs/watch-floor-$run" "$cli" scan "$burst_tree" --db "$data/db/watch-floor.sqlite" --no-skip
    wf+=("$secs")
    line=$("$build/watch_probe" memory "$wtree/$home_word")
    echo "$line" >"$logs/watch-memory-$run.txt"
    wm+=("$(awk '{ for (i = 1; i <= NF; i++) { split($i, kv, "="); v[kv[1]] = kv[2] } } END { print v["rss_after_kb"] - v["rss_before_kb"] }' <<<"$line")")
    put watch.watches "$(sed 's/.*watches=\([0-9]*\).*/\1/' <<<"$line")"
    put watch.setup_secs "$(sed 's/.*seconds=\([0-9.]*\).*/\1/' <<<"$line")"
    put watch.rss_before_kb "$(sed 's/.*rss_before_kb=\([0-9]*\).*/\1/' <<<"$line")"
    watch_run "$run" "$wtree/$home_word"
  done
  drop_db "$data/db/watch-floor.sqlite"
  put watch.idle_cpu "$(median "${wi_cpu[@]}")"
  put watch.idle_rss_kb "$(median "${wi_rss[@]}")"
  put watch.memory_kb "$(median "${wm[@]}")"
  put watch.latency_p50 "$(median "${wl_p50[@]}")"
  put watch.latency_p95 "$(median "${wl_p95[@]}")"
  put watch.search_p50 "$(median "${wl_search[@]}")"
  put watch.burst_floor "$(median "${wf[@]}")"
  put watch.burst_add "$(median "${wb_add[@]}")"
  put watch.burst_remove "$(median "${wb_remove[@]}")"
  put watch.burst_copy "$(median "${wb_copy[@]}")"
fi

load_end=$(cut -d' ' -f1-3 /proc/loadavg)

# ---------------------------------------------------------------- the table

mb() { awk -v b="$1" 'BEGIN { if (b == "-" || b == "") print "-"; else printf "%.1f MB", b / 1048576 }'; }
num() { awk -v v="$1" -v d="${2:-2}" 'BEGIN { if (v == "-" || v == "") print "-"; else printf "%.*f", d, v }'; }
grouped() { awk -v v="$1" 'BEGIN { if (v == "-" || v == "") { print "-"; exit } s = sprintf("%.0f", v); o = ""; while (length(s) > 3) { o = "," substr(s, length(s) - 2) o; s = substr(s, 1, length(s) - 3) } print s o }'; }
# verdict VALUE OP LIMIT: PASS or MISS (by how much), "-" without a value.
verdict() {
  awk -v v="$1" -v op="$2" -v l="$3" 'BEGIN {
    if (v == "-" || v == "") { print "-"; exit }
    ok = (op == "<=") ? v <= l : v >= l
    if (ok) print "PASS"; else if (op == "<=") printf "MISS (%.1fx)\n", v / l; else printf "MISS (%.0f%%)\n", 100 * v / l }'
}
row() { printf '%-44s %16s %16s %9s %14s  %s\n' "$@"; }

{
  echo
  echo "Tarnwick benchmarks — scale $scale, median of $runs runs, $(nproc) cores, $(date '+%Y-%m-%d %H:%M')"
  echo "commit $(git -C "$repo" rev-parse --short HEAD 2>/dev/null || echo '?'); load average (1/5/15 min) at start $load_start, at end $load_end"
  echo
  row "measurement" "value" "floor" "ratio" "target" "result"
  row "-----------" "-----" "-----" "-----" "------" "------"

  if wants names || wants search; then
    for n in "$names_small" "$names_large"; do
      secs=$(get "names.$n.secs")
      files=$(get "names.$n.files")
      target="" result=""
      if [[ $n == "$names_large" && $scale == full ]]; then target="<= 30 s"; result=$(verdict "$secs" "<=" 30); fi
      row "1 names-only scan, $(grouped "$n") files" "$(num "$secs") s" "$(num "$(get "names.$n.floor")") s find" \
        "$(num "$(get "names.$n.ratio")" 1)x" "$target" "$result"
      row "    files per second" "$(grouped "$(calc "$files / $secs")")" "" "" "" "(indexed $(grouped "$files"))"
      row "    CPU time (user + system)" "$(num "$(get "names.$n.cpu")") s" "" "" "" ""
      row "    last run vs. the index writer alone" "$(num "$(get "names.$n.last_secs")") s" "$(num "$(get "names.$n.writer")") s writer" \
        "$(num "$(get "names.$n.writer_ratio")")x" "" ""
      rss=$(get "names.$n.rss_kb")
      target="" result=""
      if [[ $n == "$names_large" && $scale == full ]]; then target="<= 300 MB"; result=$(verdict "$(calc "$rss / 1024")" "<=" 300); fi
      row "    peak RSS" "$(mb "$(calc "$rss * 1024")")" "" "" "$target" "$result"
      row "    index size" "$(mb "$(get "names.$n.db_bytes")")" "" "" "" ""
    done
    growth=$(calc "$(get "names.$names_large.rss_kb") / $(get "names.$names_small.rss_kb")")
    result="(full scale only)"
    [[ $scale == full ]] && result=$(verdict "$growth" "<=" 1.5)
    row "1 peak RSS $(grouped "$names_large") / $(grouped "$names_small") files" "$(num "$growth")x" "" "" "<= 1.5x" "$result"
    for n in "$names_small" "$names_large"; do
      searchable=$(get "names.$n.searchable")
      target="" result=""
      if [[ $n == "$names_large" && $scale == full ]]; then target="<= 20 s"; result=$(verdict "$searchable" "<=" 20); fi
      row "1 names searchable, $(grouped "$n") files" "$(num "$searchable") s" "$(num "$(get "names.$n.secs")") s all" \
        "" "$target" "$result"
      rescan=$(get "names.$n.rescan")
      walkstat=$(get "names.$n.walkstat")
      target="" result=""
      if [[ $n == "$names_large" && $scale == full ]]; then target="<= 3x walk"; result=$(verdict "$(calc "$rescan / $walkstat")" "<=" 3); fi
      row "5 unchanged rescan, $(grouped "$n") names" "$(num "$rescan") s" "$(num "$walkstat") s walk" \
        "$(num "$(calc "$rescan / $walkstat")")x" "$target" "$result"
      row "    against a walk that only lists" "" "$(num "$(get "names.$n.walk")") s find" \
        "$(num "$(calc "$rescan / $(get "names.$n.walk")")")x" "" ""
    done
  fi

  for name in text mixed; do
    wants "$name" || continue
    secs=$(get "$name.secs")
    text_mb=$(calc "$(get "$name.text_bytes") / 1048576")
    label="2 content scan, text corpus"
    [[ $name == mixed ]] && label="2 content scan, mixed corpus"
    row "$label" "$(num "$secs") s" "$(num "$(get "$name.floor")") s cat" "$(num "$(get "$name.ratio")" 1)x" "" ""
    row "    corpus" "$(grouped "$(get "$name.corpus_files")") files" "$(mb "$(get "$name.corpus_bytes")")" "" "" ""
    rate=$(calc "$text_mb / $secs")
    target="" result=""
    if [[ $name == text ]]; then target=">= 50 MB/s"; result=$(verdict "$rate" ">=" 50); fi
    row "    text indexed per second" "$(num "$rate" 1) MB/s" "" "" "$target" "$result"
    # The writer_floor tool stores every record as the scan's writer did
    # before the text moved behind the names (files and fts row by row):
    # today's design, measured in this run.
    present=$(calc "$text_mb / $(get "$name.writer")")
    if [[ $name == text ]]; then
      row "    against the row-by-row writer alone" "$(num "$rate" 1) MB/s" "$(num "$present" 1) MB/s" \
        "$(num "$(calc "$rate / $present")")x" ">= 2x" "$(verdict "$(calc "$rate / $present")" ">=" 2)"
    fi
    row "    corpus bytes per second" "$(num "$(calc "$(get "$name.corpus_bytes") / 1048576 / $secs")" 1) MB/s" \
      "$(num "$(calc "$(get "$name.corpus_bytes") / 1048576 / $(get "$name.floor")")" 1) MB/s" "" "" ""
    row "    files per second" "$(grouped "$(calc "$(get "$name.files") / $secs")")" "" "" "" "(indexed $(grouped "$(get "$name.files")"))"
    row "    CPU time (user + system)" "$(num "$(get "$name.cpu")") s" "" "" "" ""
    row "    last run vs. the index writer alone" "$(num "$(get "$name.last_secs")") s" "$(num "$(get "$name.writer")") s writer" \
      "$(num "$(get "$name.writer_ratio")")x" "" ""
    row "    text stored" "$(mb "$(get "$name.text_bytes")")" "" "" "" ""
    row "    peak RSS" "$(mb "$(calc "$(get "$name.rss_kb") * 1024")")" "" "" "" ""
    row "    index size" "$(mb "$(get "$name.db_bytes")")" "" "" "" ""
    if [[ $name == text ]]; then
      rescan_ratio=$(get text.rescan_ratio)
      row "5 rescan of the unchanged text corpus" "$(num "$(get text.rescan_secs)") s" "$(num "$secs") s first" \
        "$(num "$rescan_ratio")x" "<= 0.1x" "$(verdict "$rescan_ratio" "<=" 0.1)"
      row "    peak RSS" "$(mb "$(calc "$(get text.rescan_rss_kb) * 1024")")" "" "" "" ""
      changed=$(get text.changed_secs)
      row "5 rescan, 10% deleted and 10% touched" "$(num "$changed") s" "$(num "$secs") s first" \
        "$(num "$(calc "$changed / $secs")")x" "" ""
      exact=$(get text.changed_exact)
      row "    index matches the disk" "$exact" "" "" "yes" "$([[ $exact == yes ]] && echo pass || echo FAIL)"
      refreshed=$(get text.changed_refreshed)
      touched=$(get text.changed_touched)
      row "    rows refreshed / files touched" "$(grouped "$refreshed")" "$(grouped "$touched")" "" "equal" \
        "$([[ $refreshed == "$touched" ]] && echo pass || echo FAIL)"
      row "    rows left / files deleted" "$(grouped "$(get text.changed_rows)")" "$(grouped "$(get text.changed_deleted)")" "" "" ""
    fi
  done

  if wants search && [[ -s $logs/search.tsv ]]; then
    echo
    echo "3 search latency per keystroke, $(grouped "$names_large")-file names-only index (ms; floor = same match without ORDER BY rank)"
    printf '  %-26s %5s %8s %8s %8s %8s %11s %8s %9s %10s\n' "query class" "keys" "p50" "p95" "p99" "max" "floor p95" "hits" "matches" "result"
    while IFS=$'\t' read -r label keys p50 p95 p99 max f50 f95 hits matches; do
      result=""
      if [[ $label == "all 3+ (target)" ]]; then
        a=$(verdict "$p95" "<=" 20)
        b=$(verdict "$p99" "<=" 50)
        result="p95<=20: $a; p99<=50: $b"
        [[ $scale == full ]] || result="(targets: full scale only)"
        hits="" matches=""
      elif [[ $label == *" 3+" ]]; then
        hits="" matches=""
      fi
      printf '  %-26s %5s %8s %8s %8s %8s %11s %8s %9s %s\n' "$label" "$keys" "$p50" "$p95" "$p99" "$max" "$f95" "$hits" "$matches" "$result"
    done <"$logs/search.tsv"
    echo "  (classes marked 3+ hold the keystrokes whose current word has 3 or more characters;"
    echo "   the target row pools them, the word in every path excepted)"
  fi

  if wants search && [[ -s $logs/find.tsv ]]; then
    echo
    echo "3d filtered and sorted searches per keystroke (current word 3+ letters), $(grouped "$names_large")-file index"
    echo "   (ms; x = to the unfiltered search of the same path in the same run: the floor)"
    printf '  %-12s %-6s %5s %8s %8s %8s %8s %7s %7s  %s\n' "way" "path" "keys" "p50" "p95" "p99" "max" "x p50" "x p95" "result"
    while IFS=$'\t' read -r kind way path keys p50 p95 p99 max r50 r95; do
      [[ $kind == search ]] || continue
      result=""
      [[ $way != unfiltered ]] && result="p95 <= 1.2x: $(verdict "$r95" "<=" 1.2)"
      printf '  %-12s %-6s %5s %8s %8s %8s %8s %7s %7s  %s\n' "$way" "$path" "$keys" "$p50" "$p95" "$p99" "$max" \
        "$(num "$r50")" "$(num "$r95")" "$result"
    done <"$logs/find.tsv"
    awk -F'\t' '$1 == "name_index_creation" { printf "  index on name made for an index without one: %s s\n", $2 }' "$logs/find.tsv"
    if grep -q '^snippets' "$logs/find.tsv"; then
      echo "  snippets of a search's hits on the text corpus's index (ms; the search itself is the floor)"
      printf '  %-12s %5s %10s %12s %12s %9s  %s\n' "word" "hits" "search" "250 hits" "first 20" "text KB" "result"
      while IFS=$'\t' read -r kind word hits search all screen kb; do
        [[ $kind == snippets ]] || continue
        printf '  %-12s %5s %10s %12s %12s %9s  %s\n' "$word" "$hits" "$search" "$all" "$screen" "$kb" \
          "first 20 <= 5: $(verdict "$screen" "<=" 5); 250 <= 5: $(verdict "$all" "<=" 5)"
      done <"$logs/find.tsv"
    fi
  fi

  if wants search && [[ -s $logs/typing.tsv ]]; then
    echo
    echo "6 typing into the desktop program, $(grouped "$names_large")-file index (ms; 60 frames/s, a key every 8 frames, headless frames)"
    printf '  %-26s %10s %12s %12s %s\n' "query" "own search" "key→results" "worst frame" "result"
    while IFS=$'\t' read -r kind a b c d e; do
      if [[ $kind == query ]]; then
        # Results within the query's own search time plus one frame (and a
        # frame's wait for its tick), no frame over 20 ms.
        budget=$(calc "$b + 2 * 16.7")
        printf '  %-26s %10s %12s %12s %s\n' "$a" "$b" "$c" "$d" \
          "results: $(verdict "$c" "<=" "$budget"); frames<=20: $(verdict "$d" "<=" 20)"
      elif [[ $kind == frames ]]; then
        printf '  %-26s %10s %12s %12s %s\n' "all $(grouped "$a") frames" "p50 $b" "p99 $c" "max $d" \
          "$e over 20 ms; worst frame <= 20 ms: $(verdict "$d" "<=" 20)"
      elif [[ $kind == idle ]]; then
        printf '  %-26s %10s %12s %12s %s\n' "floor: $(grouped "$a") idle frames" "p50 $b" "p99 $c" "max $d" \
          "$e over 20 ms (nothing searched: the machine's own pauses)"
      fi
    done <"$logs/typing.tsv"
  fi

  # keys_table FILE TITLE FIRST_TARGET ALL_TARGET: the keystroke table of
  # keystroke_latency.
  keys_table() {
    local file=$1 title=$2 text=$3
    [[ -s $file ]] || return 0
    echo
    echo "$title"
    IFS=$'\t' read -r _ load build files memory facts hastext < <(grep '^ready' "$file")
    printf '  ready on open: %s ms from the stored copy (target <= 3000: %s); %s ms to build it from files\n' \
      "$(num "$load" 0)" "$(verdict "$load" "<=" 3000)" "$(num "$build" 0)"
    printf '  memory: %s for %s files (target <= %s MB per 1,000,000 files: %s) + %s of filter facts\n' \
      "$(mb "$memory")" "$(grouped "$files")" 40 \
      "$(verdict "$(calc "$memory / 1048576 / ($files / 1000000)")" "<=" 40)" "$(mb "$facts")"
    printf '  %-26s %5s %8s %8s %8s %10s %10s %10s %6s  %s\n' "query class" "keys" "first50" "first95" "first99" \
      "all50" "all95" "all99" "hits" "result"
    while IFS=$'\t' read -r label k f50 f95 f99 fmax a50 a95 a99 amax hits; do
      [[ $label == ready ]] && continue
      result="first p99<=16: $(verdict "$f99" "<=" 16)"
      if [[ $text == 1 && $label == *"3+"* ]]; then result="$result; all p95<=100: $(verdict "$a95" "<=" 100)"; fi
      printf '  %-26s %5s %8s %8s %8s %10s %10s %10s %6s  %s\n' "$label" "$k" "$f50" "$f95" "$f99" "$a50" "$a95" "$a99" \
        "$hits" "$result"
    done <"$file"
  }
  if wants search; then
    keys_table "$logs/keys-names.tsv" \
      "3b search as you type through the name index, $(grouped "$names_large")-file names-only index (ms; first = names, all = complete)" 0
    if [[ -s $logs/cli-search.tsv ]]; then
      echo "  tarnwick-cli search end to end (ms, median and worst of $((5 * runs)) runs):"
      while IFS=$'\t' read -r query median worst; do
        printf '    %-24s %8s %8s  %s\n' "$query" "$(num "$median" 0)" "$(num "$worst" 0)" "<=100: $(verdict "$median" "<=" 100)"
      done <"$logs/cli-search.tsv"
    fi
  fi
  if wants text; then
    keys_table "$logs/keys-text.tsv" "3c search as you type on the text corpus's index, with content (ms; first = names, all = with the text)" 1
  fi

  if wants vault; then
    for vault_mb in $vault_sizes; do
      tsv=$logs/vault-$vault_mb.tsv
      [[ -s $tsv ]] || continue
      echo
      size=$(awk -F'\t' '$1 == "size_mb" { print $2 }' "$tsv")
      kdf=$(awk -F'\t' '$1 == "kdf" { print $2 }' "$tsv")
      kdf_mb=$(awk -F'\t' '$1 == "kdf" { print $3 }' "$tsv")
      check=$(awk -F'\t' '$1 == "check" { print $2 }' "$tsv")
      delete=$(awk -F'\t' '$1 == "delete" { print $2 }' "$tsv")
      echo "4 vault, ${size} MB index (floor = read the file the step reads, write a copy, flush, just before it;"
      echo "  Argon2id 64 MiB/3 passes/4 lanes: $(num "$kdf" 3) s, $(num "$kdf_mb" 1) MB; quick_check alone: $(num "$check" 3) s;"
      cleanup=$(awk -F'\t' '$1 == "cleanup" { print $2 }' "$tsv")
      echo "  deleting a file of this size here: $(num "${delete:-0}" 3) s, twice after a lock: the plain index's space, the replaced vault;"
      echo "  file system: $(cat "$logs/vault-mount.txt" 2>/dev/null))"
      while IFS=$'\t' read -r op s peak derivations vfloor; do
        [[ $op == setup || $op == lock || $op == unlock ]] || continue
        # Lock and unlock: within 1.5 times the floor plus the key
        # derivation (a lock of the tool derives its key too). Setup also
        # writes a second copy of the index; it has no target.
        budget=$(calc "1.5 * $vfloor + $kdf")
        ratio=$(calc "$s / $vfloor")
        if [[ $op == setup ]]; then
          row "    $op" "$(num "$s" 3) s" "$(num "$vfloor" 3) s" "$(num "$ratio")x" "" "$derivations key derivation"
        else
          row "    $op" "$(num "$s" 3) s" "$(num "$vfloor" 3) s" "$(num "$ratio")x" "<= $(num "$budget" 2) s" \
            "$(verdict "$s" "<=" "$budget")"
        fi
        # A lock is timed until it is locked: the plain index has lost its
        # name. Giving back its space and deleting the replaced vault
        # follow, on a thread of their own in the desktop program; where
        # the file system discards freed blocks as it frees them, that is
        # most of a second each for 2 GB.
        if [[ $op == lock && -n $cleanup ]]; then
          row "      then, the clean-up after it" "$(num "$cleanup" 3) s" "" "" "" "(after the lock)"
        fi
        # Peak resident memory beyond the key derivation's own (64 MiB,
        # in the steps that derive) and SQLite's page cache (2 MB).
        beyond=$(calc "$peak - $derivations * $kdf_mb - 2")
        row "      peak memory beyond the derivation" "$(num "$beyond" 1) MB" "" "" "<= 64 MB" \
          "$(verdict "$beyond" "<=" 64)"
      done <"$tsv"
    done
  fi

  if wants micro && [[ -s $logs/micro.csv ]]; then
    echo
    echo "micro: hot text paths, MB/s of input per CPU second (median of $runs repetitions; ratio = read-pass floor / figure)"
    # With repetitions the median rows count; a single run has plain rows.
    pattern='^"[^"]*",'
    grep -q '_median",' "$logs/micro.csv" && pattern='_median",'
    awk -F',' -v pattern="$pattern" '
      $0 ~ pattern && $6 != "" {
        name = $1; gsub(/"/, "", name); sub(/_median$/, "", name)
        mbs = $6 / 1048576
        order[++n] = name; rate[name] = mbs; items[name] = $7
      }
      END {
        floor = rate["floor/read_pass"]
        for (i = 1; i <= n; i++) {
          nm = order[i]
          extra = items[nm] != "" ? sprintf("%.2f M calls/s", items[nm] / 1e6) : ""
          if (nm ~ /pasted/) extra = extra " (stops after 8 terms)"
          printf "    %-40s %12.1f MB/s %10.1fx  %s\n", nm, rate[nm], floor / rate[nm], extra
        }
      }' "$logs/micro.csv"
  fi
  if wants watch; then
    echo
    echo "7 watching (tarnwick-cli watch), tree of $(grouped "$(get watch.files)") files in $(grouped "$(get watch.folders)") folders"
    p95=$(get watch.latency_p95)
    row "    change to searchable, $latency_changes changes" "p95 $(num "$p95" 0) ms" "$(num "$(get watch.search_p50)" 0) ms search" \
      "" "p95 <= 2000 ms" "$(verdict "$p95" "<=" 2000)"
    row "        median" "$(num "$(get watch.latency_p50)" 0) ms" "" "" "" "(settle 500 ms)"
    bfloor=$(get watch.burst_floor)
    ratio=$(calc "$(get watch.burst_add) / $bfloor")
    row "    burst of $(grouped "$(get watch.burst_files)") new files, indexed" "$(num "$(get watch.burst_add)") s" \
      "$(num "$bfloor") s scan" "$(num "$ratio")x" "<= 2x" "$(verdict "$ratio" "<=" 2)"
    row "        of which copying them" "$(num "$(get watch.burst_copy)") s" "" "" "" ""
    ratio=$(calc "$(get watch.burst_remove) / $bfloor")
    row "    burst of $(grouped "$(get watch.burst_files)") deletions, gone" "$(num "$(get watch.burst_remove)") s" \
      "$(num "$bfloor") s scan" "$(num "$ratio")x" "<= 2x" "$(verdict "$ratio" "<=" 2)"
    cpu=$(get watch.idle_cpu)
    row "    CPU of an idle watch, per minute" "$(num "$cpu" 3) s" "" "" "<= 0.1 s" "$(verdict "$cpu" "<=" 0.1)"
    row "    watcher memory ($(grouped "$(get watch.watches)") watches)" "$(mb "$(calc "$(get watch.memory_kb) * 1024")")" \
      "$(mb "$(calc "$(get watch.rss_before_kb) * 1024")") before" "" "" "set up in $(num "$(get watch.setup_secs)") s"
    row "    RSS of the idle watch process" "$(mb "$(calc "$(get watch.idle_rss_kb) * 1024")")" "" "" "" ""
  fi
  echo
  echo "raw logs: $logs"
} | tee "$logs/table.txt"
