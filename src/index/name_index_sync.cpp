#include "index/name_index_sync.h"

#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/sqlite_handles.h"
#include "index/fts_tokenizer.h"
#include "index/own_tables.h"
#include "index/small_cache.h"

namespace {

// Rows read between two looks at the stop flag.
constexpr int kRowsPerStopCheck = 4096;

constexpr const char* kAllFilesSql = "SELECT id, parent, name, ext, kind, size, modified FROM files ORDER BY id";
constexpr const char* kFilesAboveSql =
    "SELECT id, parent, name, ext, kind, size, modified FROM files WHERE id > ? ORDER BY id";
constexpr const char* kOneFileSql = "SELECT id, parent, name, ext, kind, size, modified FROM files WHERE id = ?";

// A read transaction for the life of the object, unless the connection is in
// one already (the caller's, read or write).
class ReadTransaction {
 public:
  explicit ReadTransaction(sqlite3* db) : db_(db) {
    if (db_ && sqlite3_get_autocommit(db_)) own_ = sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  ~ReadTransaction() {
    if (own_) sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
  }
  ReadTransaction(const ReadTransaction&) = delete;
  ReadTransaction& operator=(const ReadTransaction&) = delete;

 private:
  sqlite3* db_;
  bool own_ = false;
};

std::string_view columnView(sqlite3_stmt* stmt, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
  if (!text) return std::string_view();
  // Up to the first NUL, as the writer binds text.
  return std::string_view(text);
}

NamedFile rowFile(sqlite3_stmt* stmt) {
  NamedFile file;
  file.id = sqlite3_column_int64(stmt, 0);
  file.parent = columnView(stmt, 1);
  file.name = columnView(stmt, 2);
  file.ext = columnView(stmt, 3);
  file.kind = columnView(stmt, 4);
  file.size = sqlite3_column_int64(stmt, 5);
  file.modified = sqlite3_column_int64(stmt, 6);
  return file;
}

bool stopped(const std::atomic<bool>* stop) { return stop && stop->load(); }

// SQLite's variable-length integer, as FTS5 writes its totals: big-endian
// groups of 7 bits, the ninth byte whole. Bytes used, 0 when cut short.
size_t readVarint(const unsigned char* p, size_t n, uint64_t& out) {
  uint64_t value = 0;
  for (size_t i = 0; i < n && i < 9; ++i) {
    if (i == 8) {
      out = (value << 8) | p[i];
      return 9;
    }
    value = (value << 7) | (p[i] & 0x7F);
    if ((p[i] & 0x80) == 0) {
      out = value;
      return i + 1;
    }
  }
  return 0;
}

}  // namespace

bool buildNameIndex(sqlite3* db, FtsTokenizer& tokenizer, SyncedNameIndex& out, const std::atomic<bool>* stop,
                    int rowsPerCompaction) {
  out = SyncedNameIndex();
  if (!db || !tokenizer.ok() || rowsPerCompaction <= 0) return false;
  ReadTransaction transaction(db);
  const std::optional<int64_t> seq = lastChangeSeq(db);
  SqliteStatement stmt(db, kAllFilesSql);
  if (!seq || !stmt.ok()) return false;
  SqliteStatement count(db, "SELECT count(*) FROM files");
  if (count.ok() && sqlite3_step(count.get()) == SQLITE_ROW) {
    out.index.reserve(static_cast<size_t>(std::max<int64_t>(0, sqlite3_column_int64(count.get(), 0))));
  }
  int rc;
  int rows = 0;
  while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
    out.index.upsert(rowFile(stmt.get()), tokenizer);
    if (++rows % kRowsPerStopCheck == 0 && stopped(stop)) break;
    if (rows % rowsPerCompaction == 0) {
      out.index.compact();
      out.index.reserve(static_cast<size_t>(rowsPerCompaction));
    }
  }
  out.index.compact();
  if (rc != SQLITE_DONE) {
    out = SyncedNameIndex();
    return false;
  }
  out.index.setHasText(indexHasText(db));
  out.seq = *seq;
  out.ready = true;
  return true;
}

