#pragma once

#include <string>
#include <string_view>

// Where a word of a file or folder name has parts of its own: a camelCase
// or letters-and-digits word ("AnnualReport2024") is found by the start of
// each part too. Calls onPart(tail) with the rest of `word` from each inner
// part boundary on ("Report2024", then "2024"): a query word that is a
// prefix of such a tail starts at a part. Boundaries are a lower-case letter
// followed by an upper-case one, the last of a run of capitals followed by a
// lower-case letter ("HTMLParser": "Parser"), and a change between digits
// and letters. Letters beyond ASCII have no case here: before a capital they
// count as lower case ("caféCrème": "Crème").
template <typename OnPart>
void forEachNamePart(std::string_view word, OnPart&& onPart) {
  const auto kindOf = [](unsigned char c) {
    if (c >= '0' && c <= '9') return 'd';
    if (c >= 'a' && c <= 'z') return 'l';
    if (c >= 'A' && c <= 'Z') return 'u';
    return 'o';  // any other letter (a byte of a multi-byte character)
  };
  for (size_t i = 1; i < word.size(); ++i) {
    const char before = kindOf(static_cast<unsigned char>(word[i - 1]));
    const char here = kindOf(static_cast<unsigned char>(word[i]));
    const bool digitChange = (before == 'd') != (here == 'd');
    const bool camel = (before == 'l' || before == 'o') && here == 'u';
    const bool capitalsThenWord = before == 'u' && here == 'u' && i + 1 < word.size() &&
                                  kindOf(static_cast<unsigned char>(word[i + 1])) == 'l';
    // Inside a multi-byte character there is no boundary.
    const bool continuation = (static_cast<unsigned char>(word[i]) & 0xC0) == 0x80;
    if (!continuation && (digitChange || camel || capitalsThenWord)) onPart(word.substr(i));
  }
}

// The byte that marks a part's tail in the name index's dictionary: no
// folded word of the full-text tokenizer starts with it.
inline constexpr char kNamePartMark = '\x01';
