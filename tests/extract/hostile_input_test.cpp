// Decompression bombs and damaged files: every reader must come back with
// bounded output, promptly, and without crashing.

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "extract/binary_strings.h"
#include "extract/office_text.h"
#include "extract/pdf_stream.h"
#include "extract/pdf_text.h"
#include "extract/sqlite_text.h"
#include "reader_fixtures.h"
#include "support/test_files.h"

namespace {

constexpr uint64_t kHostileInputLimit = 262144;
// Generous: a sanitizer build on a busy machine; the point is "not forever".
constexpr auto kPrompt = std::chrono::seconds(60);

// A spreadsheet whose 64 parts each inflate to 128 MiB of '>' (markup that
// yields no text, so nothing stops the inflation early but the caps).
std::string zipBomb() {
  const std::string deflated = rawDeflateOfRepeatedByte('>', 128ull << 20);
  std::vector<RawZipEntry> entries;
  for (int i = 0; i < 64; ++i) {
    RawZipEntry e;
    e.name = "xl/worksheets/sheet" + std::to_string(i) + ".xml";
    e.method = 8;
    e.data = deflated;
    e.uncompressedSize = 0x7FFFFFFF;  // the checksum (left 0) is never reached
    entries.push_back(e);
  }
  entries.push_back(rawZipEntry("xl/sharedStrings.xml", "<t>after the bomb</t>", true));
  return makeRawZip(entries);
}

// A PDF whose 16 streams each inflate to 128 MiB without any string in it.
std::string pdfBomb() {
  const std::string deflated = zlibOfRepeatedByte('x', 128ull << 20);
  std::vector<PdfStream> streams;
  for (int i = 0; i < 16; ++i) streams.push_back({"<< /Filter /FlateDecode >>", deflated});
  streams.push_back({"<< >>", "BT (after the bomb) Tj ET"});
  return makePdf(streams);
}

TEST(HostileInput, ZipBombIsReadWithinItsCaps) {
  TempDir dir;
  writeFile(dir / "bomb.xlsx", zipBomb());
  const auto start = std::chrono::steady_clock::now();
  const std::string text = officeText(native(dir / "bomb.xlsx"), native("xlsx"), kHostileInputLimit);
  EXPECT_LT(std::chrono::steady_clock::now() - start, kPrompt);
  EXPECT_LE(text.size(), kHostileInputLimit + 1);
  // Four parts fill the per-file cap; nothing after them is inflated.
  EXPECT_EQ(text, "\n\n\n\n");
}

TEST(HostileInput, PdfBombIsReadWithinItsCaps) {
  TempDir dir;
  writeFile(dir / "bomb.pdf", pdfBomb());
  if (pdfTextAvailable()) GTEST_SKIP() << "a PDF library is installed";
  const auto start = std::chrono::steady_clock::now();
  const std::string text = pdfText(native(dir / "bomb.pdf"), kHostileInputLimit);
  EXPECT_LT(std::chrono::steady_clock::now() - start, kPrompt);
  // The per-file cap is spent on the bomb; the plain stream after it is
  // still read.
  EXPECT_EQ(text, "after the bomb ");
}

TEST(HostileInput, PathologicalPdfDataStaysLinear) {
  const size_t size = 16 << 20;
  struct Case {
    const char* name;
    std::string data;
  };
  const Case cases[] = {
      {"dictionary openers without strings", std::string(size, '<')},
      {"nested parentheses", std::string(size, '(')},
      {"escapes", [&] {
         std::string s = "(";
         while (s.size() < size) s += "\\101";
         return s;
       }()},
      {"stream keywords without end", [&] {
         std::string s;
         while (s.size() < size) s += "stream\n";
         return s;
       }()},
      {"hex strings", [&] {
         std::string s;
         while (s.size() < size) s += "<41>";
         return s;
       }()},
  };
  for (const Case& c : cases) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_LE(pdfStreamText(c.data, kHostileInputLimit).size(), kHostileInputLimit) << c.name;
    EXPECT_LT(std::chrono::steady_clock::now() - start, kPrompt) << c.name;
  }
}

TEST(HostileInput, DamagedFilesGiveBoundedTextAndNoCrash) {
  TempDir dir;
  const std::string docx = makeOfficeFile("docx", "<w:t>Intact document text</w:t>");
  const std::string pdf = makePdf({{"<< /Filter /FlateDecode >>", zlibCompress("BT (Intact pdf text) Tj ET")}});
  const std::string path = dir / "damaged";
  ASSERT_TRUE(makeSqlite(dir / "source.db", "CREATE TABLE t(x); INSERT INTO t VALUES('intact row');"));
  const std::string db = readFile(dir / "source.db");
  std::mt19937 random(3);
  for (int round = 0; round < 60; ++round) {
    for (const std::string* original : {&docx, &pdf, &db}) {
      std::string bytes = *original;
      if (round % 2 == 0) {
        bytes.resize(random() % bytes.size());  // truncated
      } else {
        for (int k = 0; k < 8; ++k) bytes[random() % bytes.size()] = static_cast<char>(random());  // flipped
      }
      writeFile(path, bytes);
      EXPECT_LE(officeText(native(path), native("docx"), 100).size(), 101u);
      EXPECT_LE(zipEntryNames(native(path), 100).size(), 100u + bytes.size());
      EXPECT_LE(pdfText(native(path), 100).size(), 100u);
      EXPECT_LE(sqliteText(native(path), 100).size(), 100u);
      EXPECT_LE(binaryStrings(native(path), 100).size(), 100u);
    }
  }
}

}  // namespace
