// Writes the seed corpora of the fuzz targets, made with the fixture
// builders of the reader tests: make_seeds <folder> creates
// <folder>/<target>/<n> for each target. Every seed starts with the two
// limit bytes the targets read first.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "extract/reader_fixtures.h"

namespace {

namespace fs = std::filesystem;

// splitInput reads the two bytes low first: 0xFF + 0x7F * 256 = 32767. The top bit stays clear, so
// the SQLite target takes the data after it as a database alone, without a log.
const std::string kLargeLimit = "\xFF\x7F";  // 32767
const std::string kSmallLimit = "\x10\x00";  // 16

// Writes each seed twice, once behind each limit prefix, with n counting on across both: the first
// seed becomes seed0 and seed1, the second seed2 and seed3. A later run overwrites files of the
// same number but leaves higher-numbered ones from a longer list.
void writeSeeds(const fs::path& folder, const std::string& target, const std::vector<std::string>& seeds) {
  const fs::path dir = folder / target;
  fs::create_directories(dir);
  int n = 0;
  for (const std::string& seed : seeds) {
    for (const std::string& limit : {kLargeLimit, kSmallLimit}) {
      std::ofstream out(dir / ("seed" + std::to_string(n++)), std::ios::binary);
      out << limit << seed;
    }
  }
}

// SQLite builds the database in a scratch file, whose bytes become the seed. A leftover file goes
// first, since the SQL would otherwise run on its tables. A failed build gives an empty seed.
std::string sqliteSeed(const fs::path& folder, const std::string& name, const std::string& sql) {
  const fs::path path = folder / name;
  fs::remove(path);
  if (!makeSqlite(path.string(), sql)) return std::string();
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  fs::remove(path);
  return bytes;
}

std::string fileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A database whose newest rows are still in its write-ahead log, as the
// SQLite target reads it: the limit with its top bit set, the database's
// length in four bytes, the database, the log.
std::string sqliteWithLogSeed(const fs::path& folder) {
  const fs::path path = folder / "wal.db";
  sqlite3* db = nullptr;
  std::string seed;
  // The checkpoint moves the first row into the database file; with automatic checkpoints then
  // off, the second insert stays in the log alone.
  if (sqlite3_open(path.string().c_str(), &db) == SQLITE_OK &&
      sqlite3_exec(db,
                   "PRAGMA journal_mode=WAL; CREATE TABLE t(v); INSERT INTO t VALUES('checkpointed');"
                   "PRAGMA wal_checkpoint; PRAGMA wal_autocheckpoint=0; INSERT INTO t VALUES('in the log');",
                   nullptr, nullptr, nullptr) == SQLITE_OK) {
    // Both files are read while the connection is open, because closing the last connection
    // checkpoints the log and deletes it.
    const std::string database = fileBytes(path);
    const uint32_t length = static_cast<uint32_t>(database.size());
    seed = "\xFF\xFF";
    // The length goes out low byte first, as the target reads it: 8192 (0x2000) becomes 00 20 00
    // 00.
    for (int shift = 0; shift < 32; shift += 8) seed.push_back(static_cast<char>(length >> shift & 0xFF));
    seed += database + fileBytes(path.string() + "-wal");
  }
  // Closing comes after a failed open too, since SQLite usually hands out a handle even then; a
  // null one is ignored.
  sqlite3_close(db);
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(path.string() + suffix);
  return seed;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds <folder>\n");
    return 2;
  }
  const fs::path folder = argv[1];
  fs::create_directories(folder);
  const std::string xml = "<w:p><w:r><w:t>Hello &amp;lt; &#233; world</w:t></w:r></w:p>\n<a b=\"c\">x &quot;y&quot;</a>";
  writeSeeds(folder, "fuzz_xml_text", {xml, "<?xml version=\"1.0\"?><root>\t text &apos; </root>", "a > b < c"});
  writeSeeds(folder, "fuzz_zip",
             {makeOfficeFile("docx", xml), makeOfficeFile("xlsx", "<si><t>cell</t></si>"),
              makeOfficeFile("pptx", "<a:t>slide</a:t>"), makeOfficeFile("odt", "<text:p>body</text:p>"),
              makeZip({{"a.txt", "x"}, {"dir/", ""}}),
              makeRawZip({rawZipEntry("word/document.xml", "<t>stored</t>", false),
                          rawZipEntry("word/header1.xml", "<t>deflated</t>", true)}),
              makeRawZip({rawZipEntry("xl/sharedStrings.xml", "<t>zip64</t>", true)}, /*zip64=*/true)});
  const std::string content = "BT /F1 12 Tf (Hello \\(nested\\) \\101\\n) Tj <48656C6C6F> Tj [(A) -20 (B)] TJ ET";
  // The last seed is bare syntax without a document around it: an odd count of hex digits, an
  // unknown escape, and octal 777, which is 511 and more than a byte holds.
  writeSeeds(folder, "fuzz_pdf",
             {makePdf({{"<< /Length 60 >>", content}}),
              makePdf({{"<< /Filter /FlateDecode >>", zlibCompress(content)},
                       {"<< /Filter [/FlateDecode] >>", rawDeflate("(raw deflate)")}}),
              "(a(b)c) <414> << /Type /Page >> (\\q\\777)"});
  writeSeeds(folder, "fuzz_binary_strings",
             {std::string("MZ\x90\x00\x03\x00\x00\x00text run\x01\x02more text", 26),
              utf16le(u"UTF-16 text \u00e9\U0001F600 more") + std::string(4, '\0') + "ascii tail"});
  writeSeeds(folder, "fuzz_sqlite",
             {sqliteSeed(folder, "seed.db",
                         "CREATE TABLE a(id INTEGER PRIMARY KEY, name TEXT, pic BLOB);"
                         "INSERT INTO a VALUES(1, 'Ada', x'00ff'); INSERT INTO a VALUES(2, NULL, NULL);"
                         "CREATE TABLE \"q\"\"t\"(v); INSERT INTO \"q\"\"t\" VALUES(3.5);"),
              sqliteSeed(folder, "fts.db",
                         "CREATE VIRTUAL TABLE docs USING fts5(body); INSERT INTO docs VALUES('full text');")});
  // Written directly because this seed carries its own limit bytes, and writeSeeds would put a
  // second limit before them. The writeSeeds call above must come first, as it creates the folder.
  std::ofstream(folder / "fuzz_sqlite" / "seed-with-log", std::ios::binary) << sqliteWithLogSeed(folder);
  // The explicit length 7 keeps the NUL and the letters after it; built from the literal alone,
  // the string would end at "bin".
  writeSeeds(folder, "fuzz_plain_text",
             {"plain text\r\n", "\xEF\xBB\xBFwith a mark", utf16le(u"\xFEFFutf-16 text"), std::string("bin\0ary", 7),
              utf16le(u"unmarked utf-16 text"), "caf\xC3\xA9 \xE2\x82\xAC \x1B[0m"});
  return 0;
}
