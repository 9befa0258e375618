/*
 * Converts between UTF-8 and UTF-16 one code point at a time, and checks or repairs UTF-8.
 * Multi-byte input goes through decodeUtf8, which reports a code point and the bytes it took;
 * callers advance by that length and so agree on what counts as invalid. Output in UTF-8 goes
 * through appendUtf8. No state is kept between calls.
 */
#include "common/text.h"

#include <cstdint>

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// `length` is at least 1 even for a broken sequence, which keeps the callers' loops moving.
// `valid` tells such a sequence from a U+FFFD really present in the input.
struct Decoded {
  char32_t cp;
  size_t length;
  bool valid;
};

// Decodes one code point at `i`. An invalid sequence gives U+FFFD and the
// length of its maximal subpart (at least 1), as the Unicode standard
// recommends, so each broken sequence becomes exactly one replacement.
Decoded decodeUtf8(std::string_view s, size_t i) {
  const auto byteAt = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b0 = byteAt(i);
  if (b0 < 0x80) {
    return {b0, 1, true};
  }
  size_t need = 0;
  char32_t cp = 0;
  // These bound the second byte alone; later ones take the full 80 to BF.
  unsigned char lo = 0x80;
  unsigned char hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;  // no overlong forms
    if (b0 == 0xED) hi = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;  // no overlong forms
    if (b0 == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    // A stray continuation byte, C0 or C1 (overlong), or F5 and above.
    return {kReplacement, 1, false};
  }
  size_t len = 1;
  for (size_t k = 0; k < need; ++k) {
    if (i + len >= s.size()) return {kReplacement, len, false};
    const unsigned char b = byteAt(i + len);
    const unsigned char min = (k == 0) ? lo : 0x80;
    const unsigned char max = (k == 0) ? hi : 0xBF;
    // The offending byte is not counted, so it is decoded afresh: E2 82 41 gives one U+FFFD of
    // length 2, then "A".
    if (b < min || b > max) return {kReplacement, len, false};
    cp = (cp << 6) | (b & 0x3F);
    ++len;
  }
  return {cp, len, true};
}

// Does not check `cp`: callers pass no surrogate and nothing above U+10FFFF. U+20AC becomes E2 82
// AC.
void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

bool isHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

std::string wideToUtf8(std::u16string_view wide) {
  std::string out;
  out.reserve(wide.size());
  for (size_t i = 0; i < wide.size(); ++i) {
    const char16_t u = wide[i];
    if (isHighSurrogate(u) && i + 1 < wide.size() && isLowSurrogate(wide[i + 1])) {
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      const char32_t cp = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) +
                          (static_cast<char32_t>(wide[i + 1]) - 0xDC00);
      appendUtf8(out, cp);
      ++i;
    } else if (isHighSurrogate(u) || isLowSurrogate(u)) {
      appendUtf8(out, kReplacement);
    } else {
      appendUtf8(out, u);
    }
  }
  return out;
}

std::u16string utf8ToWide(std::string_view utf8) {
  std::u16string out;
  // Enough for any input: no sequence gives more UTF-16 units than it has bytes.
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    const Decoded d = decodeUtf8(utf8, i);
    i += d.length;
    char32_t cp = d.cp;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

bool isValidUtf8(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size();) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    const Decoded d = decodeUtf8(bytes, i);
    if (!d.valid) return false;
    i += d.length;
  }
  return true;
}

std::string sanitizeUtf8(std::string_view bytes) {
  if (isValidUtf8(bytes)) return std::string(bytes);
  std::string out;
  // A lone bad byte grows to three, so the result can outgrow the input.
  out.reserve(bytes.size() + 8);
  for (size_t i = 0; i < bytes.size();) {
    const Decoded d = decodeUtf8(bytes, i);
    i += d.length;
    appendUtf8(out, d.cp);
  }
  return out;
}
