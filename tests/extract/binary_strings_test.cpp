/*
 * Pins down how runs of printable text are drawn from binary data, both from a file and from bytes
 * in memory. Data holding a zero byte is read twice, as single bytes and as UTF-16LE, and the
 * longer result wins. Fixed tables settle the borders of these rules, then random buffers are
 * compared with a simple reference written here. A change to the rules must therefore be made in
 * the reference functions as well.
 */
#include "extract/binary_strings.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "common/text.h"
#include "reader_fixtures.h"
#include "support/test_files.h"

namespace {

using namespace std::string_literals;

constexpr uint64_t kBinaryStringsLimit = 262144;

TEST(BinaryStrings, SingleByteAndUtf16Passes) {
  struct Case {
    const char* name;
    std::string bytes;
    uint64_t limit;
    std::string expected;
  };
  // "hello world" and two zero bytes, read as code units: "he" is U+6568...
  const std::string helloWide = wideToUtf8(u"\x6568\x6c6c\x206f\x6f77\x6c72" u"d");
  // A run needs at least four bytes: "abc" is dropped and "defg" kept. In the row where UTF-16
  // wins, 13 bytes make six units, the last byte having no partner; as UTF-8 they take 5 * 3 + 1 =
  // 16 bytes, against 12 for "hello world" and its line feed.
  const Case cases[] = {
      {"short runs dropped", "abc\x01" "defg", kBinaryStringsLimit, "defg"},
      {"runs end with a line feed", "abcd\x01" "efgh\x02", kBinaryStringsLimit, "abcd\nefgh\n"},
      {"a run at the end has no line feed", "\x01wxyz", kBinaryStringsLimit, "wxyz"},
      {"tab, CR and LF do not break", "a\tb\r\nc\x7F", kBinaryStringsLimit, "a\tb\r\nc\n"},
      {"high bytes are run bytes", "caf\xE9 cr\xC3\xA8me\x05", kBinaryStringsLimit, "caf\xE9 cr\xC3\xA8me\n"},
      {"UTF-16 reading wins when longer", "hello world\0\0"s, kBinaryStringsLimit, helloWide},
      {"UTF-16LE text", utf16le(u"Hello World") + "\x01\x00"s + utf16le(u"Second run"), kBinaryStringsLimit,
       "Hello World\nSecond run"},
      {"non-ASCII UTF-16", utf16le(u"na\u00efve \U0001F600 \u65e5\u672c"), kBinaryStringsLimit,
       "na\xC3\xAFve \xF0\x9F\x98\x80 \xE6\x97\xA5\xE6\x9C\xAC"},
      {"unpaired surrogate becomes U+FFFD", utf16le(u"ab\xD800" u"cd"), kBinaryStringsLimit, "ab\xEF\xBF\xBD" "cd"},
      // Both readings give 4 bytes: "b" D8 D8 DC, or the pair D862 DCD8 as one character.
      {"tie goes to the single-byte reading", "\x01\0b\xD8\xD8\xDC"s, kBinaryStringsLimit, "b\xD8\xD8\xDC"},
      {"limit cuts a run", "0123456789\x01", 5, "01234"},
      {"limit cuts after a line feed", "abcd\x01" "efgh\x01", 5, "abcd\n"},
      {"limit 0", "abcdef", 0, ""},
      {"nothing printable", "\x01\x02\x03", kBinaryStringsLimit, ""},
  };
  TempDir dir;
  for (const Case& c : cases) {
    writeFile(dir / "f.bin", c.bytes);
    EXPECT_EQ(binaryStrings(native(dir / "f.bin"), c.limit), c.expected) << c.name;
  }
  // A missing file gives the same empty result as an empty one, not an error.
  EXPECT_EQ(binaryStrings(native(dir / "missing.bin"), kBinaryStringsLimit), "");
  writeFile(dir / "empty.bin", "");
  EXPECT_EQ(binaryStrings(native(dir / "empty.bin"), kBinaryStringsLimit), "");
}

TEST(BinaryStrings, ReadsOnlyTheFirstEightMebibytes) {
  TempDir dir;
  // Eight bytes short of 8 MiB, so "TAILTEXT" ends exactly at the border. One more byte in front
  // pushes its last letter out, and the cut run then ends like one at the end of a file, without a
  // line feed.
  const std::string filler((8 << 20) - 8, '\x01');
  writeFile(dir / "inside.bin", filler + "TAILTEXT");
  writeFile(dir / "beyond.bin", filler + "\x01" "TAILTEXT");
  EXPECT_EQ(binaryStrings(native(dir / "inside.bin"), kBinaryStringsLimit), "TAILTEXT");
  EXPECT_EQ(binaryStrings(native(dir / "beyond.bin"), kBinaryStringsLimit), "TAILTEX");
}

TEST(BinaryStrings, SurrogatePairsAcrossConversionChunks) {
  // Pairs at every alignment around the converter's 64 Ki-unit chunks.
  std::u16string text(65530, u'a');
  for (int i = 0; i < 8; ++i) text += u"\U0001F600";
  const std::string expected = std::string(65530, 'a') + [] {
    std::string s;
    for (int i = 0; i < 8; ++i) s += "\xF0\x9F\x98\x80";
    return s;
  }();
  // Only the UTF-16 reading finds text here. The zero high byte of each "a" breaks the single-byte
  // runs, and between the zeros of neighbouring pairs lie just three bytes, DE 3D D8.
  EXPECT_EQ(binaryStringsOfBytes(utf16le(text), 1 << 20), expected);
}

// The plain reading: both passes over whole buffers, compared before the cut.
std::string referenceRuns(const std::string& bytes, uint64_t limit) {
  std::string out;
  std::string run;
  for (const char ch : bytes) {
    // Where char is signed, a byte such as E9 would be negative and fail the comparison with 0x20.
    const unsigned char b = static_cast<unsigned char>(ch);
    if (b == 9 || b == 10 || b == 13 || (b >= 0x20 && b != 0x7F)) {
      run.push_back(ch);
    } else {
      // The line feed belongs to a run that was broken off; the run still open at the end of the
      // data is added below without one.
      if (run.size() >= 4) out += run + "\n";
      run.clear();
    }
    // Whole runs are added, so the result may pass the limit; the caller cuts it. With limit 5,
    // "abcd" and its line feed already suffice to stop.
    if (out.size() >= limit) break;
  }
  if (run.size() >= 4) out += run;
  return out;
}

std::string referenceBinaryStrings(const std::string& bytes, uint64_t limit) {
  std::string out = referenceRuns(bytes, limit);
  if (bytes.find('\0') != std::string::npos) {
    // Units start at even offsets, and an odd last byte is dropped.
    std::u16string units(bytes.size() / 2, u'\0');
    for (size_t k = 0; k < units.size(); ++k) {
      units[k] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * k]) |
                                       (static_cast<unsigned char>(bytes[2 * k + 1]) << 8));
    }
    // Runs are sought after the conversion to UTF-8, so the minimum of four counts UTF-8 bytes:
    // two characters of three bytes each are enough.
    const std::string wide = referenceRuns(wideToUtf8(units), limit);
    // Strictly longer, so a tie keeps the single-byte reading.
    if (wide.size() > out.size()) out = wide;
  }
  // Cuts by bytes and may split a UTF-8 character.
  return out.substr(0, limit);
}

TEST(BinaryStrings, MatchesThePlainReadingOnRandomBytes) {
  // The fixed seed gives the same buffers on each run, so the round printed on failure can be
  // reproduced.
  std::mt19937 random(11);
  // Holds what the rules turn on: zeros, bytes that break runs, and D8 and DC, which form
  // surrogates as high bytes. The s suffix keeps the leading zeros in the string.
  const std::string alphabet = "\0\0\x01\x7F\xFF\xD8\xDC" "ab \n"s;
  for (int round = 0; round < 3000; ++round) {
    std::string bytes(random() % 80, ' ');
    // About two bytes in three are a, b or c, so that runs of four come up often among the special
    // bytes.
    for (char& c : bytes) c = (random() % 3 == 0) ? alphabet[random() % alphabet.size()] : 'a' + random() % 3;
    const uint64_t limit = random() % 30;
    ASSERT_EQ(binaryStringsOfBytes(bytes, limit), referenceBinaryStrings(bytes, limit)) << round;
  }
}

}  // namespace
