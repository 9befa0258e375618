/*
 * Guards the table of file types and the lookups built on it. The first tests check the table's
 * own rules and sample its rows, then the stored labels are tied to the kinds in both directions.
 * The last test covers readerFor, which weighs a row's reader against the kind stored for a file.
 * Labels are kept in the index, so changing one here would leave entries already stored with a
 * text that no longer maps to its kind.
 */
#include "extract/file_types.h"

#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <string>
#include <string_view>

#include "platform/case_fold.h"

namespace {

using K = FileKind;
using R = ContentReader;

// Failure messages are built from narrow strings, so native extensions are converted to UTF-8 for
// them.
std::string shown(NativeStringView ext) { return nativeToUtf8(ext); }

TEST(FileTypes, HoldEachExtensionOnceInLowerCaseGroupedByKind) {
  std::set<NativeString> seen;
  // Below the first kind, whose value is 0, so the first row passes the order check.
  int previousKind = -1;
  for (const FileType& type : fileTypes()) {
    EXPECT_FALSE(type.ext.empty());
    // Lookups compare exactly and callers pass lower case, so a row with a capital letter would
    // never be found.
    EXPECT_EQ(toLower(type.ext), NativeString(type.ext)) << shown(type.ext);
    EXPECT_EQ(type.ext.find(TW_NATIVE('.')), NativeStringView::npos) << shown(type.ext);
    EXPECT_TRUE(seen.insert(NativeString(type.ext)).second) << "twice: " << shown(type.ext);
    // Equal values are allowed, as rows of one kind stand together; a step back means that a row
    // is in the wrong group.
    EXPECT_GE(static_cast<int>(type.kind), previousKind) << shown(type.ext);
    previousKind = static_cast<int>(type.kind);
    // Compares addresses: the lookup must return this very row and not another with the same
    // extension or a copy.
    EXPECT_EQ(fileTypeOf(type.ext), &type) << shown(type.ext);
  }
  // Has to be raised or lowered with each row added or removed, which shows a row lost by
  // accident.
  EXPECT_EQ(seen.size(), 132u);
}

TEST(FileTypes, GiveEachExtensionItsStoredLabelAndReader) {
  struct Case {
    NativeStringView ext;
    const char* label;  // as the index stores it
    ContentReader reader;
  };
  // Similar names can differ: "html" is labelled source but "htm" text, and "docx" goes to the
  // office reader while "doc" goes to the strings reader.
  const Case cases[] = {
      {TW_NATIVE("jpg"), "image", R::kSniffedText},
      {TW_NATIVE("svg"), "image", R::kSniffedText},
      {TW_NATIVE("webm"), "video", R::kSniffedText},
      {TW_NATIVE("midi"), "audio", R::kSniffedText},
      {TW_NATIVE("pdf"), "pdf", R::kPdf},
      {TW_NATIVE("eml"), "email", R::kText},
      {TW_NATIVE("mbox"), "email", R::kText},
      {TW_NATIVE("msg"), "email", R::kSqliteOrStrings},
      {TW_NATIVE("pst"), "email", R::kSqliteOrStrings},
      {TW_NATIVE("sqlite"), "database", R::kSqlite},
      {TW_NATIVE("db"), "database", R::kSqlite},
      {TW_NATIVE("sqlitedb"), "database", R::kSqlite},
      {TW_NATIVE("mdb"), "database", R::kSqliteOrStrings},
      {TW_NATIVE("realm"), "database", R::kSqliteOrStrings},
      {TW_NATIVE("zip"), "archive", R::kZip},
      {TW_NATIVE("7z"), "archive", R::kSniffedText},
      {TW_NATIVE("gz"), "archive", R::kSniffedText},
      {TW_NATIVE("docx"), "document", R::kOffice},
      {TW_NATIVE("odt"), "document", R::kOffice},
      {TW_NATIVE("doc"), "document", R::kStrings},
      {TW_NATIVE("epub"), "document", R::kStrings},
      {TW_NATIVE("xlsx"), "spreadsheet", R::kOffice},
      {TW_NATIVE("xls"), "spreadsheet", R::kStrings},
      {TW_NATIVE("csv"), "spreadsheet", R::kText},
      {TW_NATIVE("tsv"), "spreadsheet", R::kText},
      {TW_NATIVE("odp"), "presentation", R::kOffice},
      {TW_NATIVE("key"), "presentation", R::kStrings},
      {TW_NATIVE("html"), "source", R::kText},
      {TW_NATIVE("json"), "source", R::kText},
      {TW_NATIVE("h"), "source", R::kText},
      {TW_NATIVE("htm"), "text", R::kText},
      {TW_NATIVE("txt"), "text", R::kText},
      {TW_NATIVE("log"), "text", R::kText},
      {TW_NATIVE("gitignore"), "text", R::kText},
      // Read as text, yet labelled "other" as they always were.
      {TW_NATIVE("log1"), "other", R::kText},
      {TW_NATIVE("log2"), "other", R::kText},
      {TW_NATIVE("text"), "other", R::kText},
  };
  for (const Case& c : cases) {
    const FileType* type = fileTypeOf(c.ext);
    // Fatal, because the pointer is dereferenced right below.
    ASSERT_NE(type, nullptr) << shown(c.ext);
    EXPECT_EQ(kindLabel(type->kind), c.label) << shown(c.ext);
    EXPECT_EQ(type->reader, c.reader) << shown(c.ext);
    // With the row's own kind, readerFor must agree with the row. The label is turned back into a
    // kind first, as for a file whose kind was stored.
    EXPECT_EQ(readerFor(c.ext, kindOfLabel(c.label)), c.reader) << shown(c.ext);
  }
}

TEST(FileTypes, HaveNoRowForOtherNames) {
  // Near misses of real rows: a capitalised name, a leading dot, a shortened and a lengthened
  // extension, and a label that is not an extension.
  const NativeStringView names[] = {TW_NATIVE(""),     TW_NATIVE("TXT"), TW_NATIVE(".txt"), TW_NATIVE("exe"),
                                    TW_NATIVE("log3"), TW_NATIVE("tx"),  TW_NATIVE("pdfx"), TW_NATIVE("other")};
  for (NativeStringView name : names) EXPECT_EQ(fileTypeOf(name), nullptr) << shown(name);
}

TEST(KindLabel, IsTheTextStoredForEachKind) {
  // In the order of the enumerators, since the loop below turns each index into a kind.
  const char* const labels[] = {"image",    "video",       "audio",        "pdf",    "email", "database", "archive",
                                "document", "spreadsheet", "presentation", "source", "text",  "other"};
  for (size_t i = 0; i < std::size(labels); ++i) {
    const auto kind = static_cast<FileKind>(i);
    EXPECT_EQ(kindLabel(kind), labels[i]);
    EXPECT_EQ(kindOfLabel(labels[i]), kind) << labels[i];
  }
  // Relies on kOther being the last kind. A kind added before it without a label here makes the
  // two counts differ.
  EXPECT_EQ(static_cast<size_t>(FileKind::kOther) + 1, std::size(labels));
  // Labels match exactly, so a capital, a plural or a trailing space already leads to kOther.
  for (const char* label : {"", "Image", "images", "no such kind", "text "}) {
    EXPECT_EQ(kindOfLabel(label), K::kOther) << label;
  }
}

TEST(ReaderFor, TakesTheKindsReaderWhereTheRowGivesAnotherKind) {
  // The kind is the stored one: a scan may label a file by its folder
  // (a mail store), and a row's own reader holds only for its own kind,
  // but for text, PDF and office files.
  struct Case {
    NativeStringView ext;
    const char* label;
    ContentReader reader;
  };
  // "zip" has its own reader as an archive, but labelled as email it gets the email kind's reader.
  // The SQLite rows "sqlite" and "db3" keep theirs under email, while "db" labelled as a document
  // goes to the strings reader.
  const Case cases[] = {
      {TW_NATIVE("txt"), "image", R::kText},
      {TW_NATIVE("log1"), "email", R::kText},
      {TW_NATIVE("pdf"), "email", R::kPdf},
      {TW_NATIVE("docx"), "database", R::kOffice},
      {TW_NATIVE("sqlite"), "email", R::kSqlite},
      {TW_NATIVE("db3"), "email", R::kSqlite},
      {TW_NATIVE("mdb"), "email", R::kSqliteOrStrings},
      {TW_NATIVE("msg"), "database", R::kSqliteOrStrings},
      {TW_NATIVE("zip"), "email", R::kSqliteOrStrings},
      {TW_NATIVE(""), "email", R::kSqliteOrStrings},
      {TW_NATIVE("dat"), "database", R::kSqliteOrStrings},
      {TW_NATIVE("db"), "document", R::kStrings},
      {TW_NATIVE("svg"), "spreadsheet", R::kStrings},
      {TW_NATIVE("dat"), "presentation", R::kStrings},
      {TW_NATIVE("zip"), "other", R::kSniffedText},
      {TW_NATIVE("db"), "other", R::kSniffedText},
      {TW_NATIVE("doc"), "other", R::kSniffedText},
      {TW_NATIVE("png"), "archive", R::kSniffedText},
      {TW_NATIVE(""), "other", R::kSniffedText},
      {TW_NATIVE("TXT"), "text", R::kSniffedText},
      {TW_NATIVE("weird"), "no such kind", R::kSniffedText},
  };
  for (const Case& c : cases) {
    // kindOfLabel turns an unknown label into kOther, so "no such kind" is treated like "other".
    EXPECT_EQ(readerFor(c.ext, kindOfLabel(c.label)), c.reader) << shown(c.ext) << " " << c.label;
  }
}

}  // namespace
