/*
 * Checks the JSON output for search hits: jsonString quotes and escapes one string, and jsonLine
 * writes a whole SearchHit as one object with a line feed at its end. Since line breaks inside
 * names are escaped, a reader can split the output at line ends.
 */
#include "cli/json_line.h"

#include <gtest/gtest.h>

namespace {

TEST(JsonString, EscapesWhatJsonRequires) {
  struct Case {
    std::string in;
    std::string out;
  };
  // The row with the zero byte passes its length, 5, because a string built from the bare literal
  // would end at "nul".
  const Case cases[] = {
      {"plain", "\"plain\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"C:\\dir", "\"C:\\\\dir\""},
      {"a\nb\rc\td\be\ff", "\"a\\nb\\rc\\td\\be\\ff\""},
      {std::string("nul\0x", 5), "\"nul\\u0000x\""},
      {"\x1B[0m\x1F\x7F", "\"\\u001b[0m\\u001f\\u007f\""},
      {"/", "\"/\""},                                      // no need to escape the slash
      {"Gr\xC3\xB6\xC3\x9F" "e", "\"Gr\xC3\xB6\xC3\x9F" "e\""},  // valid UTF-8 as it is
      {"bad\xFF\xFE", "\"bad\xEF\xBF\xBD\xEF\xBF\xBD\""},  // invalid bytes become U+FFFD
      {"\xE2\x80\xA8", "\"\xE2\x80\xA8\""},
  };
  for (const Case& c : cases) EXPECT_EQ(jsonString(c.in), c.out) << c.in;
}

TEST(JsonLine, HasTheFieldsInOrderOnOneLine) {
  SearchHit hit;
  hit.id = 42;
  hit.path = "/home/u/a\nb.txt";
  hit.name = "a\nb.txt";
  hit.ext = "txt";
  hit.kind = "text";
  // A negative size is written as the number it is, not left out.
  hit.size = -1;
  hit.modified = 1700000000;
  EXPECT_EQ(jsonLine(hit),
            "{\"id\":42,\"path\":\"/home/u/a\\nb.txt\",\"name\":\"a\\nb.txt\",\"ext\":\"txt\",\"kind\":\"text\","
            "\"size\":-1,\"modified\":1700000000}\n");
}

}  // namespace
