// A SQLite reader over arbitrary files. With the top bit of the limit set,
// the data are a database and its write-ahead log: four bytes (little-
// endian) give the database's length, the log follows it and lies beside
// the database.

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "extract/sqlite_text.h"
#include "fuzz_input.h"

namespace {

constexpr uint64_t kWithLogBit = 0x8000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  static ScratchFile file;
  const FuzzInput in = splitInput(bytes, size);
  std::string_view database = in.data;
  std::string_view log;
  const bool withLog = (in.limit & kWithLogBit) != 0 && in.data.size() >= 4;
  if (withLog) {
    const auto* length = reinterpret_cast<const unsigned char*>(in.data.data());
    const size_t databaseLength = length[0] | length[1] << 8 | length[2] << 16 | static_cast<size_t>(length[3]) << 24;
    database = in.data.substr(4, databaseLength);
    log = in.data.substr(4 + database.size());
  }
  const std::string& path = file.write(database);
  const std::string logPath = path + "-wal";
  if (withLog) {
    std::ofstream out(logPath, std::ios::binary | std::ios::trunc);
    out.write(log.data(), static_cast<std::streamsize>(log.size()));
  }
  isSqliteFile(path);
  if (sqliteText(path, in.limit).size() > in.limit) std::abort();
  std::error_code ignored;
  std::filesystem::remove(logPath, ignored);
  return 0;
}
