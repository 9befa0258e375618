#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/sqlite_handles.h"
#include "index/file_record.h"
#include "index/search_hit.h"
#include "index/stored_file.h"
#include "platform/native_path.h"

// The index database: one SQLite file in WAL mode with two connections.
//
// The `writer` (read-write) belongs to the scan's writer thread while a scan
// runs and to the UI thread otherwise; the `reader` (query_only) belongs to
// the UI thread. The class has no lock of its own: each connection is used by
// one thread at a time (SQLite's FULLMUTEX guards each call). The reader sees
// the writer's last commit.
class Database {
 public:
  Database() = default;
  ~Database();  // closes, so no handle outlives the object
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Opens (after closing) the database at `path`, creating its folder
  // (private) and the file (0600) when missing. True when both connections
  // are open, the schema exists and the writer's statements are prepared;
  // on false the object is Closed.
  bool open(const NativeString& path);
  // Finalizes the statements and closes both connections, abandoning an open
  // transaction. Safe on a Closed object.
  void close();
  bool isOpen() const { return writer_ != nullptr; }

  // Runs the schema batch on the writer.
  bool ensureSchema();
  // Rows of `files`; 0 when Closed or on error. Reader.
  int64_t countFiles() const;
  // The stored text of file `id`; "" when none. Reader.
  std::string content(int64_t id) const;
  // Replaces the stored text of file `id` (up to its first NUL byte); a file
  // whose `fts` row is not written yet (FtsBacklog) gets it with this text.
  // True when the update ran to completion, also when no row matched.
  // Writer.
  bool updateContent(int64_t id, const std::string& text);

  // Writer operations, for one thread at a time.
  bool prepareWriter();
  // Opens a write transaction ("BEGIN IMMEDIATE"); a second begin does not
  // nest and returns true.
  bool begin();
  // Inserts or updates the `files` row of record.path and replaces its `fts`
  // row. True when both tables hold the record.
  bool upsert(const FileRecord& record);
  // The same, also giving the file's id (the upsert's RETURNING id) in `id`
  // whenever the `files` row was written, even when the `fts` insert then
  // failed; `id` is left alone when nothing was written.
  bool upsert(const FileRecord& record, int64_t& id);
  // Writes only the `files` row of `record` (the upsert above without its
  // `fts` row): for a writer that fills `fts` later (FtsBacklog). `id` is the
  // row's id when it was written.
  bool upsertFileRow(const FileRecord& record, int64_t& id);
  // The same for a path the caller found no row for: a plain insert (half
  // the work of the upsert), the upsert when the path has a row after all.
  bool insertFileRow(const FileRecord& record, int64_t& id);
  bool commit();
  void rollback();
  bool inTransaction() const { return inTransaction_; }

  // Up to `limit` stored files whose path starts with `prefix` byte for byte
  // and sorts after `after` (byte order), in path order: a page of a walk
  // through the rows under one folder, bounded in memory. An empty prefix
  // gives nothing. Writer (it sees the writer's own uncommitted changes).
  std::vector<StoredPath> filesUnder(const std::string& prefix, const std::string& after, int limit) const;
  // Removes each file of `ids` from `files` and `fts`, all or none of them
  // (a savepoint inside the open transaction), so that once committed a
  // reader sees each file whole or gone, never one table's row without the
  // other's. Needs an open transaction (begin): false without one, and
  // false, with nothing removed, when a delete fails. An id without rows is
  // no failure. Writer.
  bool removeFiles(std::span<const int64_t> ids);

  // The database file as SQLite opened it; "" when Closed. For the other
  // read-only connections of a scan (StoredFileLookup).
  std::string filePath() const;

  // Every file whose name, path or text matches each query word as a word
  // prefix, best first, at most `limit` (negative: no limit). Reader.
  std::vector<SearchHit> search(const std::string& query, int limit) const;

  // A read-only (query_only) connection of its own to this database's file,
  // for a search thread; null when Closed or when it cannot be opened. The
  // caller owns it, uses it from one thread at a time and lets it go before
  // this object is closed.
  SqliteConnection openSearchConnection() const;
  // A read-write connection of its own to this database's file, set up as
  // the writer is, for one large piece of writing that then ends (filling
  // `fts` many rows at a time). FTS5 keeps its table of terms not yet
  // written per connection, at the largest size it ever reached, and walks
  // all of it each time it writes them out (every commit and every
  // statement savepoint); grown by a large fill on the long-lived writer,
  // it would slow each of its later small writes tenfold. Null when Closed
  // or when it cannot be opened. Used while the writer has no transaction
  // open, by the writer's thread, and let go before this object is closed.
  SqliteConnection openWriteConnection() const;
  // The same search as `search`, on `connection`. `completed` (when given)
  // is set to true only when the statement ran to its end: false when it was
  // stopped (setStopCheck) or failed, the hits then being partial.
  static std::vector<SearchHit> searchOn(sqlite3* connection, const std::string& query, int limit,
                                         bool* completed = nullptr);
  // Installs `shouldStop` on `connection` (a progress handler): called with
  // `context` every kStopCheckInterval virtual machine steps of a running
  // statement, on the thread that runs it; a nonzero return stops the
  // statement. Null removes it.
  static void setStopCheck(sqlite3* connection, int (*shouldStop)(void*), void* context);
  static constexpr int kStopCheckInterval = 1000;  // steps: well under a millisecond

  // The raw connections, for the tests of this class and for code that
  // must run a fixed statement of its own. Null when Closed.
  sqlite3* writerHandle() const { return writer_.get(); }
  sqlite3* readerHandle() const { return reader_.get(); }

 private:
  SqliteConnection writer_;
  SqliteConnection reader_;
  // Finalized before the connections close (members end in reverse order).
  SqliteStatement upsertStmt_;
  SqliteStatement insertStmt_;
  SqliteStatement ftsDeleteStmt_;
  SqliteStatement ftsInsertStmt_;
  bool inTransaction_ = false;
};
