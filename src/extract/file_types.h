#pragma once

// The one table of file types: each extension, the kind a scan gives it
// and the reader that turns it into text. The scan labels files from it,
// the content extraction picks its readers from it.

#include <span>
#include <string_view>

#include "platform/native_path.h"

// What a file is. Stored in the index as its label (kindLabel): "image",
// "video", "audio", "pdf", "email", "database", "archive", "document",
// "spreadsheet", "presentation", "source", "text", "other".
enum class FileKind {
  kImage,
  kVideo,
  kAudio,
  kPdf,
  kEmail,
  kDatabase,
  kArchive,
  kDocument,
  kSpreadsheet,
  kPresentation,
  kSource,
  kText,
  kOther,
};

// How a file's text is read.
enum class ContentReader {
  kText,             // a text file, read as it is (readText)
  kPdf,              // pdfText
  kOffice,           // an OOXML or OpenDocument file (officeText)
  kSqlite,           // a SQLite database by its name (sqliteText)
  kSqliteOrStrings,  // sqliteText when the file starts as SQLite's do, else binaryStrings
  kStrings,          // the runs of printable bytes (binaryStrings)
  kZip,              // the names of the entries (zipEntryNames)
  kSniffedText,      // its text when its first bytes are text (readUnlabelledText)
};

// One row: an extension with its kind and the reader of a file of that kind.
struct FileType {
  NativeStringView ext;  // lower case, without the dot; each extension once
  FileKind kind;
  ContentReader reader;
};

// Every row, grouped by kind in the order of FileKind. An extension with no
// row is of kind "other", its reader the kind's (readerFor). Constant; any
// thread.
std::span<const FileType> fileTypes();

// The row of `ext` (lower case, without the dot, as extensionOf gives it;
// compared exactly), or null when it has none ("" has none). Any thread.
const FileType* fileTypeOf(NativeStringView ext);

// The label the index stores for `kind`.
std::string_view kindLabel(FileKind kind);

// The kind whose label is `label` (compared exactly); kOther for any other
// text.
FileKind kindOfLabel(std::string_view label);

// The reader of a file with extension `ext` that was given `kind` (the
// stored kind, which the scan may take from the file's folder rather than
// its extension). The row's reader when the row gives that kind, and for
// text, PDF and office files whatever the kind. Otherwise the kind's
// reader: kSqliteOrStrings for email and database (kSqlite for a SQLite
// database by its name), kStrings for documents, spreadsheets and slides,
// kSniffedText for every other kind. Any thread.
ContentReader readerFor(NativeStringView ext, FileKind kind);