CatchUpResult catchUpNameIndex(sqlite3* db, FtsTokenizer& tokenizer, SyncedNameIndex& synced) {
  if (!db || !tokenizer.ok()) return CatchUpResult::kFailed;
  ReadTransaction transaction(db);
  const std::optional<int64_t> last = lastChangeSeq(db);
  if (!last) return CatchUpResult::kFailed;
  if (*last < synced.seq) return CatchUpResult::kStale;  // not the journal this index was made from
  if (*last > synced.seq) {
    // The journal must still hold the entry right after this index's
    // position; older ones may have been trimmed.
    SqliteStatement first(db, "SELECT min(seq) FROM tw_changes WHERE seq > ?");
    if (!first.ok()) return CatchUpResult::kFailed;
    sqlite3_bind_int64(first.get(), 1, synced.seq);
    if (sqlite3_step(first.get()) != SQLITE_ROW) return CatchUpResult::kFailed;
    if (sqlite3_column_int64(first.get(), 0) != synced.seq + 1) return CatchUpResult::kStale;

    std::vector<int64_t> changed;
    SqliteStatement ids(db, "SELECT DISTINCT id FROM tw_changes WHERE seq > ?");
    SqliteStatement row(db, kOneFileSql);
    if (!ids.ok() || !row.ok()) return CatchUpResult::kFailed;
    sqlite3_bind_int64(ids.get(), 1, synced.seq);
    int rc;
    while ((rc = sqlite3_step(ids.get())) == SQLITE_ROW) changed.push_back(sqlite3_column_int64(ids.get(), 0));
    if (rc != SQLITE_DONE) return CatchUpResult::kFailed;
    for (const int64_t id : changed) {
      sqlite3_reset(row.get());
      sqlite3_bind_int64(row.get(), 1, id);
      rc = sqlite3_step(row.get());
      if (rc == SQLITE_ROW) {
        synced.index.upsert(rowFile(row.get()), tokenizer);
      } else if (rc == SQLITE_DONE) {
        synced.index.remove(id);
      } else {
        return CatchUpResult::kFailed;
      }
    }
  }
  SqliteStatement added(db, kFilesAboveSql);
  if (!added.ok()) return CatchUpResult::kFailed;
  sqlite3_bind_int64(added.get(), 1, synced.index.maxId());
  int rc;
  while ((rc = sqlite3_step(added.get())) == SQLITE_ROW) synced.index.upsert(rowFile(added.get()), tokenizer);
  if (rc != SQLITE_DONE) return CatchUpResult::kFailed;
  if (synced.index.wantsCompaction()) synced.index.compact();
  synced.index.setHasText(indexHasText(db));
  synced.seq = *last;
  synced.ready = true;
  return CatchUpResult::kCurrent;
}

CatchUpResult rankNameIndex(sqlite3* db, FtsTokenizer& tokenizer, SyncedNameIndex& synced) {
  ReadTransaction transaction(db);
  const CatchUpResult caughtUp = catchUpNameIndex(db, tokenizer, synced);
  if (caughtUp != CatchUpResult::kCurrent) return caughtUp;
  SqliteStatement has(db, "SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = 'idx_files_name'");
  if (!has.ok()) return CatchUpResult::kFailed;
  const int found = sqlite3_step(has.get());
  if (found == SQLITE_DONE) return CatchUpResult::kCurrent;
  if (found != SQLITE_ROW) return CatchUpResult::kFailed;
  SqliteStatement walk(db, "SELECT id FROM files ORDER BY name COLLATE NOCASE, id");
  if (!walk.ok()) return CatchUpResult::kFailed;
  std::vector<uint32_t> ids;
  ids.reserve(synced.index.fileCount());
  int rc;
  while ((rc = sqlite3_step(walk.get())) == SQLITE_ROW) {
    const int64_t id = sqlite3_column_int64(walk.get(), 0);
    if (id >= 0 && id <= int64_t{UINT32_MAX}) ids.push_back(static_cast<uint32_t>(id));
  }
  if (rc != SQLITE_DONE) return CatchUpResult::kFailed;
  synced.index.rankNames(ids);
  return CatchUpResult::kCurrent;
}

bool indexHasText(sqlite3* db) {
  // FTS5's totals (its "averages" record, id 1 of fts_data): the row count,
  // then the tokens of each column: name, path, content.
  SqliteStatement stmt(db, "SELECT block FROM fts_data WHERE id = 1");
  if (!stmt.ok() || sqlite3_step(stmt.get()) != SQLITE_ROW) return true;
  const auto* p = static_cast<const unsigned char*>(sqlite3_column_blob(stmt.get(), 0));
  size_t n = static_cast<size_t>(sqlite3_column_bytes(stmt.get(), 0));
  uint64_t value = 0;
  for (int field = 0; field < 4; ++field) {  // rows, name, path, content
    const size_t used = p ? readVarint(p, n, value) : 0;
    if (used == 0) return true;
    p += used;
    n -= used;
  }
  return value != 0;
}

