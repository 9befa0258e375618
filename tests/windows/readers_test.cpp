// The readers on Windows, through the one extraction entry, on files whose
// folder and names are outside ASCII: every format gives a word of its text.
// PDF goes through the built-in stream scan (no pdfium.dll is installed).

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

#include "extract/extract_content.h"
#include "extract/pdf_text.h"
#include "extract/reader_fixtures.h"
#include "windows_fixture.h"

namespace {

// Runs each case through extractContent with the kind and extension a scan would supply, and looks
// only for one expected word, so differences in spacing or extra text do not matter.
TEST(WindowsReaders, EachFormatGivesAWordOfItsText) {
  TempDir dir;
  const std::string folder = dir / (kCyrillicName + "/" + kCjkName);
  struct Case {
    std::string name;
    std::string kind;  // as the scanner labels it
    std::string bytes;
    std::string word;
  };
  // The two UTF-16 cases differ in the mark: bom16.txt starts with FF FE, setup.inf has none and
  // must be recognised by its content. The "\xC3\xBC" literal is split before "ber" because a hex
  // escape would otherwise swallow the b and e as further digits. The old.doc header is built with
  // an explicit length of 6, since its zero bytes would end an ordinary C string early.
  std::vector<Case> cases = {
      {kGreekName + ".txt", "text", "plain Tamarind text", "Tamarind"},
      {"bom8.md", "text", "\xEF\xBB\xBF# Guava heading", "Guava"},
      {"bom16.txt", "text", "\xFF\xFE" + utf16le(u"Lychee \u00FCber \u6587"), "Lychee \xC3\xBC" "ber \xE6\x96\x87"},
      {kEmojiName + ".docx", "document", makeOfficeFile("docx", "<w:t>Tangerine</w:t>"), "Tangerine"},
      {"budget.xlsx", "spreadsheet", makeOfficeFile("xlsx", "<si><t>Quince</t></si>"), "Quince"},
      {"slides.pptx", "presentation", makeOfficeFile("pptx", "<a:t>Persimmon</a:t>"), "Persimmon"},
      {"letter.odt", "document", makeOfficeFile("odt", "<text:p>Kumquat</text:p>"), "Kumquat"},
      {"bundle.zip", "archive", makeZip({{"notes/Rambutan.txt", "x"}}), "Rambutan"},
      {"paper.pdf", "pdf", makePdf({{"<< /Filter /FlateDecode >>", zlibCompress("BT (Durian) Tj ET")}}), "Durian"},
      {"message.eml", "email", "From: a@example.org\r\nSubject: Feijoa\r\n\r\nBody\r\n", "Feijoa"},
      {"old.doc", "document",
       std::string("\xD0\xCF\x11\xE0\0\0", 6) + utf16le(u"Cherimoya in a binary file") + std::string(8, '\0'),
       "Cherimoya"},
      // Text files whose names say nothing of it.
      {"README", "other", "About Lucuma\r\n", "Lucuma"},
      {"setup.inf", "other", utf16le(u"[Strings]\r\nName=Mangosteen\r\n"), "Mangosteen"},  // UTF-16, no mark
      {"logo.svg", "image", "<svg><title>Soursop</title></svg>", "Soursop"},
  };
  for (const Case& c : cases) writeFile(folder + "/" + c.name, c.bytes);
  // SQLite writes this file itself, so it needs the folder that the loop above has created.
  ASSERT_TRUE(makeSqlite(folder + "/history.sqlite",
                         "CREATE TABLE visits(title); INSERT INTO visits VALUES('Jabuticaba');"));
  // Added only after the loop that writes the files; earlier, its empty bytes would have been
  // written over the database.
  cases.push_back({"history.sqlite", "database", "", "Jabuticaba"});
  const bool library = pdfTextAvailable();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (library && c.kind == "pdf") continue;  // the library reads real documents only
    const size_t dot = c.name.rfind('.');
    // "README" has no dot and gets an empty extension, while "history.sqlite" gives "sqlite".
    const std::string ext = dot == std::string::npos ? "" : c.name.substr(dot + 1);
    const std::string text = extractContent(native(folder + "/" + c.name), native(ext), c.kind, 0, 262144);
    EXPECT_NE(text.find(c.word), std::string::npos) << text;
  }
}

