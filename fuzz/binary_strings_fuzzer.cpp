// Printable strings of arbitrary bytes.

#include <cstdlib>

#include "extract/binary_strings.h"
#include "fuzz_input.h"

// Aborts when the strings found are longer in total than the limit split off the input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const FuzzInput in = splitInput(bytes, size);
  if (binaryStringsOfBytes(in.data, in.limit).size() > in.limit) std::abort();
  return 0;
}
