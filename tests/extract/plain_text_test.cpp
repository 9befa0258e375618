/*
 * Checks the extension test, the raw byte reader and the two text readers against small files
 * written to a temporary folder. Both text readers are driven by tables of TextCase rows: a
 * fixture writes the row's bytes, reads them back with the row's limit and compares the result.
 * The tables differ where the readers do, as with UTF-16 that has no mark, which readText is
 * expected to refuse and readUnlabelledText to decode. Binary content and unreadable paths are
 * both expected to give an empty string.
 */
#include "extract/plain_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "support/test_files.h"

namespace {

using namespace std::string_literals;

TEST(IsTextExt, HoldsExactlyTheTextExtensions) {
  const std::vector<std::string> members = {
      "txt", "md",  "markdown", "log", "csv", "tsv", "json", "xml",  "yaml", "yml",  "html", "htm",
      "css", "scss", "less",    "js",  "jsx", "ts",  "tsx",  "py",   "pyw",  "c",    "cc",   "cpp",
      "cxx", "h",   "hpp",      "hxx", "cs",  "java", "kt",  "kts",  "go",   "rs",   "swift", "sql",
      "ini", "cfg", "conf",     "toml", "ps1", "bat", "cmd", "sh",   "zsh",  "tex",  "rst",  "eml",
      "emlx", "mbox", "properties", "gradle", "dockerfile", "gitignore", "env", "log1", "log2", "text"};
  // Guards the list itself: an entry lost or added in an edit fails here. It cannot reveal an
  // extra extension that the function accepts.
  ASSERT_EQ(members.size(), 58u);
  for (const std::string& ext : members) EXPECT_TRUE(isTextExt(native(ext))) << ext;
  // Near misses: upper case, a leading dot, one letter too few or too many. The match is expected
  // to be exact, so callers have to pass lower case without the dot.
  const std::string nonMembers[] = {"", "TXT", "Md", "pdf", "docx", "tx", "txtx", ".txt", "log3", "msg", "rtf"};
  for (const std::string& ext : nonMembers) EXPECT_FALSE(isTextExt(native(ext))) << ext;
}

// An empty file, a missing one and a folder all give the same empty string, so the result alone
// does not tell them apart.
TEST(ReadBytes, ReadsAtMostTheBudgetAndNothingOnFailure) {
  TempDir dir;
  writeFile(dir / "f", "abcdef");
  writeFile(dir / "empty", "");
  EXPECT_EQ(readBytes(native(dir / "f"), 4), "abcd");
  EXPECT_EQ(readBytes(native(dir / "f"), 100), "abcdef");
  EXPECT_EQ(readBytes(native(dir / "empty"), 100), "");
  EXPECT_EQ(readBytes(native(dir / "missing"), 100), "");
  EXPECT_EQ(readBytes(native(dir.path()), 100), "");  // a folder
}

// Writes the low byte first, so U+00E9 becomes E9 00. Units are not checked for pairing, which
// lets a case pass a lone surrogate.
std::string utf16le(const std::u16string& text) {
  std::string out;
  for (char16_t unit : text) {
    out += static_cast<char>(unit & 0xff);
    out += static_cast<char>(unit >> 8);
  }
  return out;
}

struct TextCase {
  // Becomes part of the test's name, so it has to be unique within its table and made of letters,
  // digits or underscores.
  const char* label;
  // A std::string so that it can hold zero bytes. Rows with an embedded zero need the s suffix,
  // since a plain literal would end at the first zero.
  std::string bytes;
  uint64_t limit;
  std::string expected;
};

class ReadTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(ReadTextTest, GivesTheFilesText) {
  TempDir dir;
  writeFile(dir / "f", GetParam().bytes);
  EXPECT_EQ(readText(native(dir / "f"), GetParam().limit), GetParam().expected);
}

// Kept as separate constants because a hex escape takes in every hex digit that follows: written
// in one literal, the last byte of the mark would swallow the "abc" after it.
const std::string kBom = "\xEF\xBB\xBF";
const std::string kLeMark = "\xFF\xFE";

// The limit rows are worked out in bytes. For marked UTF-16, limit 5 allows 5 / 2 = 2 units, hence
// "ab". Limit 4 allows two euro signs, which take 6 bytes in UTF-8 and are cut again to 4, leaving
// one whole sign and the first byte of the next.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadTextTest,
    ::testing::Values(
        TextCase{"Empty", "", 100, ""},
        TextCase{"Plain", "hello\r\nworld\t\x01", 100, "hello\r\nworld\t\x01"},
        TextCase{"OnlyAUtf8Mark", kBom, 100, ""},
        TextCase{"Utf8MarkRemoved", kBom + "abc", 100, "abc"},
        TextCase{"Utf8MarkThenZeroIsBinary", kBom + "a\0b"s, 100, ""},
        TextCase{"Utf16LeDecoded", kLeMark + utf16le(u"hi"), 100, "hi"},
        TextCase{"Utf16LeOddLastByteIgnored", kLeMark + utf16le(u"hi") + "x", 100, "hi"},
        TextCase{"Utf16LeNonAscii", kLeMark + utf16le(u"caf\u00e9 \u20ac"), 100, "caf\xc3\xa9 \xe2\x82\xac"},
        TextCase{"Utf16LeUnpairedSurrogate", kLeMark + utf16le(u"a\xd800z"), 100, "a\xef\xbf\xbdz"},
        TextCase{"Utf16LeOnlyTheMark", kLeMark, 100, ""},
        TextCase{"Utf16BigEndianIsBinary", "\xFE\xFF"s + "\0h\0i"s, 100, ""},
        TextCase{"Utf16WithoutMarkIsBinary", utf16le(u"hi"), 100, ""},
        TextCase{"ZeroByteIsBinary", "abc\0def"s, 100, ""},
        TextCase{"ZeroBeyondWhatIsReadIsNotSeen", "abcdef\0"s, 3, "abc"},
        TextCase{"CutAtLimitEvenInsideASequence", "h\xc3\xa9llo", 2, "h\xc3"},
        TextCase{"Utf8MarkLongerThanLimitGivesOneLess", kBom + "abcdef", 4, "abc"},
        TextCase{"Utf16LeLongerThanLimitUsesHalfTheLimitInUnits", kLeMark + utf16le(u"abcdef"), 5, "ab"},
        TextCase{"Utf16LeCutAfterConversion", kLeMark + utf16le(u"\u20ac\u20ac\u20ac"), 4, "\xe2\x82\xac\xe2"},
        TextCase{"Latin1ByteForByte", "caf\xe9 na\xefve", 100, "caf\xe9 na\xefve"},
        TextCase{"LimitZero", "abc", 0, ""},
        TextCase{"HugeLimitDoesNotOverflow", "abc", std::numeric_limits<uint64_t>::max(), "abc"}),
    [](const auto& row) { return std::string(row.param.label); });

