#pragma once

// The kinds a search can be narrowed to: groups of the index's kind labels
// (the `kind` column), as the filter row offers them and as the word
// `kind:NAME` and the command line's --kind accept them.

#include <span>
#include <string>
#include <string_view>
#include <vector>

struct KindChoice {
  const char* label;                 // as the filter row shows it
  std::vector<std::string_view> names;  // accepted after kind: (lower case), the first the usual one
  std::vector<std::string_view> kinds;  // the kind labels it stands for
};

// Every choice, in the order of the filter row.
std::span<const KindChoice> kindChoices();

// The kind labels `name` stands for (any case; a choice's name or a kind
// label itself). False when it names none.
bool kindLabelsFor(std::string_view name, std::vector<std::string>& labels);
