#pragma once

// Native path strings: what the operating system takes and gives. On POSIX a
// path is a byte string handed to the OS unchanged; on Windows it is UTF-16.
// The index stores a path as UTF-8 text; on POSIX that is the OS's own bytes,
// kept exactly, so a name that is not valid UTF-8 is still stored, found and
// opened by its own path. Only text shown to a person or written as JSON
// replaces invalid bytes (sanitizeUtf8).

#include <string>
#include <string_view>

#if defined(_WIN32)
using NativeChar = wchar_t;
#define TW_NATIVE(s) L##s
inline constexpr NativeChar kPathSeparator = L'\\';
#else
using NativeChar = char;
#define TW_NATIVE(s) s
inline constexpr NativeChar kPathSeparator = '/';
#endif

using NativeString = std::basic_string<NativeChar>;
using NativeStringView = std::basic_string_view<NativeChar>;

// The index's UTF-8 form of a native string (POSIX: the same bytes).
std::string nativeToUtf8(NativeStringView native);
// The native form of UTF-8 text, such as a root typed by the user.
NativeString utf8ToNative(std::string_view utf8);

// True for '/' and, on Windows, '\'.
bool isPathSeparator(NativeChar c);

// `dir` joined with `name`, adding one separator unless `dir` is empty or
// already ends in one.
NativeString joinPath(NativeStringView dir, NativeStringView name);

// Everything before the last separator ("" when there is none; "/" for a
// file directly in the POSIX root).
NativeString parentPath(NativeStringView path);
