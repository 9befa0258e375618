/*
 * Tests which reader a file's extension, stored kind and contents lead to, and that the limit and
 * unreadable files are respected. Most tests write a file into the fixture's directory, run
 * extractContent on it and compare the result with a direct call of the expected reader. That
 * comparison says little when both sides are empty, so the sample data is chosen to make readers
 * differ, and separate checks demand text where some must be found. The last two tests cover small
 * helpers that need no dispatch.
 */
#include "extract/extract_content.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "extract/binary_strings.h"
#include "extract/file_types.h"
#include "extract/office_text.h"
#include "extract/pdf_text.h"
#include "extract/plain_text.h"
#include "extract/sqlite_text.h"
#include "support/test_files.h"

namespace {

using namespace std::string_literals;

constexpr uint64_t kExtractContentLimit = 262144;

// Plain text that every reader reads differently: readText takes it whole,
// the strings reader keeps its runs of printable bytes, the container and
// database readers find nothing in it.
const std::string kMixed = "plain words here\0\0\0\x01\x02 second run of words"s;
// Has no zero byte, so it passes for text under an unknown name as well. Its first five bytes are
// "alpha", which the tests with limit 5 expect.
const std::string kText = "alpha beta gamma\n";

// GoogleTest builds a new fixture object for each test, so each test starts with its own directory
// and file names may repeat between tests.
class ExtractContentTest : public ::testing::Test {
 protected:
  std::string put(const std::string& name, const std::string& bytes) {
    const std::string path = dir / name;
    writeFile(path, bytes);
    return path;
  }

  // A real SQLite database, as another program would leave it.
  std::string putDatabase(const std::string& name) {
    // The name must not exist yet: SQLite would open a file already there, and creating the table
    // could fail.
    const std::string path = dir / name;
    sqlite3* db = nullptr;
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    sqlite3_exec(db, "CREATE TABLE notes(body TEXT); INSERT INTO notes VALUES('zebrafish habitat');", nullptr,
                 nullptr, nullptr);
    // Closed before the path is handed out, so that the reader under test and a later removal meet
    // no handle still open here.
    sqlite3_close(db);
    return path;
  }

