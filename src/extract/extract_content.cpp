#include "extract/extract_content.h"

#include "extract/binary_strings.h"
#include "extract/file_types.h"
#include "extract/office_text.h"
#include "extract/pdf_text.h"
#include "extract/plain_text.h"
#include "extract/sqlite_text.h"
#include "platform/file_read.h"

std::string extractContent(const NativeString& path, const NativeString& ext, const std::string& kind,
                           int64_t /*size*/, uint64_t limit) {
  if (limit == 0) return std::string();
  switch (readerFor(ext, kindOfLabel(kind))) {
    case ContentReader::kText:
      return readText(path, limit);
    case ContentReader::kPdf:
      return pdfText(path, limit);
    case ContentReader::kOffice:
      return officeText(path, ext, limit);
    case ContentReader::kSqlite:
      return sqliteText(path, limit);
    case ContentReader::kSqliteOrStrings:
      // The 16-byte header probe: a mail store or database under a name
      // that does not tell.
      return isSqliteFile(path) ? sqliteText(path, limit) : binaryStrings(path, limit);
    case ContentReader::kStrings:
      return binaryStrings(path, limit);
    case ContentReader::kZip:
      return zipEntryNames(path, limit);
    case ContentReader::kSniffedText:
      // No reader of its own: its text when it is a text file whatever its
      // name (README, Makefile, .pm, .cmake, an SVG image), else nothing.
      return readUnlabelledText(path, limit);
  }
  return std::string();
}

bool isCloudPlaceholder(const NativeString& path) {
  FileInfo info;
  return statFile(path, info) && info.cloud;
}
