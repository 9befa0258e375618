#include "extract/extract_content.h"

#include "extract/binary_strings.h"
#include "extract/office_text.h"
#include "extract/pdf_text.h"
#include "extract/plain_text.h"
#include "extract/sqlite_text.h"
#include "platform/file_read.h"

namespace {

#define N(s) NativeStringView(TW_NATIVE(s))
constexpr NativeStringView kOfficeExts[] = {N("docx"), N("xlsx"), N("pptx"), N("odt"), N("ods"), N("odp")};
constexpr NativeStringView kDatabaseExts[] = {N("sqlite"), N("sqlite3"), N("db"), N("db3"), N("sqlitedb")};
constexpr NativeStringView kMailExts[] = {N("eml"), N("emlx"), N("mbox")};
constexpr NativeStringView kPdfExt = N("pdf");
constexpr NativeStringView kZipExt = N("zip");
#undef N

// The extension test comes first; the 16-byte header probe only when it fails.
bool isDatabaseFile(const NativeString& path, const NativeString& ext) {
  return hasExt(ext, kDatabaseExts) || isSqliteFile(path);
}

std::string byKind(const NativeString& path, const NativeString& ext, const std::string& kind, uint64_t limit) {
  if (kind == "email") {
    if (isDatabaseFile(path, ext)) return sqliteText(path, limit);
    if (hasExt(ext, kMailExts)) return readText(path, limit);
    return binaryStrings(path, limit);
  }
  if (kind == "database") {
    if (isDatabaseFile(path, ext)) return sqliteText(path, limit);
    return binaryStrings(path, limit);
  }
  if (kind == "document" || kind == "spreadsheet" || kind == "presentation") return binaryStrings(path, limit);
  if (kind == "archive" && ext == kZipExt) return zipEntryNames(path, limit);
  // No reader of its own: its text when it is a text file whatever its
  // name (README, Makefile, .pm, .cmake, an SVG image), else nothing.
  return readUnlabelledText(path, limit);
}

}  // namespace

std::string extractContent(const NativeString& path, const NativeString& ext, const std::string& kind,
                           int64_t /*size*/, uint64_t limit) {
  if (limit == 0) return std::string();
  if (isTextExt(ext)) return readText(path, limit);
  if (ext == kPdfExt) return pdfText(path, limit);
  if (hasExt(ext, kOfficeExts)) return officeText(path, ext, limit);
  return byKind(path, ext, kind, limit);
}

bool isCloudPlaceholder(const NativeString& path) {
  FileInfo info;
  return statFile(path, info) && info.cloud;
}
