#include "extract/sqlite_text.h"

#include <sqlite3.h>

#include <array>
#include <memory>
#include <string_view>
#include <vector>

#include "common/sqlite_handles.h"
#include "extract/open_file_vfs.h"
#include "platform/file_read.h"
#include "platform/scratch_folder.h"

namespace {

constexpr std::string_view kSqliteHeader{"SQLite format 3\0", 16};

// Table names ending like this are the shadow tables of full-text-search
// tables: their content is already in the table they belong to.
constexpr std::array<std::string_view, 8> kShadowSuffixes = {
    "_data", "_idx", "_content", "_docsize", "_config", "_segments", "_segdir", "_stat"};

constexpr size_t kMaxTables = 40;
constexpr size_t kMaxValueBytes = 2000;
// A row line is closed once it grows beyond this.
constexpr size_t kMaxLineBytes = 4000;
// Another program holding a lock should not stall a worker.
constexpr int kBusyTimeoutMs = 250;
// The largest string or BLOB the connection will load: SQLite reads a whole
// value before any of it can be taken, so a huge value would otherwise cost
// its full size in memory. A table with a larger value ends its sampling
// there.
constexpr int kMaxLoadedValueBytes = 16 << 20;
// Work bound for the whole call, in virtual-machine steps (checked every
// kProgressInterval steps): the sampling of 40 x 100 rows needs far less,
// so only a pathological file ever reaches it.
constexpr int kProgressInterval = 1000;
constexpr int kMaxProgressCalls = 200000;

// A database with a live write-ahead log is read from a copy of both when
// together they hold at most this much: copying costs time and scratch
// space, and the work bounds take little of a larger database anyway. A
// larger one is read alone, without its newest changes.
constexpr uint64_t kMaxCopyBytes = 64ull << 20;
// The header of a write-ahead log: magic, version, page size, checkpoint
// sequence, two salts and a checksum.
constexpr size_t kLogHeaderBytes = 32;

constexpr const char* kTableListSql =
    "SELECT name, sql FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%' ORDER BY name";

// A prepared statement with the few reads this file makes of its rows.
class Statement {
 public:
  Statement(sqlite3* db, std::string_view sql) : stmt_(db, sql) {}

  bool ok() const { return stmt_.ok(); }
  bool step() { return sqlite3_step(stmt_.get()) == SQLITE_ROW; }
  // The text of column `i`; null for NULL.
  const char* text(int i) const { return reinterpret_cast<const char*>(sqlite3_column_text(stmt_.get(), i)); }
  std::string_view textView(int i) const {
    const char* t = text(i);
    return t ? std::string_view(t, static_cast<size_t>(sqlite3_column_bytes(stmt_.get(), i))) : std::string_view();
  }
  int type(int i) const { return sqlite3_column_type(stmt_.get(), i); }

 private:
  SqliteStatement stmt_;
};

bool isShadowTable(std::string_view name) {
  for (const std::string_view suffix : kShadowSuffixes) {
    if (name.size() >= suffix.size() && name.substr(name.size() - suffix.size()) == suffix) return true;
  }
  return false;
}

// A file: URI for `path`: every byte but unreserved ones and '/' is
// percent-encoded, so '?', '#' and '%' in a name stay part of the path.
// `parameters` follow the '?'.
std::string fileUri(const std::string& path, std::string_view parameters) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  // "file://" and an absolute path: an empty authority, so a path starting
  // with "//" is not taken for a host name.
  std::string uri = (!path.empty() && path.front() == '/') ? "file://" : "file:";
  for (const char c : path) {
    const unsigned char u = static_cast<unsigned char>(c);
    const bool plain = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-' ||
                       u == '.' || u == '_' || u == '~' || u == '/';
    if (plain) {
      uri.push_back(c);
    } else {
      uri.push_back('%');
      uri.push_back(kHex[u >> 4]);
      uri.push_back(kHex[u & 15]);
    }
  }
  uri.push_back('?');
  uri += parameters;
  return uri;
}

