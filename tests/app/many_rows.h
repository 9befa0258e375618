#pragma once

// Fills an index with many rows at once, for tests that need searches long
// enough to be caught while they run.

#include <string>

namespace app_test {

// SQL that adds `rows` files "/big/common<N>.txt" whose text holds "common
// words alpha beta gamma": two statements of SQLite's own, since row by row
// through the writer takes far longer under the sanitizers.
inline std::string manyRowsSql(int rows) {
  return "WITH RECURSIVE n(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM n WHERE x < " + std::to_string(rows - 1) +
         ") INSERT INTO files(path, name, parent, ext, kind) "
         "SELECT '/big/common' || x || '.txt', 'common' || x || '.txt', '/big', 'txt', 'text' FROM n;"
         "INSERT INTO fts(rowid, name, path, content) "
         "SELECT id, name, path, 'common words alpha beta gamma ' || id FROM files WHERE parent = '/big';";
}

}  // namespace app_test
