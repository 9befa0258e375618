#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/native_path.h"

// Text of an Office Open XML or OpenDocument file ("docx", "xlsx", "pptx",
// "odt", "ods", "odp"); "" when it cannot be read.
std::string officeText(const NativeString& path, const NativeString& ext, uint64_t limit);

// The entry names of a ZIP archive, one per line.
std::string zipEntryNames(const NativeString& path, uint64_t limit);

// The character data of an XML document, markup removed.
std::string xmlToText(std::string_view xml, uint64_t limit);