namespace {

// While it lives, `db` reads its file through a mapping of it rather than
// copying pages into its cache: a large read (the stored name index)
// touches no fresh memory for the cache. Afterwards the mapping goes, so
// that pages read once do not stay counted to the process.
class MappedReads {
 public:
  explicit MappedReads(sqlite3* db) : db_(db) {
    sqlite3_exec(db_, "PRAGMA mmap_size=2147418112", nullptr, nullptr, nullptr);
  }
  ~MappedReads() { sqlite3_exec(db_, "PRAGMA mmap_size=0", nullptr, nullptr, nullptr); }
  MappedReads(const MappedReads&) = delete;
  MappedReads& operator=(const MappedReads&) = delete;

 private:
  sqlite3* db_;
};

}  // namespace

bool loadNameSnapshot(sqlite3* db, SyncedNameIndex& out, bool withFacts) {
  out = SyncedNameIndex();
  if (!db) return false;
  MappedReads mapped(db);
  ReadTransaction transaction(db);
  const std::optional<int64_t> seq = metaInteger(db, kMetaNameIndexSeq);
  const std::optional<int64_t> last = lastChangeSeq(db);
  if (!seq || !last || *seq > *last) return false;
  // The parts in order, read straight into the index's arrays: a stored
  // copy of tens of megabytes is copied once.
  std::vector<std::pair<int64_t, int>> parts;
  uint64_t total = 0;
  {
    SqliteStatement list(db, "SELECT part, length(data) FROM tw_name_index ORDER BY part");
    if (!list.ok()) return false;
    int rc;
    while ((rc = sqlite3_step(list.get())) == SQLITE_ROW) {
      parts.emplace_back(sqlite3_column_int64(list.get(), 0), sqlite3_column_int(list.get(), 1));
      total += static_cast<uint64_t>(std::max(0, parts.back().second));
    }
    if (rc != SQLITE_DONE || parts.empty()) return false;
  }
  size_t part = 0;
  int offset = 0;
  sqlite3_blob* blob = nullptr;
  const auto read = [&](void* into, size_t n) {
    auto* to = static_cast<char*>(into);
    while (n > 0) {
      if (part >= parts.size()) return false;
      const int chunk = static_cast<int>(std::min<size_t>(n, static_cast<size_t>(parts[part].second - offset)));
      // Null: bytes passed over, never read (nor their pages touched, nor
      // their row opened).
      if (to != nullptr && chunk > 0) {
        if (!blob && sqlite3_blob_open(db, "main", "tw_name_index", "data", parts[part].first, 0, &blob) != SQLITE_OK) {
          return false;
        }
        if (sqlite3_blob_read(blob, to, chunk, offset) != SQLITE_OK) return false;
        to += chunk;
      }
      n -= static_cast<size_t>(chunk);
      offset += chunk;
      if (offset >= parts[part].second) {
        sqlite3_blob_close(blob);
        blob = nullptr;
        ++part;
        offset = 0;
      }
    }
    return true;
  };
  ByteSource in(read, total);
  const bool loaded = out.index.load(in, withFacts);
  sqlite3_blob_close(blob);
  if (!loaded) {
    out = SyncedNameIndex();
    return false;
  }
  out.seq = *seq;
  return true;
}

bool saveNameSnapshot(sqlite3* writer, SyncedNameIndex& synced, size_t partBytes) {
  if (!writer || sqlite3_get_autocommit(writer) || partBytes == 0) return false;
  if (sqlite3_exec(writer, "DELETE FROM tw_name_index", nullptr, nullptr, nullptr) != SQLITE_OK) return false;
  SqliteStatement insert(writer, "INSERT INTO tw_name_index(part, data) VALUES(?, ?)");
  if (!insert.ok()) return false;
  // Written a part at a time as the index gives its bytes: one part in
  // memory, never a whole second copy of the index; and no single value of
  // the database grows huge.
  std::vector<char> buffer;
  buffer.reserve(partBytes);
  int64_t part = 0;
  const auto storePart = [&] {
    sqlite3_reset(insert.get());
    sqlite3_bind_int64(insert.get(), 1, part++);
    sqlite3_bind_blob(insert.get(), 2, buffer.data(), static_cast<int>(buffer.size()), SQLITE_STATIC);
    const bool stored = sqlite3_step(insert.get()) == SQLITE_DONE;
    buffer.clear();
    return stored;
  };
  ByteSink out([&](const char* data, size_t n) {
    while (n > 0) {
      const size_t take = std::min(n, partBytes - buffer.size());
      buffer.insert(buffer.end(), data, data + take);
      data += take;
      n -= take;
      if (buffer.size() == partBytes && !storePart()) return false;
    }
    return true;
  });
  if (!synced.index.save(out) || (!buffer.empty() && !storePart())) return false;
  return setMetaInteger(writer, kMetaNameIndexSeq, synced.seq) &&
         setMetaInteger(writer, kMetaNameIndexMaxId, synced.index.maxId()) &&
         setMetaInteger(writer, kMetaNameIndexFormat, NameIndex::kFormatVersion);
}

