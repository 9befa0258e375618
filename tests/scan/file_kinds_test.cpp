/*
 * Checks how a file name becomes a kind label and how file times become Unix seconds. extensionOf
 * cuts out the extension and lower-cases it; fileKind then goes by the rows of kindTable and falls
 * back on the path when no row has the extension. hasExtension compares case-sensitively, so the
 * lookup works only while both the extension and the table are lower-case, and each side has its
 * own check.
 */
#include "scan/file_kinds.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extract/file_types.h"
#include "scan/file_names.h"
#include "scan/file_time.h"
#include "support/system_paths.h"
#include "support/test_files.h"

namespace {

// A backslash ends a component here, so "dir.d\file" has no extension, although the mail rule of
// fileKind does not take it for a separator on POSIX. A leading dot counts like any other, and a
// dot at the end leaves an empty extension.
TEST(ExtensionOf, TakesTheLowerCasedTextAfterTheLastDotOfTheLastComponent) {
  struct Case {
    const char* name;
    const char* expected;
  };
  const Case cases[] = {
      {"Report.PDF", "pdf"},   {"archive.tar.gz", "gz"},     {".gitignore", "gitignore"},
      {"Makefile", ""},        {"ends in a dot.", ""},       {"dir.d\\file", ""},
      {"dir.d/file", ""},      {"/a/b.c/d.TXT", "txt"},      {"C:\\x\\y.Jpg", "jpg"},
      {"", ""},                {".", ""},                    {"a..", ""},
      {"photo.jPeG", "jpeg"},  {"caf\xc9.T\xc9X", "t\xc9x"},  // only ASCII letters fold
      {"x.\xc3\x89T\xc3\x89", "\xc3\x89t\xc3\x89"},
  };
  for (const Case& c : cases) EXPECT_EQ(extensionOf(native(c.name)), native(c.expected)) << c.name;
}

// The characters @ [ ` { are the ASCII neighbours of A, Z, a and z, so a range check that is off
// by one would change them.
TEST(ToLower, FoldsAsciiLettersOnly) {
  EXPECT_EQ(toLower(native("Node_Modules $RECYCLE.BIN 09@[`{")), native("node_modules $recycle.bin 09@[`{"));
  EXPECT_EQ(toLower(native("\xc3\x89\xff\x80Z")), native("\xc3\x89\xff\x80z"));
  EXPECT_EQ(toLower(native("")), native(""));
}

// The caller has to lower-case the extension first. "jp" is the start of both entries and still
// does not match.
TEST(HasExtension, ComparesWholeCaseSensitiveEntries) {
  const NativeStringView list[] = {TW_NATIVE("jpg"), TW_NATIVE("jpeg")};
  EXPECT_TRUE(hasExtension(TW_NATIVE("jpg"), list));
  EXPECT_TRUE(hasExtension(TW_NATIVE("jpeg"), list));
  EXPECT_FALSE(hasExtension(TW_NATIVE("jp"), list));
  EXPECT_FALSE(hasExtension(TW_NATIVE("JPG"), list));
  EXPECT_FALSE(hasExtension(TW_NATIVE(""), list));
}

TEST(KindTable, HasEveryRowInOrderWithItsFullList) {
  struct Row {
    const char* label;
    size_t count;
  };
  const Row expected[] = {{"image", 18},   {"video", 10},      {"audio", 11},        {"pdf", 1},
                          {"email", 7},    {"database", 8},    {"archive", 8},       {"document", 6},
                          {"spreadsheet", 6}, {"presentation", 4}, {"source", 34}, {"text", 55}};
  ASSERT_EQ(kindTable().size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(kindTable()[i].label, expected[i].label);
    EXPECT_EQ(kindTable()[i].extensions.size(), expected[i].count) << expected[i].label;
    // An entry with a capital letter could never match what extensionOf returns.
    for (NativeStringView ext : kindTable()[i].extensions) EXPECT_EQ(toLower(ext), NativeString(ext));
  }
}

TEST(FileKind, TheFirstMatchingRowWins) {
  struct Case {
    const char* name;
    const char* expected;
  };
  const Case cases[] = {
      {"photo.JPG", "image"},       {"icon.svg", "image"},          {"clip.webm", "video"},
      {"song.midi", "audio"},       {"paper.pdf", "pdf"},           {"mail.eml", "email"},
      {"box.mbox", "email"},        {"outlook.pst", "email"},       {"app.sqlite3", "database"},
      {"a.tar.gz", "archive"},      {"thesis.epub", "document"},    {"data.csv", "spreadsheet"},
      {"data.tsv", "spreadsheet"},  {"deck.key", "presentation"},   {"page.html", "source"},
      {"main.rs", "source"},        {"config.json", "source"},      {"build.toml", "source"},
      {"notes.MD", "text"},         {"page.htm", "text"},           {"shell.zsh", "text"},
      {"x.dockerfile", "text"},     {".gitignore", "text"},         {".env", "text"},
      {"README", "other"},          {"setup.exe", "other"},         {"doc.pdfx", "other"},
      {"data.log1", "other"},
  };
  for (const Case& c : cases) {
    // The folder has no mail component, so "other" is not turned into "email" by the path.
    const NativeString path = native(std::string("/home/u/") + c.name);
    EXPECT_EQ(fileKind(extensionOf(native(c.name)), path), c.expected) << c.name;
  }
}

TEST(FileKind, IsTheKindOfTheFileTypesAndOfTheKindTablesFirstRow) {
  for (const FileType& type : fileTypes()) {
    const NativeString path = NativeString(TW_NATIVE("/home/u/f.")) + NativeString(type.ext);
    EXPECT_EQ(fileKind(type.ext, path), kindLabel(type.kind)) << nativeToUtf8(type.ext);
    // Stays "other" when no row lists the extension, so such a type must have the kind with that
    // label.
    std::string_view firstRow = "other";
    for (const KindRow& row : kindTable()) {
      if (hasExtension(type.ext, row.extensions)) {
        firstRow = row.label;
        break;
      }
    }
    EXPECT_EQ(firstRow, kindLabel(type.kind)) << nativeToUtf8(type.ext);
  }
}

// The folder match ignores case and needs a separator on both sides of "mail". global-messages-db
// becomes email by its name, with no mail folder above it.
TEST(FileKind, MailStoresMakeOtherFilesEmail) {
  struct Case {
    const char* path;
    const char* expected;
  };
  const Case cases[] = {
      {"/home/u/Mail/inbox/1.dat", "email"},
      {"/home/u/.thunderbird/x/ImapMail/server/INBOX", "other"},  // "imapmail" is not "/mail/"
      {"/home/u/mail/INBOX", "email"},
      {"/home/u/Library/Mail/V10/MailData/Envelope Index", "email"},
      {"/home/u/Library/Mail/V10/MailData/Envelope Index-wal", "email"},
      {"/home/u/.local/share/gm/global-messages-db.sqlite", "database"},  // the table comes first
      {"/home/u/.local/share/gm/global-messages-db", "email"},
      {"/home/u/mailbox/x.dat", "other"},
      {"/home/u/mail", "other"},  // a file named mail: no separator after it
      {"/home/u/Mail/notes.txt", "text"},  // only "other" files are relabelled
  };
  // Each '/' the system's separator (file_kinds_posix_test: a backslash is
  // none on POSIX).
  for (const Case& c : cases) {
    const NativeString path = native(systemPath(c.path));
    EXPECT_EQ(fileKind(extensionOf(path), path), c.expected) << c.path;
  }
}

// Ticks are 100 ns long, and 1970 begins 11,644,473,600 seconds after 1601. So 132000000000000000
// ticks are 13,200,000,000 seconds, and less that offset 1,555,526,400. Zero is the exception and
// stays 0, while a single tick gives the whole negative offset. The largest value needs an
// unsigned division, as it would be -1 when read as signed.
TEST(FileTimeToUnix, ConvertsFrom1601TicksToUnixSeconds) {
  struct Case {
    uint64_t fileTime;
    int64_t expected;
  };
  const Case cases[] = {
      {0, 0},                                          // not available
      {116444736000000000ull, 0},                      // 1970-01-01
      {116444736000000000ull + 10000000, 1},
      {116444736000000000ull + 9999999, 0},            // truncated
      {116444736000000000ull - 10000000, -1},          // before 1970: negative
      {132000000000000000ull, 1555526400},
      {1, -11644473600},                               // 1601-01-01
      {UINT64_MAX, 1844674407370 - 11644473600},
  };
  for (const Case& c : cases) EXPECT_EQ(fileTimeToUnix(c.fileTime), c.expected) << c.fileTime;
}

}  // namespace
