// Tests of the PDF library binding against a stand-in library that lies
// beside this executable. Built once per stand-in variant.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "extract/extract_content.h"
#include "extract/pdf_text.h"
#include "extract/pdfium_binding.h"
#include "pdf_fixtures.h"
#include "pdfium/pdfium_standin.h"
#include "platform/shared_library.h"
#include "reader_fixtures.h"
#include "support/test_files.h"

namespace {

// The stand-in's counters; the library is the one the binding loaded.
const StandinStats& stats() {
  // Function statics: the library is loaded and the symbol looked up once, on the first call, and
  // both stay for the rest of the process.
  static SharedLibraryHandle library = loadSharedLibrary("libpdfium.so");
  using StatsFunction = const StandinStats* (*)();
  static auto function = reinterpret_cast<StatsFunction>(sharedLibrarySymbol(library, "standin_stats"));
  EXPECT_NE(function, nullptr) << "the stand-in library is not beside the test executable";
  // Returned when the symbol is missing, so the expectation above reports the failure and callers
  // still get a valid reference instead of calling a null pointer.
  static StandinStats empty{};
  return function ? *function() : empty;
}

// Pages are separated by a form feed, with none after the last: {"A", "B"} gives the magic, then
// A, form feed, B. An empty page is thus two separators in a row, or one at either end.
std::string standinDocument(const std::vector<std::string>& pages) {
  std::string doc = kStandinMagic;
  for (size_t i = 0; i < pages.size(); ++i) {
    if (i) doc.push_back('\f');
    doc += pages[i];
  }
  return doc;
}

// A real PDF with a text layer the built-in scan can read.
std::string helloPdf() { return makePdf({{"<< /Length 16 >>", "BT (Hello) Tj ET"}}); }

#if defined(STANDIN_VARIANT_FULL) || defined(STANDIN_VARIANT_LEGACY)

// Eight threads may all be the first to ask for the library. Each must see it as available, and
// the library must have been initialized just once.
TEST(PdfiumBinding, BindsOnceAlsoUnderConcurrentFirstCalls) {
  std::vector<std::thread> threads;
  // Not vector<bool>, which packs several elements into a byte: threads writing neighbouring
  // elements would then race.
  std::vector<char> seen(8, 0);
  for (size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&seen, i] { seen[i] = pdfTextAvailable() ? 1 : 0; });
  }
  for (std::thread& t : threads) t.join();
  for (const char s : seen) EXPECT_EQ(s, 1);
  EXPECT_EQ(&pdfiumApi(), &pdfiumApi());
  EXPECT_NE(pdfiumApi().module, nullptr);
  EXPECT_EQ(stats().initCalls, 1);
}

// A page is read in pieces of up to 4096 characters, and a newline follows each piece, also inside
// a page. The 10000 characters of one row come as 4096 + 4096 + 1808, which makes three lines.
TEST(PdfiumText, PagesInFourThousandCharacterChunks) {
  struct Case {
    const char* name;
    std::vector<std::string> pages;
    std::string expected;
  };
  const std::string a4096(4096, 'a');
  const std::string b4097(4097, 'b');
  const std::string c10000(10000, 'c');
  const Case cases[] = {
      {"pages", {"Hello", "World"}, "Hello\nWorld\n"},
      {"empty page adds nothing", {"One", "", "Two"}, "One\nTwo\n"},
      {"exactly one chunk", {a4096}, a4096 + "\n"},
      {"one past a chunk", {b4097}, std::string(4096, 'b') + "\nb\n"},
      {"three chunks", {c10000},
       std::string(4096, 'c') + "\n" + std::string(4096, 'c') + "\n" + std::string(1808, 'c') + "\n"},
      {"non-ASCII", {"h\xC3\xA9llo \xF0\x9F\x98\x80"}, "h\xC3\xA9llo \xF0\x9F\x98\x80\n"},
      {"page that does not load is skipped", {"A", "!nopage", "B"}, "A\nB\n"},
      {"page without text page is skipped", {"A", "!notextX", "B"}, "A\nB\n"},
      {"short answer ends the page", {"!short" + std::string(30, 's'), "N"}, std::string(10, 's') + "\nN\n"},
      {"no text layer", {"", ""}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pdfiumText(standinDocument(c.pages), 1 << 20), c.expected) << c.name;
  }
  // Documents, pages and text pages must all be closed again, also after the rows whose pages fail
  // to load or give a short answer.
  EXPECT_EQ(stats().openDocuments, 0);
  EXPECT_EQ(stats().openPages, 0);
  EXPECT_EQ(stats().openTextPages, 0);
  EXPECT_EQ(stats().orderViolations, 0);
}

// The newline after a page counts toward the limit: 6 is "Hello" with its newline, and 8 leaves
// two letters of the next page.
TEST(PdfiumText, StopsAtTheLimit) {
  const std::string doc = standinDocument({"Hello", "World", std::string(9000, 'x')});
  EXPECT_EQ(pdfiumText(doc, 3), "Hel");
  EXPECT_EQ(pdfiumText(doc, 6), "Hello\n");
  EXPECT_EQ(pdfiumText(doc, 8), "Hello\nWo");
  EXPECT_EQ(pdfiumText(doc, 0), "");
}

