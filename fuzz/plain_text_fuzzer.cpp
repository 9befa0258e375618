// The plain-text reader, and the reading of files without a reader of their
// own, over arbitrary files.

#include <cstdlib>

#include "extract/plain_text.h"
#include "extract/text_sniff.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  static ScratchFile file;
  const FuzzInput in = splitInput(bytes, size);
  const std::string& path = file.write(in.data);
  if (readText(path, in.limit).size() > in.limit) std::abort();
  if (readUnlabelledText(path, in.limit).size() > in.limit) std::abort();
  sniffTextForm(in.data, /*complete=*/true);
  sniffTextForm(in.data, /*complete=*/false);
  return 0;
}
