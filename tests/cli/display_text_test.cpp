/*
 * Checks the helpers that make arbitrary bytes fit for a terminal. displayText replaces invalid
 * UTF-8 and control characters, displayColumns measures the cells a text takes up, and keepTail
 * and keepHead shorten it to a number of cells. Non-ASCII text is spelled as UTF-8 bytes, which
 * makes visible where a cut falls.
 */
#include "cli/display_text.h"

#include <gtest/gtest.h>

namespace {

const std::string kFffd = "\xEF\xBF\xBD";

TEST(DisplayText, ReplacesInvalidUtf8AndEveryControlCharacter) {
  struct Case {
    std::string in;
    std::string out;
  };
  // Some literals are split, as in "\x9F" "e", because a hex escape swallows every hex digit that
  // follows it.
  const Case cases[] = {
      {"plain/path.txt", "plain/path.txt"},
      {"Gr\xC3\xB6\xC3\x9F" "e", "Gr\xC3\xB6\xC3\x9F" "e"},  // valid UTF-8 stays
      {"bad\xFFname", "bad" + kFffd + "name"},
      {"a\nb\rc\td", "a" + kFffd + "b" + kFffd + "c" + kFffd + "d"},
      {"\x1B[31mred", kFffd + "[31mred"},                      // no escape sequence reaches the terminal
      {"del\x7F", "del" + kFffd},
      {"c1\xC2\x9B" "31m", "c1" + kFffd + "31m"},              // U+009B, the 8-bit CSI
      {"nbsp\xC2\xA0ok", "nbsp\xC2\xA0ok"},                    // U+00A0 is no control
  };
  for (const Case& c : cases) EXPECT_EQ(displayText(c.in), c.out) << c.in;
}

TEST(DisplayText, KeepsLineBreaksAndTabsForMultiLineText) {
  // Only "\n" and "\t" are spared; the carriage return and the escape character still become one
  // replacement each.
  EXPECT_EQ(displayText("a\nb\tc\r\x1B", /*keepLineBreaks=*/true), "a\nb\tc" + kFffd + kFffd);
}

TEST(DisplayColumns, CountsCharactersNotBytes) {
  EXPECT_EQ(displayColumns("abc"), 3);
  EXPECT_EQ(displayColumns("\xC3\xB6\xC3\xB6"), 2);           // öö
  EXPECT_EQ(displayColumns("\xE6\x97\xA5\xE6\x9C\xAC"), 4);   // 日本: wide
  EXPECT_EQ(displayColumns("e\xCC\x81"), 1);                 // e + combining acute
}

TEST(KeepTail, CutsTheBeginningAtCharacterBoundaries) {
  EXPECT_EQ(keepTail("/home/u/docs", 20), "/home/u/docs");
  // The ellipsis takes one of the six columns, which leaves five for "/docs".
  EXPECT_EQ(keepTail("/home/u/docs", 6), "\xE2\x80\xA6/docs");
  const std::string tail = keepTail("/\xC3\xB6\xC3\xB6\xC3\xB6\xC3\xB6", 3);  // never half a character
  EXPECT_EQ(tail, "\xE2\x80\xA6\xC3\xB6\xC3\xB6");
  // Ellipsis 1 plus one wide character 2 makes 3; a second would make 5, over the limit of 4.
  EXPECT_EQ(displayColumns(keepTail("/\xE6\x97\xA5\xE6\x9C\xAC\xE6\x97\xA5", 4)), 3);  // a wide one would overflow
  EXPECT_EQ(keepTail("abc", 0), "");
}

TEST(KeepHead, CutsTheEndAtCharacterBoundaries) {
  EXPECT_EQ(keepHead("abcdef", 3), "abc");
  EXPECT_EQ(keepHead("\xC3\xB6\xC3\xB6\xC3\xB6", 2), "\xC3\xB6\xC3\xB6");
  EXPECT_EQ(keepHead("abc", 10), "abc");
}

}  // namespace
