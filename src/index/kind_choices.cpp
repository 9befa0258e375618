/*
 * Resolves a typed kind name to the index's kind labels by a linear search of one fixed table,
 * which also supplies the filter row. Names are compared in lower case, and the first row that
 * lists the name wins.
 */
#include "index/kind_choices.h"

#include <algorithm>

namespace {

// "Documents" are word-processor files and slides; PDF files and
// spreadsheets have choices of their own.
const std::vector<KindChoice>& choices() {
  // Built on the first call and kept until the program ends, so the span that kindChoices()
  // returns stays valid.
  static const std::vector<KindChoice> table = {
      {"Documents and slides", {"documents", "docs", "document"}, {"document", "presentation"}},
      {"PDF", {"pdf", "pdfs"}, {"pdf"}},
      {"Spreadsheets", {"spreadsheets", "spreadsheet", "sheets"}, {"spreadsheet"}},
      {"Source code", {"source", "code"}, {"source"}},
      {"Text", {"text"}, {"text"}},
      {"Mail", {"mail", "email", "emails"}, {"email"}},
      {"Archives", {"archives", "archive"}, {"archive"}},
      {"Images", {"images", "image", "photos", "pictures"}, {"image"}},
      {"Audio", {"audio", "music"}, {"audio"}},
      {"Video", {"video", "videos"}, {"video"}},
      {"Databases", {"databases", "database"}, {"database"}},
      {"Slides", {"slides", "presentations", "presentation"}, {"presentation"}},
      {"Other", {"other"}, {"other"}},
  };
  return table;
}

std::string lowerAscii(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
  return out;
}

}  // namespace

std::span<const KindChoice> kindChoices() { return choices(); }

bool kindLabelsFor(std::string_view name, std::vector<std::string>& labels) {
  const std::string key = lowerAscii(name);
  for (const KindChoice& choice : choices()) {
    if (std::find(choice.names.begin(), choice.names.end(), key) == choice.names.end()) continue;
    // Replaces what the caller had: "Docs" is looked up as "docs" and gives document and
    // presentation. When no row matches, `labels` keeps its old contents.
    labels.assign(choice.kinds.begin(), choice.kinds.end());
    return true;
  }
  return false;
}
