#include "extract/plain_text.h"

#include <algorithm>

#include "common/text.h"
#include "extract/file_types.h"
#include "extract/text_sniff.h"
#include "platform/file_read.h"

namespace {

// Room after the text for a byte-order mark (2 bytes for UTF-16LE; a
// UTF-8 mark's third byte is taken from the text).
constexpr uint64_t kMarkAllowance = 2;
// No caller's limit makes one text read larger than this, the largest
// budget of any reader, so a wild limit cannot exhaust memory.
constexpr uint64_t kMaxTextRead = 64ull << 20;  // 64 MiB
// Bytes of a file without a reader of its own looked at to tell text from
// binary data: enough for any header, and for a binary file's first zero
// byte, while costing a media file no more than one small read.
constexpr uint64_t kSniffBytes = 8192;

bool startsWith(const std::string& bytes, std::string_view prefix) {
  return bytes.size() >= prefix.size() && std::string_view(bytes).substr(0, prefix.size()) == prefix;
}

std::string decodeUtf16(std::string_view bytes, bool bigEndian, uint64_t limit) {
  std::u16string units(bytes.size() / 2, u'\0');  // an odd last byte is ignored
  for (size_t i = 0; i < units.size(); ++i) {
    const auto first = static_cast<unsigned char>(bytes[2 * i]);
    const auto second = static_cast<unsigned char>(bytes[2 * i + 1]);
    units[i] = static_cast<char16_t>(bigEndian ? (first << 8 | second) : (second << 8 | first));
  }
  std::string text = wideToUtf8(units);
  if (text.size() > limit) text.resize(static_cast<size_t>(limit));
  return text;
}

// readText's reading of the bytes it read (limit + 2 at most).
std::string textOfBytes(std::string bytes, uint64_t limit) {
  if (bytes.empty()) return std::string();
  if (startsWith(bytes, "\xEF\xBB\xBF")) {
    bytes.erase(0, 3);
    if (bytes.empty()) return std::string();
  } else if (startsWith(bytes, "\xFF\xFE")) {
    return decodeUtf16(std::string_view(bytes).substr(2), /*bigEndian=*/false, limit);
  }
  if (bytes.find('\0') != std::string::npos) return std::string();  // binary
  if (bytes.size() > limit) bytes.resize(static_cast<size_t>(limit));
  return bytes;
}

// UTF-16 that readText does not take (big-endian, or without a mark): the
// same budget, the mark skipped, and binary (nothing) when a zero code
// unit shows up further on.
std::string textOfUtf16Bytes(std::string_view bytes, bool bigEndian, bool marked, uint64_t limit) {
  if (marked) bytes.remove_prefix(std::min<size_t>(bytes.size(), 2));
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    if (bytes[i] == '\0' && bytes[i + 1] == '\0') return std::string();
  }
  return decodeUtf16(bytes, bigEndian, limit);
}

}  // namespace

bool isTextExt(const NativeString& ext) {
  const FileType* type = fileTypeOf(ext);
  return type != nullptr && type->reader == ContentReader::kText;
}

std::string readBytes(const NativeString& path, uint64_t maxBytes) {
  std::string bytes;
  if (!readFilePrefix(path, maxBytes, bytes)) return std::string();
  return bytes;
}

std::string readText(const NativeString& path, uint64_t limit) {
  limit = std::min(limit, kMaxTextRead);
  return textOfBytes(readBytes(path, limit + kMarkAllowance), limit);
}

std::string readUnlabelledText(const NativeString& path, uint64_t limit) {
  limit = std::min(limit, kMaxTextRead);
  if (limit == 0) return std::string();
  const std::string head = readBytes(path, kSniffBytes);
  // A file shorter than the look is read already: no second read.
  const bool whole = head.size() < kSniffBytes;
  const uint64_t budget = limit + kMarkAllowance;
  const auto bytes = [&]() { return whole ? head.substr(0, static_cast<size_t>(budget)) : readBytes(path, budget); };
  switch (sniffTextForm(head, whole)) {
    case TextForm::kBinary:
      return std::string();
    case TextForm::kBytes:
    case TextForm::kUtf16LeMarked:
      return textOfBytes(bytes(), limit);
    case TextForm::kUtf16BeMarked:
      return textOfUtf16Bytes(bytes(), /*bigEndian=*/true, /*marked=*/true, limit);
    case TextForm::kUtf16LeUnmarked:
      return textOfUtf16Bytes(bytes(), /*bigEndian=*/false, /*marked=*/false, limit);
    case TextForm::kUtf16BeUnmarked:
      return textOfUtf16Bytes(bytes(), /*bigEndian=*/true, /*marked=*/false, limit);
  }
  return std::string();
}
