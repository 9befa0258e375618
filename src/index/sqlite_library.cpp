#include "index/sqlite_library.h"

#include <sqlite3.h>

bool configureSqliteLibrary() {
  // Once per process: a second call would find the library started.
  static const bool configured = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
  return configured;
}
