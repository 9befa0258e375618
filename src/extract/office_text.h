#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/native_path.h"

// Text of an Office Open XML or OpenDocument file ("docx", "xlsx", "pptx",
// "odt", "ods", "odp"); "" when it cannot be read. Reads at most the first
// 64 MiB of the file; the text of each selected XML part is followed by one
// line feed, so the result can exceed `limit` by that line feed. Safe to
// call from many threads at once.
std::string officeText(const NativeString& path, const NativeString& ext, uint64_t limit);

// The same for the bytes of such a file already in memory.
std::string officeTextOfBytes(std::string_view bytes, const NativeString& ext, uint64_t limit);

// The entry names of a ZIP archive as stored, one per line; reads at most
// the first 32 MiB of the file. The result can exceed `limit` by its last
// name and line feed. Safe to call from many threads at once.
std::string zipEntryNames(const NativeString& path, uint64_t limit);

// The same for the bytes of an archive already in memory.
std::string zipEntryNamesOfBytes(std::string_view bytes, uint64_t limit);

// The character data of an XML document, markup removed (see XmlTextBuilder);
// at most `limit` bytes.
std::string xmlToText(std::string_view xml, uint64_t limit);
