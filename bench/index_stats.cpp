// Facts about an index for the benchmark table.
//
//   index_stats INDEX_PATH
//
// Prints "files=N text_bytes=B": the rows of `files` and the bytes of text
// stored in the `fts` table's content column. Opens the file read-only.
#include <sqlite3.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: index_stats INDEX_PATH\n");
    return 64;
  }
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "cannot open %s\n", argv[1]);
    sqlite3_close(db);
    return 5;
  }
  long long values[2] = {-1, -1};
  const char* const queries[2] = {"SELECT count(*) FROM files", "SELECT coalesce(sum(length(content)), 0) FROM fts"};
  for (int i = 0; i < 2; ++i) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, queries[i], -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW) {
      values[i] = sqlite3_column_int64(stmt, 0);
    }
    sqlite3_finalize(stmt);
  }
  sqlite3_close(db);
  std::printf("files=%lld text_bytes=%lld\n", values[0], values[1]);
  return values[0] < 0 || values[1] < 0 ? 1 : 0;
}
