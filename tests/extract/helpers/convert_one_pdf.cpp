// Converts one PDF with the converter program given: `convert_one_pdf
// CONVERTER FILE`. The parent-death test runs it with a stand-in converter
// that sleeps, kills it, and looks for the stand-in.

#include <string>

#include "extract/pdf_converter.h"

namespace {

// Far beyond the test's wait: only the kill ends the conversion.
constexpr int64_t kTimeLimitMs = 600000;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  PdfConverterSettings settings;
  settings.program = argv[1];
  settings.timeLimitMs = kTimeLimitMs;
  setPdfConverterSettings(settings);
  std::string text;
  return convertPdfToText(argv[2], 1000, text) ? 0 : 1;
}
