#include "extract/office_text.h"

// Placeholder until the ZIP-based readers land.
std::string officeText(const NativeString&, const NativeString&, uint64_t) { return std::string(); }
std::string zipEntryNames(const NativeString&, uint64_t) { return std::string(); }
std::string xmlToText(std::string_view, uint64_t) { return std::string(); }
