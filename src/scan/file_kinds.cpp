#include "scan/file_kinds.h"

#include <array>
#include <vector>

#include "extract/file_types.h"
#include "platform/case_fold.h"

namespace {

constexpr size_t kKindRows = static_cast<size_t>(FileKind::kOther);  // every kind but "other"

// The kind table as rows, built once from the file types: each kind with
// the extensions that give it; the text row also with every other
// extension read as text that has a kind of its own (source, csv, mail),
// as the first row to hold an extension gives its kind.
struct KindRows {
  std::array<std::vector<NativeStringView>, kKindRows> extensions;
  std::array<KindRow, kKindRows> rows;

  KindRows() {
    for (const FileType& type : fileTypes()) {
      if (type.kind != FileKind::kOther) extensions[static_cast<size_t>(type.kind)].push_back(type.ext);
      if (type.kind != FileKind::kOther && type.kind != FileKind::kText && type.reader == ContentReader::kText) {
        extensions[static_cast<size_t>(FileKind::kText)].push_back(type.ext);
      }
    }
    for (size_t i = 0; i < kKindRows; ++i) rows[i] = {kindLabel(static_cast<FileKind>(i)), extensions[i]};
  }
};

bool inMailStore(NativeStringView path) {
  const NativeString sep(1, kPathSeparator);
  const NativeString fragments[] = {sep + TW_NATIVE("envelope index"), sep + TW_NATIVE("global-messages-db"),
                                    sep + TW_NATIVE("mail") + sep};
  const NativeString lower = toLower(path);
  for (const NativeString& fragment : fragments) {
    if (lower.find(fragment) != NativeString::npos) return true;
  }
  return false;
}

}  // namespace

std::span<const KindRow> kindTable() {
  static const KindRows table;
  return table.rows;
}

std::string_view fileKind(NativeStringView ext, NativeStringView path) {
  const FileType* type = fileTypeOf(ext);
  const FileKind kind = type != nullptr ? type->kind : FileKind::kOther;
  if (kind == FileKind::kOther && inMailStore(path)) return kindLabel(FileKind::kEmail);
  return kindLabel(kind);
}
