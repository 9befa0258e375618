#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The built-in PDF text scan, used when the PDF library is not available:
// it walks the file's streams, inflates those marked /FlateDecode, and
// collects the string operands it finds. Text operators and font encodings
// are not interpreted. All functions are pure and safe on any thread.

// Text of the PDF bytes `bytes`, at most `limit` bytes. When no stream
// yields any text, the whole file is scanned as one.
std::string pdfStreamText(std::string_view bytes, uint64_t limit);

// Scans `data` for literal strings "(...)" and hex strings "<...>" and
// appends their decoded bytes to `out`, each string followed by one space;
// stops once `out` holds `limit` bytes and cuts it to `limit`. Control
// bytes of literal strings become spaces; hex strings are appended as
// decoded. A hex string without its ">" ends the scan.
void appendPdfText(std::string_view data, std::string& out, uint64_t limit);

// Resolves the backslash escapes of a PDF literal string: \n \r \t \b \f,
// \( \) \\, one to three octal digits (modulo 256); a backslash before any
// other byte gives that byte, and a final backslash stays.
std::string decodePdfString(std::string_view raw);
