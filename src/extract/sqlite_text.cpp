#include "extract/sqlite_text.h"

// Placeholder until the SQLite reader lands.
bool isSqliteFile(const NativeString&) { return false; }
std::string sqliteText(const NativeString&, uint64_t) { return std::string(); }
