/*
 * Puts a set of matching ids into name order by one of two routes, chosen by the size of the set.
 * A small set has its names read by id and sorted here with compareNoCase; a larger one is found
 * by stepping through `files` in SQL name order and testing each row against the set. Both routes
 * break ties by id, and they must keep to the same order, or results would change as a set grows
 * past kNameReadLimit.
 */
#include "index/name_order.h"

#include <sqlite3.h>

#include <algorithm>
#include <string>

#include "common/sqlite_handles.h"
#include "common/text.h"

namespace {

// Never more than `available`, so the result can serve as an offset into the list: limit 50 with
// 20 names gives 20.
size_t wanted(int limit, size_t available) {
  return limit < 0 ? available : std::min(available, static_cast<size_t>(limit));
}

struct Named {
  int64_t id;
  std::string name;
};

// Reads the name of each id and sorts.
bool readAndSort(sqlite3* db, const std::vector<int64_t>& ids, bool descending, int limit,
                 std::vector<int64_t>& out) {
  SqliteStatement stmt(db, "SELECT name FROM files WHERE id = ?");
  if (!stmt.ok()) return false;
  std::vector<Named> named;
  named.reserve(ids.size());
  for (const int64_t id : ids) {
    // A statement that has been stepped takes new bindings only after a reset.
    sqlite3_reset(stmt.get());
    sqlite3_bind_int64(stmt.get(), 1, id);
    const int rc = sqlite3_step(stmt.get());
    if (rc == SQLITE_ROW) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), 0));
      // The length is asked for after the text, so it counts the UTF-8 bytes just fetched. A NULL
      // name sorts as an empty one.
      named.push_back({id, text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(stmt.get(), 0)))
                                : std::string()});
    } else if (rc != SQLITE_DONE) {
      return false;
    }
  }
  const auto before = [descending](const Named& a, const Named& b) {
    const int order = compareNoCase(a.name, b.name);
    if (order != 0) return descending ? order > 0 : order < 0;
    return descending ? a.id > b.id : a.id < b.id;
  };
  const size_t count = wanted(limit, named.size());
  // Only the first `count` entries end up in order; the rest are left in no particular order and
  // are not read.
  std::partial_sort(named.begin(), named.begin() + static_cast<ptrdiff_t>(count), named.end(), before);
  out.clear();
  for (size_t i = 0; i < count; ++i) out.push_back(named[i].id);
  return true;
}

// Walks `files` in name order, keeping the members of `sortedIds`.
bool walkInNameOrder(sqlite3* db, const std::vector<int64_t>& sortedIds, bool descending, int limit,
                     std::vector<int64_t>& out) {
  SqliteStatement stmt(db, descending ? "SELECT id FROM files ORDER BY name COLLATE NOCASE DESC, id DESC"
                                      : "SELECT id FROM files ORDER BY name COLLATE NOCASE, id");
  if (!stmt.ok()) return false;
  const size_t count = wanted(limit, sortedIds.size());
  out.clear();
  int rc = SQLITE_ROW;
  // The size is tested first, so no row is stepped once `out` is full; `rc` then still holds
  // SQLITE_ROW, which counts as success below.
  while (out.size() < count && (rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
    const int64_t id = sqlite3_column_int64(stmt.get(), 0);
    if (std::binary_search(sortedIds.begin(), sortedIds.end(), id)) out.push_back(id);
  }
  return rc == SQLITE_ROW || rc == SQLITE_DONE;
}

}  // namespace

int compareNoCase(std::string_view a, std::string_view b) {
  const size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i) {
    // Compared as unsigned bytes, so UTF-8 bytes from 0x80 up sort after ASCII.
    const unsigned char x = foldAsciiByte(static_cast<unsigned char>(a[i]));
    const unsigned char y = foldAsciiByte(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool orderIdsByName(sqlite3* db, const std::vector<int64_t>& sortedIds, bool descending, int limit,
                    std::vector<int64_t>& out) {
  out.clear();
  if (sortedIds.empty() || limit == 0) return true;
  if (sortedIds.size() <= kNameReadLimit) return readAndSort(db, sortedIds, descending, limit, out);
  return walkInNameOrder(db, sortedIds, descending, limit, out);
}
