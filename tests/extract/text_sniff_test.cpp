/*
 * Feeds sniffTextForm the first bytes of many kinds of file and checks whether it calls them
 * binary, byte text or one of four UTF-16 forms. One table drives the single test, and each case
 * names itself on failure. Together the cases mark the borders: a few control characters pass
 * while many don't, a zero byte rules out byte text, and UTF-16 is recognised without a mark only
 * when it looks plausible.
 */
#include "extract/text_sniff.h"

#include <gtest/gtest.h>

#include <string>

#include "reader_fixtures.h"

namespace {

using namespace std::string_literals;

// Writes the high byte of each unit first, whatever the byte order of the machine: U+65E5 becomes
// 65 E5. Surrogates are written as they stand, without checking for pairs.
std::string utf16beBytes(const std::u16string& text) {
  std::string out;
  for (char16_t unit : text) {
    out += static_cast<char>(unit >> 8);
    out += static_cast<char>(unit & 0xff);
  }
  return out;
}

TEST(SniffTextForm, TellsTextFromBinaryData) {
  struct Case {
    const char* name;
    std::string head;
    // False when the head may stop in the middle of a character. The bytes E2 82 are two thirds of
    // a UTF-8 sequence, and a trailing D83D is half a surrogate pair; neither counts against the
    // text then.
    bool complete;
    TextForm expected;
  };
  // The s suffix keeps zero bytes that a plain literal would end at. Literals are split after some
  // hex escapes because a following letter such as e or E would be read as another hex digit.
  const Case cases[] = {
      {"empty", "", true, TextForm::kBinary},
      {"ASCII", "#!/usr/bin/perl\nuse strict;\n", true, TextForm::kBytes},
      {"UTF-8", "Gr\xC3\xBC\xC3\x9F" "e \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80", true, TextForm::kBytes},
      {"UTF-8 mark", "\xEF\xBB\xBFtext", true, TextForm::kBytes},
      {"zero byte", "text\0text"s, true, TextForm::kBinary},
      {"zero byte after a UTF-8 mark", "\xEF\xBB\xBF\0"s, true, TextForm::kBinary},
      {"Latin-1", "caf\xE9 na\xEFve", true, TextForm::kBytes},
      {"GBK", "\xD6\xD0\xCE\xC4 menu", true, TextForm::kBytes},
      {"Shift-JIS", "\x83\x81\x83\x6A\x83\x85\x81\x5B", true, TextForm::kBytes},
      {"UTF-8 cut off by the look", "abc\xE2\x82", false, TextForm::kBytes},
      {"a few stray controls", std::string(100, 'a') + "\x01\x02", true, TextForm::kBytes},
      {"many controls", std::string(20, 'a') + std::string(20, '\x03'), true, TextForm::kBinary},
      {"an editor script's literal keys",
       "map * 1G/INIT\x16\rj\"iT@i1G/INIT\x16\rdG\nmap g 1G/^[(as;.]\x16\ri\x16\r>,\x16\x1Bmkkmw@k\nmap T y$\nmap F yl\nmap = 'kf,\n",
       true,
       TextForm::kBytes},
      {"delete bytes", std::string(20, '\x7F'), true, TextForm::kBinary},
      {"terminal escapes", "\x1B[31mred\x1B[0m\r\n\f\v\b", true, TextForm::kBytes},
      {"random bytes without a zero", [] {
         std::string bytes;
         // The remainder is 0 to 254, so adding 1 gives 1 to 255 and never zero: the verdict can't
         // rest on a zero byte. The sequence is the same on every run.
         for (unsigned i = 1; i < 4096; ++i) bytes.push_back(static_cast<char>(1 + (i * 2654435761u >> 13) % 255));
         return bytes;
       }(), false, TextForm::kBinary},
      {"gzip", "\x1F\x8B\x08\x00"s, true, TextForm::kBinary},
      {"ELF", "\x7F" "ELF\x02\x01\x01\0\0\0"s, true, TextForm::kBinary},
      {"JPEG", "\xFF\xD8\xFF\xE0\0\x10JFIF"s, true, TextForm::kBinary},
      {"UTF-16LE mark", "\xFF\xFE"s + utf16le(u"hi \u00e9\u65e5"), true, TextForm::kUtf16LeMarked},
      {"UTF-16BE mark", "\xFE\xFF"s + utf16beBytes(u"hi \u00e9\u65e5"), true, TextForm::kUtf16BeMarked},
      {"UTF-16 mark with a zero unit", "\xFF\xFE"s + utf16le(u"a") + "\0\0"s, true, TextForm::kBinary},
      {"UTF-32LE mark", "\xFF\xFE\0\0a\0\0\0"s, true, TextForm::kBinary},
      {"unmarked UTF-16LE", utf16le(u"Hello, world \u00e9"), true, TextForm::kUtf16LeUnmarked},
      {"unmarked UTF-16BE", utf16beBytes(u"Hello, world \u00e9"), true, TextForm::kUtf16BeUnmarked},
      {"unmarked UTF-16 of far scripts", utf16le(u"\u65e5\u672c\u8a9e\n\u6587\u66f8\n"), true, TextForm::kBinary},
      {"unmarked UTF-16 with a lone surrogate", utf16le(u"ab\xdc00" "cd"), true, TextForm::kBinary},
      {"unmarked UTF-16, a pair cut off by the look", utf16le(u"abcd\xd83d"), false, TextForm::kUtf16LeUnmarked},
      {"unmarked UTF-16 with controls", utf16le(u"a\u0001b\u0002c\u0003"), true, TextForm::kBinary},
      {"one zero byte", "\0"s, true, TextForm::kBinary},
      {"zero bytes alone", std::string(64, '\0'), true, TextForm::kBinary},
  };
  for (const Case& c : cases) EXPECT_EQ(sniffTextForm(c.head, c.complete), c.expected) << c.name;
}

}  // namespace
