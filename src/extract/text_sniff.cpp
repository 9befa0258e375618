#include "extract/text_sniff.h"

#include <cstddef>
#include <cstdint>

namespace {

// Control characters that text holds: backspace (overstruck manual pages),
// tab, line feed, vertical tab, form feed, carriage return, escape (colour
// codes in logs).
bool isTextControl(uint32_t c) { return c == 0x08 || (c >= 0x09 && c <= 0x0D) || c == 0x1B; }
bool isOtherControl(uint32_t c) { return (c < 0x20 && !isTextControl(c)) || c == 0x7F; }

// At most one byte in this many may be another control character: text may
// hold some (editor scripts with literal Ctrl-V keys run to 5%), random or
// compressed bytes hold about one in ten.
constexpr size_t kControlRatio = 16;
// Unmarked UTF-16 passes only when at least this share of its code units
// (numerator / denominator) lie in U+0001-U+00FF.
constexpr size_t kLatinShareNumerator = 3;
constexpr size_t kLatinShareDenominator = 4;

// Text in UTF-8 or in an 8-bit code page: no zero byte, few controls.
bool isByteText(std::string_view bytes) {
  size_t controls = 0;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == 0) return false;
    if (isOtherControl(byte)) ++controls;
  }
  return controls * kControlRatio <= bytes.size();
}

uint32_t unitAt(std::string_view bytes, size_t index, bool bigEndian) {
  const auto first = static_cast<unsigned char>(bytes[2 * index]);
  const auto second = static_cast<unsigned char>(bytes[2 * index + 1]);
  return bigEndian ? (first << 8 | second) : (second << 8 | first);
}

struct Utf16Census {
  bool text = true;  // no zero unit, no unpaired surrogate, few controls
  size_t units = 0;
  size_t latin = 0;  // units in U+0001-U+00FF
};

Utf16Census censusOfUtf16(std::string_view bytes, bool bigEndian, bool complete) {
  Utf16Census census;
  census.units = bytes.size() / 2;  // an odd last byte is ignored
  size_t controls = 0;
  for (size_t i = 0; i < census.units; ++i) {
    const uint32_t unit = unitAt(bytes, i, bigEndian);
    if (unit == 0) return Utf16Census{false, census.units, 0};
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (i + 1 == census.units) {
        if (complete) census.text = false;  // else cut off by the end of what was read
        break;
      }
      const uint32_t low = unitAt(bytes, i + 1, bigEndian);
      if (low < 0xDC00 || low > 0xDFFF) return Utf16Census{false, census.units, 0};
      ++i;
      continue;
    }
    if (unit >= 0xDC00 && unit <= 0xDFFF) return Utf16Census{false, census.units, 0};
    if (isOtherControl(unit)) ++controls;
    if (unit <= 0xFF) ++census.latin;
  }
  if (controls * kControlRatio > census.units) census.text = false;
  return census;
}

bool startsWith(std::string_view bytes, std::string_view prefix) { return bytes.substr(0, prefix.size()) == prefix; }

}  // namespace

TextForm sniffTextForm(std::string_view head, bool complete) {
  if (head.empty()) return TextForm::kBinary;
  if (startsWith(head, "\xFF\xFE")) {
    return censusOfUtf16(head.substr(2), /*bigEndian=*/false, complete).text ? TextForm::kUtf16LeMarked
                                                                                : TextForm::kBinary;
  }
  if (startsWith(head, "\xFE\xFF")) {
    return censusOfUtf16(head.substr(2), /*bigEndian=*/true, complete).text ? TextForm::kUtf16BeMarked
                                                                               : TextForm::kBinary;
  }
  if (head.find('\0') == std::string_view::npos) return isByteText(head) ? TextForm::kBytes : TextForm::kBinary;
  // Zero bytes: text only as unmarked UTF-16, mostly Latin characters.
  if (head.size() < 2) return TextForm::kBinary;
  for (const bool bigEndian : {false, true}) {
    const Utf16Census census = censusOfUtf16(head, bigEndian, complete);
    if (census.text && census.latin * kLatinShareDenominator >= census.units * kLatinShareNumerator) {
      return bigEndian ? TextForm::kUtf16BeUnmarked : TextForm::kUtf16LeUnmarked;
    }
  }
  return TextForm::kBinary;
}
