#pragma once

// Fixtures of the PDF reader tests: complete PDF documents (with a
// cross-reference table, so that full PDF readers open them), fake
// converter programs, the converter seam, and the office suite when it is
// installed.

#include <set>
#include <string>
#include <vector>

#include "extract/pdf_converter.h"
#include "support/test_files.h"

// One object of a document, numbered from 1 in the order given.
struct PdfObject {
  std::string dictionary;  // "<< ... >>"; a stream's /Length is added
  std::string stream;      // the stream data, when isStream
  bool isStream = false;
};

// A complete PDF: the header, the objects (the first is the catalog), a
// cross-reference table and a trailer. With `encrypt`, the standard
// security handler (RC4, 40-bit key, revision 2) with an empty user
// password and the owner password "owner": every reader may open it, but
// its streams are encrypted (the dictionaries must hold no strings).
std::string writePdfDocument(const std::vector<PdfObject>& objects, bool encrypt = false);

// One line of text on the page at (x, y) points from the lower left.
struct PdfLine {
  int x = 72;
  int y = 720;
  std::string text;  // UTF-8
};

enum class PdfFont {
  // The standard Helvetica: text as literal strings that the built-in scan
  // reads as well.
  kHelvetica,
  // A subset font as office suites write it: a Type0 font whose codes are
  // glyph numbers (two bytes, hex strings), with a ToUnicode map; "fi" is
  // drawn with the ligature glyph, mapped to U+FB01. Only readers of the
  // map get the words.
  kGlyphCodes,
};

struct PdfDocumentSpec {
  std::vector<PdfLine> lines;  // all on one page
  PdfFont font = PdfFont::kHelvetica;
  bool deflate = false;  // the content stream through /FlateDecode
  bool encrypt = false;
};

// A one-page document that draws `spec.lines`.
std::string makePdfDocument(const PdfDocumentSpec& spec);

// The words of `text` roughly as the index's tokenizer makes them: runs of
// letters and digits (every byte above 0x7F counts as a letter), in lower
// case.
std::set<std::string> wordsOf(const std::string& text);

// Writes a fake converter into `dir`: a shell script that exits with 3
// unless it got the converter's arguments ("-enc UTF-8 -q INPUT -"), then
// runs `body`, in which "$4" names the input. Returns its path.
std::string writeFakeConverter(const TempDir& dir, const std::string& name, const std::string& body);

// Settings that run `program` under the given time limit.
PdfConverterSettings converterSettings(const std::string& program, int64_t timeLimitMs = kPdfConverterTimeLimitMs);

// The real converter's path, or "" when it is not installed.
std::string installedConverter();

// Sets the process-wide converter settings for the enclosing scope, then
// restores them. PdfConverterSettings{} turns the converter off.
class ScopedPdfConverter {
 public:
  explicit ScopedPdfConverter(const PdfConverterSettings& settings);
  ~ScopedPdfConverter();
  ScopedPdfConverter(const ScopedPdfConverter&) = delete;
  ScopedPdfConverter& operator=(const ScopedPdfConverter&) = delete;

 private:
  PdfConverterSettings previous_;
};

// Child processes of this process, running or not yet reaped.
int childProcessCount();

// The office suite's program ("soffice"), or "" when it is not installed.
std::string officeSuite();

// Exports the document `source` to PDF in `outDir` with the office suite,
// with a profile of its own under `outDir`. The PDF's path, or "" when the
// export failed.
std::string exportWithOfficeSuite(const std::string& source, const std::string& outDir);
