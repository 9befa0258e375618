// The in-memory name index of an index file: how long it takes to build
// from `files` and to load from its stored copy, how much memory it holds,
// and the size of the stored copy.
//
//   name_index_probe INDEX_PATH
//
// Prints one line:
//   files=N build_s=S load_s=S catchup_s=S memory_bytes=B stored_bytes=B rss_build_kb=K
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "index/database.h"
#include "index/fts_tokenizer.h"
#include "index/name_index_sync.h"

namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

long residentKb() {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[256];
  long kb = 0;
  while (std::fgets(line, sizeof line, f)) {
    if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1) break;
  }
  std::fclose(f);
  return kb;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: name_index_probe INDEX_PATH\n");
    return 64;
  }
  Database db;
  if (!db.open(argv[1])) {
    std::fprintf(stderr, "cannot open %s\n", argv[1]);
    return 5;
  }
  FtsTokenizer tokenizer;
  auto start = std::chrono::steady_clock::now();
  SyncedNameIndex built;
  if (!buildNameIndex(db.readerHandle(), tokenizer, built)) return 1;
  const double buildSeconds = secondsSince(start);
  const long rssBuild = residentKb();
  const size_t memory = built.index.memoryBytes();
  const size_t files = built.index.fileCount();

  // The stored copy, written as a scan leaves it, then loaded.
  refreshNameSnapshot(db.writerHandle());
  start = std::chrono::steady_clock::now();
  SyncedNameIndex loaded;
  const bool ok = loadNameSnapshot(db.readerHandle(), loaded);
  const double loadSeconds = secondsSince(start);
  start = std::chrono::steady_clock::now();
  catchUpNameIndex(db.readerHandle(), tokenizer, loaded);
  const double catchUpSeconds = secondsSince(start);
  sqlite3_stmt* stmt = nullptr;
  long long stored = 0;
  if (sqlite3_prepare_v2(db.readerHandle(), "SELECT coalesce(sum(length(data)), 0) FROM tw_name_index", -1, &stmt,
                         nullptr) == SQLITE_OK &&
      sqlite3_step(stmt) == SQLITE_ROW) {
    stored = sqlite3_column_int64(stmt, 0);
  }
  sqlite3_finalize(stmt);
  std::printf("files=%zu build_s=%.3f load_s=%.3f catchup_s=%.3f memory_bytes=%zu stored_bytes=%lld rss_build_kb=%ld loaded=%d\n",
              files, buildSeconds, loadSeconds, catchUpSeconds, memory, stored, rssBuild, ok ? 1 : 0);
  return 0;
}