TEST(ReadText, UnreadablePathsGiveNothing) {
  TempDir dir;
  std::filesystem::create_directory(dir / "folder");
  EXPECT_EQ(readText(native(dir / "missing"), 100), "");
  EXPECT_EQ(readText(native(dir / "folder"), 100), "");
  EXPECT_EQ(readText(native(""), 100), "");
}

// The mirror of utf16le, high byte first: U+00E9 becomes 00 E9.
std::string utf16be(const std::u16string& text) {
  std::string out;
  for (char16_t unit : text) {
    out += static_cast<char>(unit >> 8);
    out += static_cast<char>(unit & 0xff);
  }
  return out;
}

// Past the 8 KiB that are looked at.
const std::string kLongText = [] {
  // Each line carries the offset at which it starts, so text that is cut at the wrong place or has
  // a block repeated or missing does not compare equal.
  std::string text;
  while (text.size() < 20000) text += "line of words " + std::to_string(text.size()) + "\n";
  return text;
}();

// A class of its own, so that the same row type can carry different expectations for the second
// reader.
class ReadUnlabelledTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(ReadUnlabelledTextTest, GivesTheTextOfTextFilesOnly) {
  TempDir dir;
  writeFile(dir / "f", GetParam().bytes);
  EXPECT_EQ(readUnlabelledText(native(dir / "f"), GetParam().limit), GetParam().expected);
}

