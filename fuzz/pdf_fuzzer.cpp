// The built-in PDF stream scan and string decoding.

#include <cstdlib>

#include "extract/pdf_stream.h"
#include "fuzz_input.h"

// The limit bounds both the stream scan and the appended text; a decoded string is held to the
// length of its source instead.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const FuzzInput in = splitInput(bytes, size);
  if (pdfStreamText(in.data, in.limit).size() > in.limit) std::abort();
  std::string out;
  appendPdfText(in.data, out, in.limit);
  if (out.size() > in.limit) std::abort();
  if (decodePdfString(in.data).size() > in.data.size()) std::abort();
  return 0;
}
