// The plain-text reader over arbitrary files.

#include <cstdlib>

#include "extract/plain_text.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  static ScratchFile file;
  const FuzzInput in = splitInput(bytes, size);
  if (readText(file.write(in.data), in.limit).size() > in.limit) std::abort();
  return 0;
}
