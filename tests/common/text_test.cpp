/*
 * Checks the conversions between UTF-8 and UTF-16 and the repair of malformed UTF-8 against
 * literal bytes. Two tables drive one parameterized test for each direction; the plain tests below
 * them cover the round trip, sanitizing and validation. Malformed input is expected to convert,
 * with U+FFFD in place of what cannot be decoded, so the tables also fix how many marks each kind
 * of damage gives.
 */
#include "common/text.h"

#include <gtest/gtest.h>

namespace {

struct WideCase {
  // Becomes the suffix of the test's name, so it must be unique within its table and hold only
  // letters, digits or underscores, as GoogleTest demands.
  const char* label;
  std::u16string wide;
  std::string utf8;
};

class WideToUtf8Test : public ::testing::TestWithParam<WideCase> {};

TEST_P(WideToUtf8Test, Converts) {
  EXPECT_EQ(wideToUtf8(GetParam().wide), GetParam().utf8);
}

INSTANTIATE_TEST_SUITE_P(
    Table, WideToUtf8Test,
    ::testing::Values(
        WideCase{"empty", u"", ""},
        WideCase{"ascii", u"report.pdf", "report.pdf"},
        WideCase{"twoByte", u"Gr\u00f6\u00dfe", "Gr\xc3\xb6\xc3\x9f" "e"},
        WideCase{"threeByte", u"\u20ac\u2014", "\xe2\x82\xac\xe2\x80\x94"},
        WideCase{"surrogatePair", u"\U0001F600", "\xf0\x9f\x98\x80"},
        WideCase{"loneHigh", std::u16string(1, char16_t(0xD83D)) + u"x", "\xef\xbf\xbdx"},
        WideCase{"loneLowFirst", std::u16string(1, char16_t(0xDE00)) + u"x", "\xef\xbf\xbdx"},
        WideCase{"highAtEnd", u"a" + std::u16string(1, char16_t(0xD800)), "a\xef\xbf\xbd"},
        WideCase{"swappedPair", std::u16string{char16_t(0xDC00), char16_t(0xD800)},
                 "\xef\xbf\xbd\xef\xbf\xbd"},
        WideCase{"embeddedNul", std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
        WideCase{"maxBmp", u"\uFFFF", "\xef\xbf\xbf"}),
    [](const auto& row) { return std::string(row.param.label); });

struct Utf8Case {
  const char* label;
  std::string utf8;
  std::u16string wide;
};

class Utf8ToWideTest : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8ToWideTest, Converts) {
  EXPECT_EQ(utf8ToWide(GetParam().utf8), GetParam().wide);
}

const std::u16string kFffd16(1, char16_t(0xFFFD));

// A cut-off sequence that was valid so far gives one mark: E2 82 becomes one U+FFFD. Where the
// second byte can never follow the lead, each byte gives its own: E0 80 AF gives three, F4 90 80
// 80 four.
INSTANTIATE_TEST_SUITE_P(
    Table, Utf8ToWideTest,
    ::testing::Values(
        Utf8Case{"empty", "", u""},
        Utf8Case{"ascii", "C:/Users/me", u"C:/Users/me"},
        Utf8Case{"twoByte", "\xc3\xb6", u"\u00f6"},
        Utf8Case{"fourByte", "\xf0\x9f\x98\x80", u"\U0001F600"},
        Utf8Case{"maxCodePoint", "\xf4\x8f\xbf\xbf", u"\U0010FFFF"},
        Utf8Case{"overlongSlash", "\xc0\xaf", kFffd16 + kFffd16},
        Utf8Case{"overlongThree", "\xe0\x80\xaf", kFffd16 + kFffd16 + kFffd16},
        Utf8Case{"encodedSurrogate", "\xed\xa0\x80", kFffd16 + kFffd16 + kFffd16},
        Utf8Case{"aboveMax", "\xf4\x90\x80\x80", kFffd16 + kFffd16 + kFffd16 + kFffd16},
        Utf8Case{"truncatedThree", "\xe2\x82", kFffd16},
        Utf8Case{"truncatedThenAscii", "\xe2\x82x", kFffd16 + u"x"},
        Utf8Case{"truncatedFour", "a\xf0\x9f\x98", u"a" + kFffd16},
        Utf8Case{"loneContinuation", "\x80x", kFffd16 + u"x"},
        Utf8Case{"invalidLead", "\xff\xfe", kFffd16 + kFffd16},
        Utf8Case{"embeddedNul", std::string("a\0b", 3), std::u16string(u"a\0b", 3)}),
    [](const auto& row) { return std::string(row.param.label); });

TEST(TextRoundTrip, ValidTextSurvivesBothWays) {
  const std::string text = "plain \xc3\xa9t\xc3\xa9 \xe2\x80\xa6 \xf0\x9f\x93\x81 end";
  EXPECT_EQ(wideToUtf8(utf8ToWide(text)), text);
}

TEST(SanitizeUtf8, ReplacesOnlyInvalidBytes) {
  EXPECT_EQ(sanitizeUtf8("caf\xc3\xa9"), "caf\xc3\xa9");
  EXPECT_EQ(sanitizeUtf8("a\xffz"), "a\xef\xbf\xbdz");
  EXPECT_EQ(sanitizeUtf8("\xe2\x82"), "\xef\xbf\xbd");
  // U+FFFD already in the text is valid, so sanitizing a second time changes nothing.
  EXPECT_EQ(sanitizeUtf8("\xef\xbf\xbd"), "\xef\xbf\xbd");
  EXPECT_TRUE(isValidUtf8("\xef\xbf\xbd"));
  EXPECT_FALSE(isValidUtf8("\xc0\xaf"));
  EXPECT_TRUE(isValidUtf8(""));
}

}  // namespace
