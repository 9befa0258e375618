#include "extract/office_text.h"

#include <algorithm>

#include "extract/xml_text.h"
#include "extract/zip_archive.h"
#include "extract/zip_directory.h"
#include "platform/file_read.h"

namespace {

// Bytes of the file read, at most: its central directory must lie within.
constexpr uint64_t kOfficeReadBudget = 64ull << 20;
constexpr uint64_t kZipListReadBudget = 32ull << 20;

// Inflated bytes taken of one XML part, and of all parts of one file. A few
// kilobytes of deflate data can stand for gigabytes; real document parts
// stay far below these, and the text limit is usually met long before.
constexpr uint64_t kMaxInflatedPerEntry = 64ull << 20;
constexpr uint64_t kMaxInflatedPerDocument = 256ull << 20;

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

bool endsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

bool isDocxPart(std::string_view name) {
  return name == "word/document.xml" || name == "word/footnotes.xml" || name == "word/endnotes.xml" ||
         startsWith(name, "word/header") || startsWith(name, "word/footer");
}

bool isXlsxPart(std::string_view name) {
  return startsWith(name, "xl/") && endsWith(name, ".xml") && name.find("theme") == std::string_view::npos;
}

bool isPptxPart(std::string_view name) {
  return (startsWith(name, "ppt/slides/") || startsWith(name, "ppt/notesSlides/")) && endsWith(name, ".xml");
}

bool isOpenDocumentPart(std::string_view name) { return name == "content.xml"; }

using PartSelector = bool (*)(std::string_view);

// The rule that picks the text-bearing parts for an extension; null for an
// extension that is not an Office or OpenDocument one.
PartSelector partSelector(const NativeString& ext) {
  if (ext == TW_NATIVE("docx")) return isDocxPart;
  if (ext == TW_NATIVE("xlsx")) return isXlsxPart;
  if (ext == TW_NATIVE("pptx")) return isPptxPart;
  if (ext == TW_NATIVE("odt") || ext == TW_NATIVE("ods") || ext == TW_NATIVE("odp")) return isOpenDocumentPart;
  return nullptr;
}

}  // namespace

std::string xmlToText(std::string_view xml, uint64_t limit) {
  XmlTextBuilder builder(limit);
  builder.feed(xml);
  return builder.finish();
}

std::string officeTextOfBytes(std::string_view bytes, const NativeString& ext, uint64_t limit) {
  const PartSelector selected = partSelector(ext);
  ZipArchive zip;
  if (!selected || !zip.open(bytes)) return std::string();
  std::string out;
  uint64_t inflateLeft = kMaxInflatedPerDocument;
  const uint64_t count = zip.entryCount();
  // Parts in central-directory order; each one's text is followed by a line
  // feed, even when it has none.
  for (uint64_t i = 0; i < count && out.size() < limit && inflateLeft > 0; ++i) {
    const char* name = zip.entryName(i);
    if (!name || !selected(name)) continue;
    XmlTextBuilder builder(limit - out.size());
    uint64_t produced = 0;
    const ZipArchive::ReadResult read = zip.readEntry(
        i, std::min(kMaxInflatedPerEntry, inflateLeft),
        [&builder](std::string_view chunk) { return builder.feed(chunk); }, produced);
    inflateLeft -= std::min(produced, inflateLeft);
    if (read == ZipArchive::ReadResult::kFailed) continue;  // a part that cannot be read is skipped whole
    out += builder.finish();
    out.push_back('\n');
  }
  return out;
}

std::string officeText(const NativeString& path, const NativeString& ext, uint64_t limit) {
  if (!partSelector(ext)) return std::string();
  std::string bytes;
  if (!readFilePrefix(path, kOfficeReadBudget, bytes) || bytes.empty()) return std::string();
  return officeTextOfBytes(bytes, ext, limit);
}

std::string zipEntryNamesOfBytes(std::string_view bytes, uint64_t limit) {
  // The directory alone, read in place: listing needs nothing inflated, and
  // an archive of millions of entries costs no memory per entry.
  ZipDirectory directory;
  if (!directory.open(bytes)) return std::string();
  std::string out;
  directory.forEachName([&out, limit](std::string_view name) {
    if (out.size() >= limit) return false;
    out += name;  // folder entries ("dir/") are listed like files
    out.push_back('\n');
    return true;
  });
  return out;
}

std::string zipEntryNames(const NativeString& path, uint64_t limit) {
  std::string bytes;
  if (!readFilePrefix(path, kZipListReadBudget, bytes) || bytes.empty()) return std::string();
  return zipEntryNamesOfBytes(bytes, limit);
}