TEST(WindowsReaders, BudgetsAndMissingFiles) {
  TempDir dir;
  writeFile(dir / "long.txt", std::string(10000, 'a'));
  // The last argument limits the result: 10000 letters are cut to 100.
  EXPECT_EQ(extractContent(native(dir / "long.txt"), L"txt", "text", 0, 100).size(), 100u);
  EXPECT_TRUE(extractContent(native(dir / "long.txt"), L"txt", "text", 0, 0).empty());
  // Failure has no signal of its own: a file that cannot be read gives empty text, just as a zero
  // budget does.
  EXPECT_TRUE(extractContent(native(dir / "missing.txt"), L"txt", "text", 0, 100).empty());
  EXPECT_TRUE(extractContent(native(dir.path()), L"txt", "text", 0, 100).empty());  // a folder
  // Begins with the signature of a ZIP entry but has no archive behind it, so a check of the first
  // bytes alone would accept it.
  writeFile(dir / "broken.docx", "PK\x03\x04 not really a zip");
  EXPECT_TRUE(extractContent(native(dir / "broken.docx"), L"docx", "document", 0, 100).empty());
}

TEST(WindowsReaders, CloudPlaceholdersAreToldByTheirAttributes) {
  TempDir dir;
  const std::string path = dir / "online-only.docx";
  writeFile(path, "x");
  EXPECT_FALSE(isCloudPlaceholder(native(path)));
  // A missing file counts as no placeholder rather than as an error.
  EXPECT_FALSE(isCloudPlaceholder(native(dir / "missing.docx")));
  // FILE_ATTRIBUTE_OFFLINE is one of the three cloud bits, and the only one
  // a program may set. Wine keeps no such attribute.
  if (!setFileAttributes(path, kAttributeOffline) || !(fileAttributes(path) & kAttributeOffline)) {
    // Reached when setting the attribute fails, or when it succeeds but the attribute is not there
    // on reading it back.
    GTEST_SKIP() << "this file system keeps no offline attribute";
  }
  EXPECT_TRUE(isCloudPlaceholder(native(path)));
}

TEST(WindowsReaders, ADatabaseInUseIsReadWithItsLogFromAPrivateCopy) {
  TempDir dir;
  // A separate folder for temporary files, so that a copy left behind can be told from files
  // beside the database. Both folders are made before TMP changes.
  TempDir scratchParent;
  const ScopedEnv tmp("TMP", scratchParent.path().c_str());
  const std::string path = dir / (kCyrillicName + ".sqlite");
  // WAL mode is stored in the database file, so the connection opened below uses it without asking
  // again.
  ASSERT_TRUE(makeSqlite(path, "PRAGMA journal_mode=WAL; CREATE TABLE t(v); INSERT INTO t VALUES('Jabuticaba');"));
  sqlite3* writer = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &writer), SQLITE_OK);
  // With automatic checkpoints off, the new row stays in the log file. A reader that copied only
  // the main file would miss it.
  ASSERT_EQ(sqlite3_exec(writer, "PRAGMA wal_autocheckpoint=0; INSERT INTO t VALUES('Pitanga in the log');", nullptr,
                         nullptr, nullptr),
            SQLITE_OK);
  const auto names = [&dir] {
    std::vector<std::wstring> found;
    for (const auto& entry : std::filesystem::directory_iterator(native(dir.path()))) {
      found.push_back(entry.path().filename().wstring());
    }
    return found;
  };
  // Taken while the writer is open, so the log files SQLite keeps beside the database are already
  // in the list.
  const std::vector<std::wstring> before = names();
  const std::string text = extractContent(native(path), L"sqlite", "database", 0, 262144);
  EXPECT_NE(text.find("Jabuticaba"), std::string::npos) << text;
  EXPECT_NE(text.find("Pitanga in the log"), std::string::npos) << text;
  // Reading must neither add nor remove a file in the user's folder.
  EXPECT_EQ(names(), before);
  // The private copy has to be gone by the time extractContent returns.
  EXPECT_TRUE(std::filesystem::is_empty(native(scratchParent.path())));
  // Closed only after the checks: when the last connection closes, SQLite moves the log into the
  // database and deletes it, which would change both the names and what is tested. It must still
  // come before the folder is removed, as Windows holds on to open files.
  sqlite3_close(writer);
}

}  // namespace
