#include "extract/binary_strings.h"

// Placeholder until the strings reader lands.
std::string binaryStrings(const NativeString&, uint64_t) { return std::string(); }
