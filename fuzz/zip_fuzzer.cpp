// The ZIP-based readers over arbitrary archives: every Office extension and
// the entry listing.

#include <cstdlib>

#include "extract/office_text.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const FuzzInput in = splitInput(bytes, size);
  for (const char* ext : {"docx", "xlsx", "pptx", "odt"}) {
    const std::string text = officeTextOfBytes(in.data, ext, in.limit);
    if (in.limit == 0 && !text.empty()) std::abort();
  }
  zipEntryNamesOfBytes(in.data, in.limit);
  return 0;
}
