/*
 * Tests the built-in PDF reader from the inside out: the escapes of one string, the strings of a
 * piece of data, the streams of a file, and last pdfText on files on disk. Expected texts are
 * exact, including the space that follows each string found. The last test runs only without a PDF
 * library and switches the outside converter off, so that only the built-in scan can answer.
 */
#include "extract/pdf_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extract/pdf_stream.h"
#include "pdf_fixtures.h"
#include "reader_fixtures.h"
#include "support/test_files.h"

namespace {

using namespace std::string_literals;

// Far larger than the texts here, so rows that use it are never cut.
constexpr uint64_t kPdfTextLimit = 262144;

// Inputs are C++ literals, so "\\101" is the four bytes of an octal escape: 1 * 64 + 0 * 8 + 1 =
// 65, the letter A.
TEST(DecodePdfString, ResolvesEscapes) {
  struct Case {
    std::string raw;
    std::string expected;
  };
  // Expected values that hold a zero byte need the s suffix, since a plain literal would end at
  // that byte and compare as empty. Octal 400 is 256, which leaves 0 in one byte, and 777 is 511,
  // which leaves 255.
  const Case cases[] = {
      {"plain", "plain"},
      {"\\n\\r\\t\\b\\f", "\n\r\t\b\f"},
      {"\\(\\)\\\\", "()\\"},
      {"\\101\\102C", "ABC"},
      {"\\1012", "A2"},            // three digits at most
      {"\\7x", "\x07x"},           // one digit ends at a non-octal byte
      {"\\0", "\0"s},
      {"\\400", "\0"s},            // modulo 256
      {"\\777", "\xFF"},
      {"\\8", "8"},                // not octal: the byte itself
      {"\\q", "q"},
      {"a\\\nb", "a\nb"},          // a backslash before a line break keeps it
      {"end\\", "end\\"},          // a final backslash stays
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(decodePdfString(c.raw), c.expected) << c.raw;
}

// The operators don't matter: strings are collected with or without Tj. The limit counts the added
// spaces too, so "(Hello) (World)" at 6 gives "Hello " and nothing of the second string.
TEST(AppendPdfText, CollectsStringOperands) {
  struct Case {
    std::string data;
    uint64_t limit;
    std::string expected;
  };
  const Case cases[] = {
      {"BT (Hello) Tj ET", kPdfTextLimit, "Hello "},
      {"(a(b)c)", kPdfTextLimit, "a(b)c "},
      {"(\\101\\n)", kPdfTextLimit, "A\n "},
      {"(\\q)", kPdfTextLimit, "q "},
      {"(a\\)b)", kPdfTextLimit, "a)b "},
      {"<48656C6C6F>", kPdfTextLimit, "Hello "},
      {"<48 65\n6c 6C 6f>", kPdfTextLimit, "Hello "},   // other bytes between digits are skipped
      {"<414>", kPdfTextLimit, "A "},                   // an unpaired last digit is dropped
      {"< >", kPdfTextLimit, ""},
      {"<< /Length 5 >>", kPdfTextLimit, ""},
      {"[(A) -20 (B)] TJ", kPdfTextLimit, "A B "},
      {"(a\\001b\rc\td)", kPdfTextLimit, "a b c\td "},   // control bytes of literals become spaces
      {"<610162>", kPdfTextLimit, "a\x01" "b "},         // but not those of hex strings
      {"<5C6E>", kPdfTextLimit, "\n "},                 // hex strings are decoded as literals are
      {"(unterminated", kPdfTextLimit, "unterminated "},
      {"(a) <41 (b)", kPdfTextLimit, "a "},             // a hex string without '>' ends the scan
      {"(a)<", kPdfTextLimit, "a "},
      {"(Hello) (World)", 3, "Hel"},
      {"(Hello) (World)", 6, "Hello "},
      {"(Hello) (World)", 0, ""},
  };
  for (const Case& c : cases) {
    std::string out;
    appendPdfText(c.data, out, c.limit);
    EXPECT_EQ(out, c.expected) << c.data;
  }
  // The table starts each row with an empty string, so this checks separately that text already in
  // the output is kept.
  std::string out = "kept ";
  appendPdfText("(more)", out, kPdfTextLimit);
  EXPECT_EQ(out, "kept more ");
}

// Covers how a stream is found, when it is inflated, and what happens when neither works. zlib
// data and raw deflate are both accepted under the same filter name.
TEST(PdfStreamText, ScansStreamsAndInflatesFlateDecode) {
  const std::string content = "BT /F1 12 Tf (Hello) Tj ET";
  const std::string zlib = zlibCompress(content);
  const std::string raw = rawDeflate(content);
  std::string truncated = zlib;
  truncated.resize(truncated.size() - 4);  // the checksum is missing: it does not inflate to its end
  struct Case {
    const char* name;
    std::string bytes;
    std::string expected;
  };
  // The CRLF row has no /Length, so the data must be found through the stream and endstream
  // keywords. When the streams give no text, the whole file is scanned, which is how the title in
  // a dictionary becomes "Doc ".
  const Case cases[] = {
      {"uncompressed", makePdf({{"<< /Length 26 >>", content}}), "Hello "},
      {"zlib", makePdf({{"<< /Length 30 /Filter /FlateDecode >>", zlib}}), "Hello "},
      {"raw deflate", makePdf({{"<< /Filter /FlateDecode >>", raw}}), "Hello "},
      {"filter array", makePdf({{"<< /Filter [/FlateDecode] >>", zlib}}), "Hello "},
      {"CRLF after the keyword", "<< /Filter /FlateDecode >>\nstream\r\n" + zlib + "\nendstream", "Hello "},
      {"streams in order",
       makePdf({{"<< >>", "(One)"}, {"<< /Filter /FlateDecode >>", zlibCompress("(Two)")}, {"<< >>", "(Three)"}}),
       "One Two Three "},
      {"not deflate data: scanned raw", makePdf({{"<< /Filter /FlateDecode >>", "(Plain)"}}), "Plain "},
      {"no stream keyword: whole file", "(A) <42>", "A B "},
      {"no endstream: whole file", "stream\n(X)", "X "},
      {"streams without text: whole file", makePdf({{"<< /Title (Doc) >>", "0 0 m"}}), "Doc "},
      {"stream keyword at the very end", "(A) stream", "A "},
  };
  for (const Case& c : cases) EXPECT_EQ(pdfStreamText(c.bytes, kPdfTextLimit), c.expected) << c.name;

  // Compressed bytes that are not inflated never show the text.
  const std::string padding(601, ' ');
  // /FlateDecode starts 12 + 601 + 3 = 616 bytes before the stream keyword here, too far back to
  // be noticed. In the next case it is 12 + 560 + 3 = 575 bytes and still counts.
  const std::string far = "<< /Filter /FlateDecode" + padding + ">>\nstream\n" + zlib + "\nendstream\n";
  EXPECT_EQ(pdfStreamText(far, kPdfTextLimit).find("Hello"), std::string::npos);
  const std::string near = "<< /Filter /FlateDecode" + std::string(560, ' ') + ">>\nstream\n" + zlib + "\nendstream\n";
  EXPECT_EQ(pdfStreamText(near, kPdfTextLimit), "Hello ");
  // Data that ends early must not give its text, even though just the checksum is cut off.
  EXPECT_EQ(pdfStreamText(makePdf({{"<< /Filter /FlateDecode >>", truncated}}), kPdfTextLimit).find("Hello"),
            std::string::npos);
}

// The limit holds across streams: "First Second " is 5 + 1 + 6 + 1 = 13 bytes, so at 13 the second
// stream adds nothing. At 4 the cut falls inside a word.
TEST(PdfStreamText, StopsAtTheLimit) {
  const std::string pdf = makePdf({{"<< >>", "(First) (Second)"}, {"<< >>", "(Third)"}});
  EXPECT_EQ(pdfStreamText(pdf, 4), "Firs");
  EXPECT_EQ(pdfStreamText(pdf, 13), "First Second ");
  EXPECT_EQ(pdfStreamText(pdf, 0), "");
}

TEST(PdfText, ReadsFilesWithTheBuiltInScan) {
  if (pdfTextAvailable()) GTEST_SKIP() << "a PDF library is installed; its own tests cover this path";
  // The settings last until the end of the test, so a converter on the machine can't answer in
  // place of the scan.
  ScopedPdfConverter off{PdfConverterSettings{}};  // the converter's tests are in pdf_converter_test.cpp
  TempDir dir;
  writeFile(dir / "doc.pdf", makePdf({{"<< /Filter /FlateDecode >>", zlibCompress("BT (Quarterly report) Tj ET")}}));
  EXPECT_EQ(pdfText(native(dir / "doc.pdf"), kPdfTextLimit), "Quarterly report ");
  // An empty file and a missing one both give empty text, not an exception.
  writeFile(dir / "empty.pdf", "");
  EXPECT_EQ(pdfText(native(dir / "empty.pdf"), kPdfTextLimit), "");
  EXPECT_EQ(pdfText(native(dir / "missing.pdf"), kPdfTextLimit), "");
  EXPECT_EQ(pdfiumText("%PDF-1.4", kPdfTextLimit), "");
}

}  // namespace
