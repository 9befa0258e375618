#pragma once

#include <string>
#include <string_view>

// Most terms of one query; the rest of the query is ignored.
inline constexpr int kMaxQueryTerms = 8;

// Turns what the user typed into an FTS5 match expression: every run of
// ASCII letters and digits and bytes >= 0x80 is a term; every other byte
// separates. Each of the first eight terms becomes a quoted prefix query
// ("term"*) and they are joined with " AND ". Returns "" when the query has
// no terms. User-typed quotes, operators and column filters mean nothing.
std::string buildMatchExpression(std::string_view query);