// Once the library is usable, its answer is final, even an empty one. real.pdf shows this: the
// built-in scan would give "Hello " and the fake converter "Converter text", so an empty result
// means that neither was used.
TEST(PdfText, UsesTheLibraryWithoutFallingBack) {
  TempDir dir;
  writeFile(dir / "standin.pdf", standinDocument({"Library text"}));
  writeFile(dir / "real.pdf", helloPdf());  // the stand-in cannot load it
  EXPECT_TRUE(pdfTextAvailable());
  EXPECT_EQ(pdfText(dir / "standin.pdf", 1000), "Library text\n");
  EXPECT_EQ(pdfText(dir / "real.pdf", 1000), "");  // no built-in scan when the library is usable
  EXPECT_EQ(extractContent(dir / "standin.pdf", "pdf", "other", 0, 1000), "Library text\n");
  EXPECT_EQ(pdfText(dir / "missing.pdf", 1000), "");
  // Nor is the outside converter run.
  ScopedPdfConverter converter(converterSettings(writeFakeConverter(dir, "fake", "echo Converter text")));
  EXPECT_EQ(pdfText(dir / "real.pdf", 1000), "");
  EXPECT_EQ(pdfText(dir / "standin.pdf", 1000), "Library text\n");
}

// Four threads read the same file ten times each. Correct text alone wouldn't prove that they took
// turns, so the highest number of documents open at once is checked as well.
TEST(PdfText, LibraryUseTakesTurns) {
  TempDir dir;
  writeFile(dir / "doc.pdf", standinDocument({"first page", "second page", "third page"}));
  const std::string path = dir / "doc.pdf";
  std::vector<std::thread> threads;
  std::vector<int> good(4, 0);
  for (size_t t = 0; t < good.size(); ++t) {
    // t is captured by value because the loop goes on changing it. Each thread adds only to its
    // own element, and the sums are read after the joins.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 10; ++i) good[t] += pdfText(path, 1000) == "first page\nsecond page\nthird page\n";
    });
  }
  for (std::thread& t : threads) t.join();
  for (const int g : good) EXPECT_EQ(g, 10);
  EXPECT_EQ(stats().maxOpenDocuments, 1);
}

#endif

#if defined(STANDIN_VARIANT_FULL)
// The counters run on through the process, so the test compares them with their values before the
// call. One document must add one 64-bit load and no 32-bit load.
TEST(PdfiumBinding, PrefersTheSixtyFourBitLoader) {
  const int before32 = stats().loads32;
  const int before64 = stats().loads64;
  EXPECT_EQ(pdfiumText(standinDocument({"x"}), 100), "x\n");
  EXPECT_EQ(stats().loads64, before64 + 1);
  EXPECT_EQ(stats().loads32, before32);
}
#endif

#if defined(STANDIN_VARIANT_LEGACY)
TEST(PdfiumBinding, FallsBackToTheThirtyTwoBitLoader) {
  EXPECT_TRUE(pdfTextAvailable());
  // The null pointer marks a function that this library doesn't have, yet the library still counts
  // as available.
  EXPECT_EQ(pdfiumApi().loadMemDocument64, nullptr);
  const int before = stats().loads32;
  EXPECT_EQ(pdfiumText(standinDocument({"legacy"}), 100), "legacy\n");
  EXPECT_EQ(stats().loads32, before + 1);
}
#endif

#if defined(STANDIN_VARIANT_INCOMPLETE)
// A library that lacks needed functions stays loaded but is not initialized, and pdfiumText gives
// empty text. pdfText then goes on to the other readers: the outside converter if one is set, else
// the built-in scan.
TEST(PdfiumBinding, LibraryWithoutAllFunctionsIsNotUsed) {
  EXPECT_FALSE(pdfTextAvailable());
  EXPECT_NE(pdfiumApi().module, nullptr);  // loaded, but never called
  EXPECT_EQ(stats().initCalls, 0);
  EXPECT_EQ(pdfiumText(standinDocument({"x"}), 100), "");
  EXPECT_EQ(stats().loads64, 0);

  TempDir dir;
  writeFile(dir / "real.pdf", helloPdf());
  {
    // The block ends this override before the fake converter is set, so the two settings don't
    // overlap.
    ScopedPdfConverter off{PdfConverterSettings{}};
    EXPECT_EQ(pdfText(dir / "real.pdf", 1000), "Hello ");  // the built-in scan
  }
  // The outside converter comes first when it is installed.
  ScopedPdfConverter converter(converterSettings(writeFakeConverter(dir, "fake", "echo Converter text")));
  // The same file gave "Hello " above, so the changed text shows that the converter goes before
  // the scan. The newline comes from echo.
  EXPECT_EQ(pdfText(dir / "real.pdf", 1000), "Converter text\n");
}
#endif

}  // namespace
