#include "extract/pdf_text.h"

// Placeholder until the PDF reader lands.
std::string pdfText(const NativeString&, uint64_t) { return std::string(); }
bool pdfTextAvailable() { return false; }
