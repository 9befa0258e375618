// The writer's floor of a scan: the time the index writer alone needs to
// store the records of a tree, without enumeration threads, queues or
// workers around it.
//
//   writer_floor ROOT INDEX_PATH [--content]
//
// Walks ROOT (no links followed), builds each file's record as a scan does
// (name, parent, lower-case extension, kind, size, time; with --content the
// text extractContent gives, under the scan's content limit), and stores
// them into a fresh index at INDEX_PATH through Database::upsert in
// transactions of 1000 records, with FTS5's default merge settings and 4 KiB
// pages: the scan's writer as it was before names and text were written apart. Only
// the upserts and commits are timed; the walk and the extraction are not.
// Prints
//   records=N seconds=S
#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "extract/extract_content.h"
#include "index/database.h"
#include "scan/file_kinds.h"
#include "scan/file_names.h"
#include "scan/scan_options.h"

namespace {

constexpr int kRecordsPerTransaction = 1000;  // as the scan's writer

using Clock = std::chrono::steady_clock;

}  // namespace

int main(int argc, char** argv) {
  const bool content = argc == 4 && std::strcmp(argv[3], "--content") == 0;
  if (argc != 3 && !content) {
    std::fprintf(stderr, "usage: writer_floor ROOT INDEX_PATH [--content]\n");
    return 64;
  }
  namespace fs = std::filesystem;
  const std::string dbPath = argv[2];
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(dbPath + suffix);
  // The writer this floor stands for made its files with 4 KiB pages; a new
  // index now gets larger ones, unless the file already has its own.
  sqlite3* made = nullptr;
  const bool pagesSet = sqlite3_open(dbPath.c_str(), &made) == SQLITE_OK &&
                        sqlite3_exec(made, "PRAGMA page_size=4096; PRAGMA journal_mode=WAL;", nullptr, nullptr,
                                     nullptr) == SQLITE_OK;
  sqlite3_close(made);
  if (!pagesSet) {
    std::fprintf(stderr, "cannot make %s\n", dbPath.c_str());
    return 5;
  }
  Database db;
  if (!db.open(dbPath)) {
    std::fprintf(stderr, "cannot open %s\n", dbPath.c_str());
    return 5;
  }
  // The writer this floor stands for ran with FTS5's own merge settings; a
  // fresh index now starts with larger ones, so they are put back.
  for (const char* setting : {"INSERT INTO fts(fts, rank) VALUES('automerge', 4)",
                              "INSERT INTO fts(fts, rank) VALUES('hashsize', 1048576)"}) {
    if (sqlite3_exec(db.writerHandle(), setting, nullptr, nullptr, nullptr) != SQLITE_OK) return 5;
  }

  Clock::duration timed{};
  long long records = 0;
  int inBatch = 0;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(argv[1], fs::directory_options::none, ec), end; it != end;
       it.increment(ec)) {
    if (ec) break;
    struct stat st {};
    const std::string path = it->path().string();
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    FileRecord record;
    record.path = path;
    record.name = it->path().filename().string();
    record.parent = it->path().parent_path().string();
    record.ext = extensionOf(record.name);
    record.kind = std::string(fileKind(record.ext, record.path));
    record.size = st.st_size;
    record.modified = st.st_mtime;
    if (content && st.st_size > 0) {
      record.content = extractContent(record.path, record.ext, record.kind, record.size, kDefaultContentLimit);
    }
    const Clock::time_point start = Clock::now();
    if (inBatch == 0 && !db.begin()) return 1;
    int64_t id = 0;
    if (!db.upsert(record, id)) {
      std::fprintf(stderr, "upsert failed: %s\n", path.c_str());
      return 1;
    }
    if (++inBatch == kRecordsPerTransaction) {
      if (!db.commit()) return 1;
      inBatch = 0;
    }
    timed += Clock::now() - start;
    ++records;
  }
  const Clock::time_point start = Clock::now();
  if (inBatch > 0 && !db.commit()) return 1;
  db.close();  // the final checkpoint belongs to the writer's work too
  timed += Clock::now() - start;
  std::printf("records=%lld seconds=%.3f\n", records, std::chrono::duration<double>(timed).count());
  return 0;
}
