/*
 * Makes text fit for display and measures or shortens it by display columns instead of bytes.
 * displayText repairs the UTF-8 and replaces control characters, while the other functions split
 * text into code points and add up their widths. Those expect valid UTF-8, as displayText returns
 * it, because a sequence's length is read from its lead byte alone. Cuts fall between code points,
 * so a character's bytes stay together.
 */
#include "cli/display_text.h"

#include <cstdint>
#include <vector>

#include "common/text.h"

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD
constexpr std::string_view kEllipsis = "\xE2\x80\xA6";     // U+2026

// Length of the UTF-8 sequence starting with `lead` (valid input only).
size_t sequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  return 2;
}

// The lead byte gives the high bits and each following byte six more: E2 82 AC becomes 0x2000 +
// 0x80 + 0x2C = U+20AC. The caller makes sure that `length` bytes are there.
char32_t decodeAt(std::string_view text, size_t i, size_t length) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[i + k]); };
  switch (length) {
    case 1:
      return byte(0);
    case 2:
      return (char32_t(byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
    case 3:
      return (char32_t(byte(0) & 0x0F) << 12) | (char32_t(byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
    default:
      return (char32_t(byte(0) & 0x07) << 18) | (char32_t(byte(1) & 0x3F) << 12) |
             (char32_t(byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
  }
}

int columnsOf(char32_t cp) {
  // Combining marks take no column of their own.
  if ((cp >= 0x0300 && cp <= 0x036F) || (cp >= 0x1AB0 && cp <= 0x1AFF) || (cp >= 0x1DC0 && cp <= 0x1DFF) ||
      (cp >= 0x20D0 && cp <= 0x20FF) || (cp >= 0xFE20 && cp <= 0xFE2F) || cp == 0x200B || cp == 0x200D) {
    return 0;
  }
  // East Asian wide and full-width ranges.
  if ((cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF && cp != 0x303F) ||
      (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFE30 && cp <= 0xFE4F) ||
      (cp >= 0xFF00 && cp <= 0xFF60) || (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x1F300 && cp <= 0x1F64F) ||
      (cp >= 0x1F900 && cp <= 0x1F9FF) || (cp >= 0x20000 && cp <= 0x3FFFD)) {
    return 2;
  }
  return 1;
}

struct CodePoint {
  size_t offset;
  size_t length;
  int columns;
};

std::vector<CodePoint> splitCodePoints(std::string_view text) {
  std::vector<CodePoint> points;
  size_t i = 0;
  while (i < text.size()) {
    size_t length = sequenceLength(static_cast<unsigned char>(text[i]));
    // A sequence cut off by the end of the text is shortened to the bytes left, so decoding never
    // reads past the end.
    if (i + length > text.size()) length = text.size() - i;
    points.push_back({i, length, columnsOf(decodeAt(text, i, length))});
    i += length;
  }
  return points;
}

}  // namespace

std::string displayText(std::string_view text, bool keepLineBreaks) {
  const std::string valid = sanitizeUtf8(text);
  std::string out;
  out.reserve(valid.size());
  for (size_t i = 0; i < valid.size(); ++i) {
    const auto byte = static_cast<unsigned char>(valid[i]);
    // Escape (0x1B) falls under this too, so a file name or snippet cannot start a terminal
    // control sequence.
    if (byte < 0x20 || byte == 0x7F) {
      if (keepLineBreaks && (byte == '\n' || byte == '\t')) {
        out.push_back(static_cast<char>(byte));
      } else {
        out.append(kReplacement);
      }
      continue;
    }
    // C1 controls, U+0080 to U+009F, are C2 80 to C2 9F in UTF-8.
    if (byte == 0xC2 && i + 1 < valid.size()) {
      const auto next = static_cast<unsigned char>(valid[i + 1]);
      if (next >= 0x80 && next <= 0x9F) {
        out.append(kReplacement);
        // Both bytes of the control character give one replacement, so the second is skipped.
        ++i;
        continue;
      }
    }
    out.push_back(static_cast<char>(byte));
  }
  return out;
}

int displayColumns(std::string_view text) {
  int columns = 0;
  for (const CodePoint& point : splitCodePoints(text)) columns += point.columns;
  return columns;
}

// Walks back from the end while characters still fit beside the ellipsis: "abcdef" in 4 columns
// gives the ellipsis and "def". A wide character that does not fit whole is left out, so the
// result can be a column short.
std::string keepTail(std::string_view text, int columns) {
  if (displayColumns(text) <= columns) return std::string(text);
  if (columns <= 0) return std::string();
  const std::vector<CodePoint> points = splitCodePoints(text);
  int used = 1;  // the ellipsis
  size_t start = text.size();
  for (size_t k = points.size(); k-- > 0;) {
    if (used + points[k].columns > columns) break;
    used += points[k].columns;
    start = points[k].offset;
  }
  return std::string(kEllipsis) + std::string(text.substr(start));
}

std::string keepHead(std::string_view text, int columns) {
  int used = 0;
  size_t end = 0;
  for (const CodePoint& point : splitCodePoints(text)) {
    // Zero-width marks after the last character that fits still pass this test and stay with it.
    if (used + point.columns > columns) break;
    used += point.columns;
    end = point.offset + point.length;
  }
  return std::string(text.substr(0, end));
}
