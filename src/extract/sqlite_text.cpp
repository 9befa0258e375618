#include "extract/sqlite_text.h"

#include <sqlite3.h>

#include <array>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/file_read.h"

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

constexpr const char* kTableListSql =
    "SELECT name, sql FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%' ORDER BY name";

struct DatabaseCloser {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using Database = std::unique_ptr<sqlite3, DatabaseCloser>;

// Owns one prepared statement; finalized on every path.
class Statement {
 public:
  Statement(sqlite3* db, std::string_view sql) {
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) != SQLITE_OK) {
      sqlite3_finalize(stmt_);
      stmt_ = nullptr;
    }
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool ok() const { return stmt_ != nullptr; }
  bool step() { return sqlite3_step(stmt_) == SQLITE_ROW; }
  // The text of column `i`; null for NULL.
  const char* text(int i) const { return reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i)); }
  std::string_view textView(int i) const {
    const char* t = text(i);
    return t ? std::string_view(t, static_cast<size_t>(sqlite3_column_bytes(stmt_, i))) : std::string_view();
  }
  int type(int i) const { return sqlite3_column_type(stmt_, i); }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

bool isShadowTable(std::string_view name) {
  for (const std::string_view suffix : kShadowSuffixes) {
    if (name.size() >= suffix.size() && name.substr(name.size() - suffix.size()) == suffix) return true;
  }
  return false;
}

// A file: URI for `path`: every byte but unreserved ones and '/' is
// percent-encoded, so '?', '#' and '%' in a name stay part of the path.
std::string fileUri(const std::string& path) {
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
  // immutable: no locks, no journal or write-ahead log is read or created.
  uri += "?mode=ro&immutable=1";
  return uri;
}

int stopRunawayWork(void* calls) {
  int& count = *static_cast<int*>(calls);
  return ++count > kMaxProgressCalls ? 1 : 0;
}

// Opens the database read-only and immutable with defensive settings; null
// when it cannot be opened. `progressCalls` must outlive the connection.
Database openForeignDatabase(const NativeString& path, int& progressCalls) {
  // Only regular files: SQLite would block on a FIFO and read devices.
  FileInfo info;
  if (!statFile(path, info) || !info.isRegular) return nullptr;
  sqlite3* raw = nullptr;
  const int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI | SQLITE_OPEN_NOFOLLOW;
  const int rc = sqlite3_open_v2(fileUri(nativeToUtf8(path)).c_str(), &raw, flags, nullptr);
  Database db(raw);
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

}  // namespace

bool isSqliteFile(const NativeString& path) {
  std::string head;
  return readFilePrefix(path, kSqliteHeader.size(), head) && head == kSqliteHeader;
}

std::string sqliteText(const NativeString& path, uint64_t limit) {
  int progressCalls = 0;
  const Database db = openForeignDatabase(path, progressCalls);
  if (!db) return std::string();
  std::string out;
  const std::vector<std::string> tables = listTables(db.get(), out, limit);
  for (const std::string& table : tables) {
    if (out.size() >= limit) break;
    sampleTable(db.get(), table, out, limit);
  }
  if (out.size() > limit) out.resize(static_cast<size_t>(limit));
  return out;
}