namespace {

// True when the stored copy already reflects every commit: its journal
// position is the journal's last and its largest id the table's.
bool snapshotCurrent(sqlite3* db) {
  ReadTransaction transaction(db);
  const std::optional<int64_t> seq = metaInteger(db, kMetaNameIndexSeq);
  const std::optional<int64_t> maxId = metaInteger(db, kMetaNameIndexMaxId);
  const std::optional<int64_t> format = metaInteger(db, kMetaNameIndexFormat);
  const std::optional<int64_t> last = lastChangeSeq(db);
  if (format != std::optional<int64_t>(NameIndex::kFormatVersion)) return false;
  SqliteStatement top(db, "SELECT coalesce(max(id), 0) FROM files");
  if (!seq || !maxId || !last || !top.ok() || sqlite3_step(top.get()) != SQLITE_ROW) return false;
  return *seq == *last && *maxId == sqlite3_column_int64(top.get(), 0);
}

}  // namespace

bool storeNameSnapshot(const std::string& databasePath, FtsTokenizer& tokenizer, SyncedNameIndex& synced,
                       int waitMilliseconds) {
  sqlite3* db = nullptr;
  // Never creates the file: it is there, or there is nothing to store.
  if (databasePath.empty() ||
      sqlite3_open_v2(databasePath.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return false;
  }
  sqlite3_busy_timeout(db, waitMilliseconds);
  sqlite3_exec(db, "PRAGMA temp_store=MEMORY", nullptr, nullptr, nullptr);
  bool ok = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
  if (ok) {
    ok = catchUpNameIndex(db, tokenizer, synced) == CatchUpResult::kCurrent && saveNameSnapshot(db, synced);
    ok = sqlite3_exec(db, ok ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr) == SQLITE_OK && ok;
  }
  sqlite3_close(db);
  return ok;
}

bool refreshNameSnapshot(sqlite3* writer, const std::atomic<bool>* stop) {
  if (!writer || !sqlite3_get_autocommit(writer)) return false;
  if (snapshotCurrent(writer)) return true;
  FtsTokenizer tokenizer;
  if (!tokenizer.ok()) return false;
  // The index is made or brought up to date in memory and written once: the
  // writer's cache (full after a scan) is given back for that while.
  SmallCache cache(writer, kBuildCacheKib);
  if (sqlite3_exec(writer, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return false;
  SyncedNameIndex synced;
  bool changed = true;
  if (loadNameSnapshot(writer, synced)) {
    const int64_t seq = synced.seq;
    const int64_t maxId = synced.index.maxId();
    const CatchUpResult result = catchUpNameIndex(writer, tokenizer, synced);
    if (result == CatchUpResult::kCurrent) {
      changed = synced.seq != seq || synced.index.maxId() != maxId;
    } else {
      synced = SyncedNameIndex();
    }
  }
  bool ok = synced.ready || buildNameIndex(writer, tokenizer, synced, stop);
  if (ok && changed) ok = saveNameSnapshot(writer, synced);
  if (ok && changed) {
    SqliteStatement trim(writer, "DELETE FROM tw_changes WHERE seq <= ?");
    if (trim.ok()) {
      sqlite3_bind_int64(trim.get(), 1, synced.seq - kJournalSlack);
      sqlite3_step(trim.get());
    }
  }
  if (!ok || stopped(stop) || !changed) {
    sqlite3_exec(writer, "ROLLBACK", nullptr, nullptr, nullptr);
    return ok && !stopped(stop);
  }
  return sqlite3_exec(writer, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
}
