#pragma once

#include <span>
#include <string_view>

#include "platform/native_path.h"

// One row of the kind table: a label and the extensions that give it.
struct KindRow {
  std::string_view label;
  std::span<const NativeStringView> extensions;  // lower case, without the dot
};

// The kinds of the file types (extract/file_types.h) as rows, one per kind
// but "other", in the order of FileKind: tested from the top, the first
// row whose list holds the extension gives the label, as fileKind does.
// Each list is complete, also where an earlier row shadows some of its
// entries: the text row holds every extension read as text that has a
// kind. Built on first use; constant after; any thread.
std::span<const KindRow> kindTable();

// The kind label of a file ("image", "video", "audio", "pdf", "email",
// "database", "archive", "document", "spreadsheet", "presentation",
// "source", "text", "other"): the kind of `ext` (as extensionOf gives it)
// in the file types, "other" for an extension they do not hold; then a
// file left "other" becomes "email" when its lower-cased `path` contains
// "<sep>envelope index", "<sep>global-messages-db" or "<sep>mail<sep>"
// (the mail stores of mail clients), where <sep> is the platform's path
// separator. Any thread.
std::string_view fileKind(NativeStringView ext, NativeStringView path);
