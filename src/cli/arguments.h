#pragma once

// Parsing one command's arguments: options (with "--name value",
// "--name=value" and an optional one-letter alias), positional arguments,
// "--" ending the options, and -h/--help.

#include <span>
#include <string>
#include <string_view>
#include <vector>

struct OptionRule {
  std::string_view name;   // "--db"
  std::string_view alias;  // "-0", or empty
  bool takesValue = false;
};

struct ParsedArguments {
  std::vector<std::string> positionals;
  std::vector<std::pair<std::string, std::string>> options;  // canonical name, value ("" for flags)
  bool help = false;

  bool has(std::string_view name) const;
  // The value of the last occurrence of `name`; null when it was not given.
  const std::string* value(std::string_view name) const;
};

// Fills `out` from `args`. Returns "" on success, else a one-line message
// naming the offending argument (an unknown option, a missing or unexpected
// value). "-" alone is a positional argument.
std::string parseArguments(const std::vector<std::string>& args, std::span<const OptionRule> rules,
                           ParsedArguments& out);

// Parses a whole decimal number from `min` to `max`; false for anything
// else (signs other than a leading '-', spaces, overflow).
bool parseWholeNumber(std::string_view text, long long min, long long max, long long& out);
