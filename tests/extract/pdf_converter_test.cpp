/*
 * Feeds normalizePdfText a table of UTF-8 texts, each with its own limit, and compares the whole
 * result. The rows cover page breaks turned into newlines, Latin ligatures spelled out, and words
 * joined again after a hyphen at a line end, with the cases where the hyphen must stay.
 */
#include "extract/pdf_converter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

constexpr uint64_t kPdfConverterLimit = 262144;

TEST(NormalizePdfText, MakesWordsSearchable) {
  struct Case {
    const char* name;
    std::string text;
    uint64_t limit;
    std::string expected;
  };
  const Case cases[] = {
      {"page breaks", "one\ftwo\f", kPdfConverterLimit, "one\ntwo\n"},
      {"ligatures", "\uFB00 \uFB01 \uFB02 \uFB03 \uFB04 \uFB05 \uFB06", kPdfConverterLimit, "ff fi fl ffi ffl st st"},
      {"ligatures in words", "\uFB01le o\uFB03ce", kPdfConverterLimit, "file office"},
      {"other characters stay", "caf\u00E9 \uFB07 \uFB4F \u00AA", kPdfConverterLimit, "caf\u00E9 \uFB07 \uFB4F \u00AA"},
      {"soft hyphen inside a word", "hyphen\u00ADation", kPdfConverterLimit, "hyphenation"},
      {"hyphen at a line end", "inter-\nnational", kPdfConverterLimit, "international"},
      {"across a blank line", "antidisestablish-\n\nmentarianism", kPdfConverterLimit, "antidisestablishmentarianism"},
      {"across a page break", "conti-\n\fnued", kPdfConverterLimit, "continued"},
      {"soft hyphen at a line end", "inter\u00AD\nnational", kPdfConverterLimit, "international"},
      {"two blank lines: a new paragraph", "word-\n\n\nnext", kPdfConverterLimit, "word-\n\n\nnext"},
      {"capital after: a name", "Jean-\nPaul", kPdfConverterLimit, "Jean-\nPaul"},
      {"no letter before: a dash", "items -\nmore", kPdfConverterLimit, "items -\nmore"},
      {"not at a line end", "well-known", kPdfConverterLimit, "well-known"},
      {"hyphen at the end", "end-", kPdfConverterLimit, "end-"},
      {"cut at the limit", "abcdef", 4, "abcd"},
      {"cut before a split character", "a\u00E9b", 2, "a"},
      {"cut after a whole character", "a\u00E9b", 3, "a\u00E9"},
      {"limit after folding", "\uFB03x", 3, "ffi"},
      {"limit 0", "text", 0, ""},
      {"empty", "", kPdfConverterLimit, ""},
  };
  // EXPECT_EQ lets the remaining rows run after a failure, and the streamed name tells which row
  // it was.
  for (const Case& c : cases) EXPECT_EQ(normalizePdfText(c.text, c.limit), c.expected) << c.name;
}

}  // namespace