// Several rows sit around the 8192-byte look. With 8191 letters first, the look ends on the lone
// first byte of the euro sign, which must not count as broken UTF-8. The 5000 UTF-16 units take
// 10000 bytes, so the zero unit after them lies past the look but within the limit. The UTF-32 row
// begins with the same two bytes as the UTF-16LE mark and must still be refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadUnlabelledTextTest,
    ::testing::Values(
        TextCase{"Empty", "", 100, ""},
        TextCase{"Plain", "all: build\n\tcc -o x x.c\n", 100, "all: build\n\tcc -o x x.c\n"},
        TextCase{"Utf8", "r\xC3\xA9sum\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", 100,
                 "r\xC3\xA9sum\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        TextCase{"Utf8MarkRemoved", kBom + "abc", 100, "abc"},
        TextCase{"LongTextReadUpToTheLimit", kLongText, 15000, kLongText.substr(0, 15000)},
        TextCase{"LongTextCutAtASmallLimit", kLongText, 7, "line of"},
        TextCase{"ACharacterCutOffByTheLook", std::string(8191, 'a') + "\xE2\x82\xAC tail", 100000,
                 std::string(8191, 'a') + "\xE2\x82\xAC tail"},
        TextCase{"ZeroByteIsBinary", "abc\0def"s, 100, ""},
        TextCase{"ZeroByteBeyondTheLookIsBinary", kLongText + "\0\x01\x02 binary"s, 1 << 20, ""},
        TextCase{"ZeroByteBeyondTheLimitIsNotSeen", kLongText + "\0"s, 100, kLongText.substr(0, 100)},
        TextCase{"Latin1ByteForByte", "caf\xe9 na\xefve", 100, "caf\xe9 na\xefve"},
        TextCase{"ControlBytesAreBinary", std::string(64, '\x01') + "abc", 100, ""},
        TextCase{"EscapesAndBackspacesAreText", "\x1B[1mbold\x1B[0m b\bb", 100, "\x1B[1mbold\x1B[0m b\bb"},
        TextCase{"PngHeader", "\x89PNG\r\n\x1A\n"s + std::string(20, '\x7F'), 100, ""},
        TextCase{"Utf16LeMarked", kLeMark + utf16le(u"caf\u00e9 words"), 100, "caf\xc3\xa9 words"},
        TextCase{"Utf16BeMarked", "\xFE\xFF"s + utf16be(u"caf\u00e9 words"), 100, "caf\xc3\xa9 words"},
        TextCase{"Utf16LeUnmarked", utf16le(u"Unicode text, caf\u00e9"), 100, "Unicode text, caf\xc3\xa9"},
        TextCase{"Utf16BeUnmarked", utf16be(u"Unicode text, caf\u00e9"), 100, "Unicode text, caf\xc3\xa9"},
        TextCase{"Utf16UnmarkedWithinTheBudget", utf16le(u"abcdef"), 4, "abc"},
        TextCase{"Utf16UnmarkedZeroUnitFurtherOnIsBinary",
                 utf16le(std::u16string(5000, u'x')) + std::string(2, '\0') + utf16le(u"after"), 1 << 20, ""},
        TextCase{"Utf32IsBinary", "\xFF\xFE\0\0h\0\0\0i\0\0\0"s, 100, ""},
        TextCase{"LimitZero", "abc", 0, ""}),
    [](const auto& row) { return std::string(row.param.label); });

TEST(ReadUnlabelledText, UnreadablePathsGiveNothing) {
  TempDir dir;
  std::filesystem::create_directory(dir / "folder");
  EXPECT_EQ(readUnlabelledText(native(dir / "missing"), 100), "");
  EXPECT_EQ(readUnlabelledText(native(dir / "folder"), 100), "");
}

}  // namespace
