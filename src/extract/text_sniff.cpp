#include "extract/text_sniff.h"

#include <cstddef>
#include <cstdint>

namespace {

// Control characters that text holds: backspace (overstruck manual pages),
// tab, line feed, vertical tab, form feed, carriage return, escape (colour
// codes in logs).
bool isTextControl(uint32_t c) { return c == 0x08 || (c >= 0x09 && c <= 0x0D) || c == 0x1B; }
bool isOtherControl(uint32_t c) { return (c < 0x20 && !isTextControl(c)) || c == 0x7F; }

// At most one byte in this many may be another control character: text of
// a program's own format may hold one now and then, binary data many.
constexpr size_t kControlRatio = 32;
// Unmarked UTF-16 passes only when at least this share of its code units
// (numerator / denominator) lie in U+0001-U+00FF.
constexpr size_t kLatinShareNumerator = 3;
constexpr size_t kLatinShareDenominator = 4;

// Length of the UTF-8 sequence that `lead` starts, 0 when it starts none.
size_t sequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// The second byte's range that rules out overlong forms, surrogates and
// code points beyond U+10FFFF.
bool secondByteFits(unsigned char lead, unsigned char second) {
  if (lead == 0xE0) return second >= 0xA0 && second <= 0xBF;
  if (lead == 0xED) return second >= 0x80 && second <= 0x9F;
  if (lead == 0xF0) return second >= 0x90 && second <= 0xBF;
  if (lead == 0xF4) return second >= 0x80 && second <= 0x8F;
  return second >= 0x80 && second <= 0xBF;
}

bool isUtf8Text(std::string_view bytes, bool complete) {
  size_t controls = 0;
  for (size_t i = 0; i < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead == 0) return false;
    const size_t length = sequenceLength(lead);
    if (length == 0) return false;
    if (length == 1) {
      if (isOtherControl(lead)) ++controls;
      ++i;
      continue;
    }
    for (size_t k = 1; k < length; ++k) {
      if (i + k >= bytes.size()) return !complete;  // cut off by the end of what was read
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      const bool fits = k == 1 ? secondByteFits(lead, next) : (next >= 0x80 && next <= 0xBF);
      if (!fits) return false;
    }
    i += length;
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
  if (startsWith(head, "\xEF\xBB\xBF")) head.remove_prefix(3);
  if (head.find('\0') == std::string_view::npos) {
    return isUtf8Text(head, complete) ? TextForm::kUtf8 : TextForm::kBinary;
  }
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