int stopRunawayWork(void* calls) {
  int& count = *static_cast<int*>(calls);
  return ++count > kMaxProgressCalls ? 1 : 0;
}

// Opens the database `uri` read-only through `vfs` (null: the default) with
// defensive settings; null when it cannot be opened. `progressCalls` must
// outlive the connection.
SqliteConnection openDatabase(const std::string& uri, const char* vfs, int& progressCalls) {
  sqlite3* raw = nullptr;
  const int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI | SQLITE_OPEN_NOFOLLOW;
  const int rc = sqlite3_open_v2(uri.c_str(), &raw, flags, vfs);
  SqliteConnection db(raw);
  if (rc != SQLITE_OK) return nullptr;
  sqlite3* h = db.get();
  // The file's schema is not trusted: no functions or virtual tables with
  // side effects from it, no extension loading, no shadow-table writes,
  // no triggers or views.
  sqlite3_db_config(h, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(h, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(h, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
  sqlite3_db_config(h, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
  sqlite3_db_config(h, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
  sqlite3_limit(h, SQLITE_LIMIT_LENGTH, kMaxLoadedValueBytes);
  sqlite3_limit(h, SQLITE_LIMIT_ATTACHED, 0);
  sqlite3_busy_timeout(h, kBusyTimeoutMs);
  sqlite3_progress_handler(h, kProgressInterval, stopRunawayWork, &progressCalls);
  // Check cell sizes while reading: a corrupt page is then an error, not a
  // surprise deeper down.
  sqlite3_exec(h, "PRAGMA cell_size_check=ON", nullptr, nullptr, nullptr);
  return db;
}

std::string quoteIdentifier(std::string_view name) {
  std::string quoted = "\"";
  for (const char c : name) {
    if (c == '"') quoted.push_back('"');
    quoted.push_back(c);
  }
  quoted.push_back('"');
  return quoted;
}

// Lists the tables with their CREATE statements; returns their names.
std::vector<std::string> listTables(sqlite3* db, std::string& out, uint64_t limit) {
  std::vector<std::string> tables;
  Statement list(db, kTableListSql);
  if (!list.ok()) return tables;
  while (tables.size() < kMaxTables && list.step()) {
    if (!list.text(0)) continue;
    const std::string_view name = list.textView(0);
    if (isShadowTable(name)) continue;
    tables.emplace_back(name);
    if (out.size() < limit) {
      out += "\n-- ";
      out += name;
      out.push_back('\n');
      out += list.textView(1);
      out.push_back('\n');
    }
  }
  return tables;
}

std::vector<std::string> columnNames(sqlite3* db, const std::string& quotedName) {
  std::vector<std::string> names;
  Statement info(db, "PRAGMA table_info(" + quotedName + ")");
  if (!info.ok()) return names;
  while (info.step()) {
    if (info.text(1)) names.emplace_back(info.textView(1));
  }
  return names;
}

// Appends "[table]" and up to 100 of its rows.
void sampleTable(sqlite3* db, const std::string& table, std::string& out, uint64_t limit) {
  const std::string quoted = quoteIdentifier(table);
  const std::vector<std::string> columns = columnNames(db, quoted);
  if (columns.empty()) return;
  Statement rows(db, "SELECT * FROM " + quoted + " LIMIT 100");
  if (!rows.ok()) return;
  out += "\n[";
  out += table;
  out += "]\n";
  std::string line;
  while (out.size() < limit && rows.step()) {
    line.clear();
    for (size_t i = 0; i < columns.size(); ++i) {
      const int col = static_cast<int>(i);
      if (rows.type(col) == SQLITE_BLOB || !rows.text(col)) continue;
      const std::string_view value = rows.textView(col);
      line += columns[i];
      line += ": ";
      line += value.substr(0, kMaxValueBytes);
      line += "  ";
      if (line.size() > kMaxLineBytes) break;
    }
    if (!line.empty()) {
      out += line;
      out.push_back('\n');
    }
  }
}

// The listing and the sampled rows of an open database.
std::string textOfDatabase(sqlite3* db, uint64_t limit) {
  std::string out;
  const std::vector<std::string> tables = listTables(db, out, limit);
  for (const std::string& table : tables) {
    if (out.size() >= limit) break;
    sampleTable(db, table, out, limit);
  }
  if (out.size() > limit) out.resize(static_cast<size_t>(limit));
  return out;
}

// The text of the database open as `file`, read through that very handle
// as an immutable file: nothing beside it is read or made, so changes
// still only in another program's write-ahead log are not seen.
std::string textOfFileAlone(const ReadOnlyFile& file, uint64_t limit) {
  const char* vfs = openFileVfsName();
  if (vfs == nullptr) return std::string();
  const OpenFileVfsEntry entry(file);
  int progressCalls = 0;
  const SqliteConnection db = openDatabase(fileUri(entry.name(), "mode=ro&immutable=1"), vfs, progressCalls);
  return db ? textOfDatabase(db.get(), limit) : std::string();
}

// Reads the first bytes of a write-ahead log: its header names the log's
// generation (checkpoint sequence and salts), which changes when the
// writer starts the log over.
std::string logHeader(const ReadOnlyFile& log) {
  std::string header(kLogHeaderBytes, '\0');
  const int64_t got = log.readAt(0, header.data(), header.size());
  return got == static_cast<int64_t>(header.size()) ? header : std::string();
}

// The text of the database open as `file` together with the committed
// changes in the write-ahead log beside it, read from a private copy of
// both in a scratch folder (SQLite makes its -shm file there, never beside
// the user's file). False when there is no log with frames, the two exceed
// the copy bound, or no consistent copy could be made: the caller then
// reads the file alone.
bool textWithLog(const ReadOnlyFile& file, const NativeString& path, uint64_t limit, std::string& out) {
  ReadOnlyFile log;
  if (!log.open(path + TW_NATIVE("-wal"))) return false;
  const int64_t logSize = log.size();
  const int64_t fileSize = file.size();
  // A database file still empty holds all its pages in the log.
  if (logSize <= static_cast<int64_t>(kLogHeaderBytes) || fileSize < 0 ||
      static_cast<uint64_t>(fileSize) + static_cast<uint64_t>(logSize) > kMaxCopyBytes) {
    return false;
  }
  const std::string header = logHeader(log);
  if (header.empty()) return false;
  const ScratchFolder scratch;
  if (!scratch.ok()) return false;
  const NativeString copy = joinPath(scratch.path(), TW_NATIVE("copy.db"));
  const NativeString logCopy = copy + TW_NATIVE("-wal");
  uint64_t fileCopied = 0;
  uint64_t logCopied = 0;
  if (!copyToNewFile(file, copy, kMaxCopyBytes - static_cast<uint64_t>(logSize), fileCopied) ||
      !copyToNewFile(log, logCopy, kMaxCopyBytes - fileCopied, logCopied)) {
    return false;
  }
  // A log started over while the database was copied belongs to a newer
  // state of the database than the copy: the two do not fit together.
  ReadOnlyFile copiedLog;
  if (!copiedLog.open(logCopy) || logHeader(copiedLog) != header) return false;
  copiedLog.close();
  int progressCalls = 0;
  const SqliteConnection db = openDatabase(fileUri(nativeToUtf8(copy), "mode=ro"), nullptr, progressCalls);
  if (!db) return false;
  out = textOfDatabase(db.get(), limit);
  return true;  // the connection closes before the scratch folder goes
}

}  // namespace

bool isSqliteFile(const NativeString& path) {
  std::string head;
  return readFilePrefix(path, kSqliteHeader.size(), head) && head == kSqliteHeader;
}

std::string sqliteText(const NativeString& path, uint64_t limit) {
  // The file is opened once, without blocking and only as a regular file;
  // everything after reads that handle or a copy made from it.
  ReadOnlyFile file;
  if (!file.open(path)) return std::string();
  std::string text;
  if (textWithLog(file, path, limit, text) && !text.empty()) return text;
  return textOfFileAlone(file, limit);
}
