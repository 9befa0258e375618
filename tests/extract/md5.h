#pragma once

// MD5 (RFC 1321), for the keys of the PDF standard security handler in the
// document fixtures. Test code only: the program itself never needs it.

#include <string>

// The 16-byte digest of `data`.
std::string md5(const std::string& data);