  TempDir dir;
};

TEST_F(ExtractContentTest, TextExtensionsAreReadAsTextWhateverTheKind) {
  struct Case {
    const char* ext;
    const char* kind;
  };
  // Several kinds contradict the extension on purpose: "txt" labelled as an image must still come
  // back as the whole text.
  const Case cases[] = {{"md", "text"},  {"log1", "other"}, {"csv", "spreadsheet"}, {"eml", "email"},
                        {"txt", "image"}, {"json", "source"}, {"text", "other"}};
  for (const Case& c : cases) {
    const std::string path = put(std::string("f.") + c.ext, kText);
    EXPECT_EQ(extractContent(native(path), native(c.ext), c.kind, 17, kExtractContentLimit), kText) << c.ext << " " << c.kind;
  }
}

TEST_F(ExtractContentTest, ALimitOfZeroGivesNothing) {
  const std::string path = put("f.txt", kText);
  EXPECT_EQ(extractContent(native(path), native("txt"), "text", 17, 0), "");
}

TEST_F(ExtractContentTest, TheLimitBoundsPlainText) {
  const std::string path = put("f.txt", kText);
  // The limit counts bytes and may fall inside a line: 5 leaves "alpha" of the 17 bytes.
  EXPECT_EQ(extractContent(native(path), native("txt"), "text", 17, 5), "alpha");
}

TEST_F(ExtractContentTest, KindsWithoutAReaderGiveNothingForBinaryData) {
  struct Case {
    const char* ext;
    const char* kind;
  };
  // Extensions are compared exactly: callers pass lower case.
  const Case cases[] = {{"7z", "archive"}, {"rar", "archive"}, {"png", "image"}, {"mp3", "audio"},
                        {"mkv", "video"},  {"dat", "other"},   {"", "other"},    {"TXT", "other"},
                        {"PDF", "other"},  {"weird", "no such kind"}};
  for (const Case& c : cases) {
    // The same name serves for each row, so only the extension and kind passed in can tell the
    // rows apart, not the name on disk.
    const std::string path = put("f", kMixed);  // zero bytes: binary data
    EXPECT_EQ(extractContent(native(path), native(c.ext), c.kind, 17, kExtractContentLimit), "") << c.ext << " " << c.kind;
  }
}

TEST_F(ExtractContentTest, TextFilesAreReadAsTextWhateverTheirName) {
  struct Case {
    const char* name;
    const char* ext;
    const char* kind;  // as the scanner labels it
  };
  // The counterpart to the test above: the same kinds and some of the same extensions, now with
  // contents free of zero bytes. "PDF" in upper case does not reach the PDF reader and is read as
  // text.
  const Case cases[] = {
      {"README", "", "other"},          {"Makefile", "", "other"},       {"LICENSE", "", "other"},
      {"Util.pm", "pm", "other"},       {"unit.pp", "pp", "other"},      {"defs.inc", "inc", "other"},
      {"plugin.vim", "vim", "other"},   {"Find.cmake", "cmake", "other"}, {"stubs.pyi", "pyi", "other"},
      {"app.manifest", "manifest", "other"}, {"drawing.svg", "svg", "image"}, {"list.m3u", "m3u", "audio"},
      {"notes.tar", "tar", "archive"},  {"PDF", "PDF", "other"},         {"odd", "weird", "no such kind"},
  };
  for (const Case& c : cases) {
    const std::string path = put(c.name, kText);
    EXPECT_EQ(extractContent(native(path), native(c.ext), c.kind, 17, kExtractContentLimit), kText) << c.name;
    EXPECT_EQ(extractContent(native(path), native(c.ext), c.kind, 17, 5), "alpha") << c.name;  // readText's limit
  }
  // Readers of their own keep their files, text or not.
  const std::string zip = put("listing.zip", kText);
  // A zip extension keeps its reader even when the contents are plain text; there is no falling
  // back to the text reader, so nothing is found.
  EXPECT_EQ(extractContent(native(zip), native("zip"), "archive", 17, kExtractContentLimit), "");
  const std::string doc = put("memo.doc", kText);
  EXPECT_EQ(extractContent(native(doc), native("doc"), "document", 17, kExtractContentLimit), binaryStrings(native(doc), kExtractContentLimit));
}

// Each case names the reader the dispatch must pick; the result must be
// exactly what that reader gives for the same file.
struct ReaderCase {
  const char* ext;
  const char* kind;
  bool sqliteFile;  // the file is a real SQLite database
  // One of the names runReader knows.
  const char* reader;
};

// Gives the expected text by calling the named reader directly, without the dispatch under test.
std::string runReader(const std::string& reader, const std::string& path, const std::string& ext) {
  if (reader == "text") return readText(native(path), kExtractContentLimit);
  if (reader == "pdf") return pdfText(native(path), kExtractContentLimit);
  if (reader == "office") return officeText(native(path), native(ext), kExtractContentLimit);
  if (reader == "zip") return zipEntryNames(native(path), kExtractContentLimit);
  if (reader == "sqlite") return sqliteText(native(path), kExtractContentLimit);
  if (reader == "strings") return binaryStrings(native(path), kExtractContentLimit);
  // A misspelt name in the table yields this text, which makes the comparison fail instead of
  // passing unnoticed.
  return "(unknown reader)";
}

TEST_F(ExtractContentTest, PicksTheReaderByExtensionThenByKind) {
  // For "mdb", and for mail without an extension, the contents decide: a real database goes to the
  // SQLite reader, other bytes to the strings reader. "db" and "sqlite" go to the SQLite reader
  // either way.
  const ReaderCase cases[] = {
      {"pdf", "other", false, "pdf"},          {"pdf", "pdf", false, "pdf"},
      {"xlsx", "spreadsheet", false, "office"}, {"docx", "document", false, "office"},
      {"odp", "presentation", false, "office"}, {"xls", "spreadsheet", false, "strings"},
      {"doc", "document", false, "strings"},    {"ppt", "presentation", false, "strings"},
      {"zip", "archive", false, "zip"},         {"db", "database", false, "sqlite"},
      {"db", "database", true, "sqlite"},       {"mdb", "database", true, "sqlite"},
      {"mdb", "database", false, "strings"},    {"", "email", true, "sqlite"},
      {"", "email", false, "strings"},          {"msg", "email", false, "strings"},
      {"sqlite", "email", false, "sqlite"},
  };
  for (const ReaderCase& c : cases) {
    const std::string name = std::string("file.") + c.ext;
    const std::string path = c.sqliteFile ? putDatabase(name) : put(name, kMixed);
    const std::string got = extractContent(native(path), native(c.ext), c.kind, 100, kExtractContentLimit);
    EXPECT_EQ(got, runReader(c.reader, path, c.ext)) << c.ext << " " << c.kind << " " << c.reader;
    // These readers find text in these files, so a wrong pick shows.
    const std::string reader = c.reader;
    // The other rows may give empty text on both sides, so only these can be required to find
    // something.
    if (reader == "strings" || (reader == "sqlite" && c.sqliteFile)) {
      EXPECT_NE(got, "") << c.ext << " " << c.kind << " " << c.reader;
    }
    // The "db" and "mdb" rows come twice, with and without a real database, and share a path. A
    // file left over from the first would be opened as the database of the second.
    std::filesystem::remove(path);
    // SQLite's rollback journal, if one was left. Removing a path that does not exist is no error.
    std::filesystem::remove(path + "-journal");
  }
}

// Like runReader, but picks by the reader stored in a file type's row, so the table itself can
// drive the test.
std::string readWith(ContentReader reader, const std::string& path, const std::string& ext) {
  switch (reader) {
    case ContentReader::kText: return readText(native(path), kExtractContentLimit);
    case ContentReader::kPdf: return pdfText(native(path), kExtractContentLimit);
    case ContentReader::kOffice: return officeText(native(path), native(ext), kExtractContentLimit);
    case ContentReader::kSqlite: return sqliteText(native(path), kExtractContentLimit);
    case ContentReader::kSqliteOrStrings:
      // Repeats the choice the dispatch has to make for this reader: the file's own header
      // decides, not its name.
      return isSqliteFile(native(path)) ? sqliteText(native(path), kExtractContentLimit) : binaryStrings(native(path), kExtractContentLimit);
    case ContentReader::kStrings: return binaryStrings(native(path), kExtractContentLimit);
    case ContentReader::kZip: return zipEntryNames(native(path), kExtractContentLimit);
    case ContentReader::kSniffedText: return readUnlabelledText(native(path), kExtractContentLimit);
  }
  return "(unknown reader)";
}

TEST_F(ExtractContentTest, ReadsEveryFileTypeWithTheReaderOfItsRow) {
  // Mixed bytes set the strings reader apart, UTF-16 text with its
  // big-endian mark the reader of files that turn out to be text; a
  // database the SQLite reader.
  const std::string utf16 = "\xFE\xFF\0a\0l\0p\0h\0a\0 \0b\0e\0t\0a"s;
  // Makes sure the sample is recognised as text at all; if not, the comparisons below would match
  // empty with empty.
  ASSERT_NE(readUnlabelledText(native(put("probe", utf16)), kExtractContentLimit), "");
  // Walks the real table, so a new row is covered without a change here.
  for (const FileType& type : fileTypes()) {
    const std::string ext = nativeToUtf8(type.ext);
    const std::string label(kindLabel(type.kind));
    std::vector<std::string> paths = {put("mixed." + ext, kMixed), put("utf16." + ext, utf16)};
    // Only these two readers can draw text from a database, so the other types are spared the cost
    // of making one.
    if (type.reader == ContentReader::kSqlite || type.reader == ContentReader::kSqliteOrStrings) {
      paths.push_back(putDatabase("database." + ext));
    }
    for (const std::string& path : paths) {
      EXPECT_EQ(extractContent(native(path), native(ext), label, 100, kExtractContentLimit), readWith(type.reader, path, ext)) << path;
    }
  }
  // The loop above would also pass if both sides were empty throughout. These three checks demand
  // text from the strings reader, the reader of unlabelled text and the SQLite reader.
  EXPECT_NE(extractContent(native(put("m.doc", kMixed)), native("doc"), "document", 100, kExtractContentLimit), "");
  EXPECT_NE(extractContent(native(put("u.7z", utf16)), native("7z"), "archive", 100, kExtractContentLimit), "");
  EXPECT_NE(extractContent(native(putDatabase("d.db")), native("db"), "database", 100, kExtractContentLimit), "");
}

TEST_F(ExtractContentTest, AFileThatCannotBeReadGivesNothing) {
  // A directory can bear a text file's name; it must give nothing, just as a missing file does.
  std::filesystem::create_directory(dir / "folder.txt");
  EXPECT_EQ(extractContent(native(dir / "missing.txt"), native("txt"), "text", 10, kExtractContentLimit), "");
  EXPECT_EQ(extractContent(native(dir / "folder.txt"), native("txt"), "text", 10, kExtractContentLimit), "");
  EXPECT_EQ(extractContent(native(dir / "missing.db"), native("db"), "database", 10, kExtractContentLimit), "");
}

TEST(IsCloudPlaceholder, IsFalseForOrdinaryAndMissingFiles) {
  TempDir dir;
  writeFile(dir / "f", "x");
  EXPECT_FALSE(isCloudPlaceholder(native(dir / "f")));
  // A path that cannot be examined counts as no placeholder; the function has no separate answer
  // for failure.
  EXPECT_FALSE(isCloudPlaceholder(native(dir / "missing")));
}

TEST(HasExt, MatchesWholeEntriesOnly) {
  const NativeString list[] = {native("docx"), native("xlsx")};
  EXPECT_TRUE(hasExt(native("docx"), list));
  // "doc" is the beginning of an entry, which is not enough for a match.
  EXPECT_FALSE(hasExt(native("doc"), list));
  EXPECT_FALSE(hasExt(native("DOCX"), list));
  EXPECT_FALSE(hasExt(native(""), list));
  const NativeString withEmpty[] = {native("")};
  EXPECT_FALSE(hasExt(native(""), withEmpty));  // an empty extension matches nothing
}

}  // namespace
