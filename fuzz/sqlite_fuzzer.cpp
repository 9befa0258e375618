// A SQLite reader over arbitrary files.

#include <cstdlib>

#include "extract/sqlite_text.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  static ScratchFile file;
  const FuzzInput in = splitInput(bytes, size);
  const std::string& path = file.write(in.data);
  isSqliteFile(path);
  if (sqliteText(path, in.limit).size() > in.limit) std::abort();
  return 0;
}
