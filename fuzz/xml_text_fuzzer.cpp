// xmlToText and its streaming builder: bounded output, and the same text
// however the bytes arrive.

#include <cstdlib>

#include "extract/office_text.h"
#include "extract/xml_text.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const FuzzInput in = splitInput(bytes, size);
  const std::string whole = xmlToText(in.data, in.limit);
  if (whole.size() > in.limit) std::abort();
  // Feed again in pieces whose sizes come from the data themselves.
  XmlTextBuilder builder(in.limit);
  size_t i = 0;
  while (i < in.data.size()) {
    const size_t piece = 1 + static_cast<unsigned char>(in.data[i]) % 17;
    if (!builder.feed(in.data.substr(i, piece))) break;
    i += piece;
  }
  if (builder.finish() != whole) std::abort();
  return 0;
}
