/*
 * Sorts one command's argument strings into positionals and options, checking option names against
 * that command's rules, and converts number text separately. Options are stored under the rule's
 * name even when the alias was typed, so has and value must be asked with that name. A failed
 * parse can leave `out` partly filled, so the returned message has to be looked at first.
 */
#include "cli/arguments.h"

#include <charconv>

namespace {

const OptionRule* findRule(std::span<const OptionRule> rules, std::string_view name) {
  for (const OptionRule& rule : rules) {
    if (rule.name == name || (!rule.alias.empty() && rule.alias == name)) return &rule;
  }
  return nullptr;
}

}  // namespace

bool ParsedArguments::has(std::string_view name) const { return value(name) != nullptr; }

const std::string* ParsedArguments::value(std::string_view name) const {
  const std::string* found = nullptr;
  for (const auto& option : options) {
    if (option.first == name) found = &option.second;
  }
  return found;
}

std::string parseArguments(const std::vector<std::string>& args, std::span<const OptionRule> rules,
                           ParsedArguments& out) {
  out = ParsedArguments();
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      out.positionals.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (arg == "-h" || arg == "--help") {
      out.help = true;
      continue;
    }
    // Only a long option is split, at its first '=': "--db=a=b" gives the name "--db" and the
    // value "a=b".
    const size_t equals = arg.rfind("--", 0) == 0 ? arg.find('=') : std::string::npos;
    const std::string name = arg.substr(0, equals);
    const OptionRule* rule = findRule(rules, name);
    if (rule == nullptr) return "unknown option '" + name + "'";
    if (!rule->takesValue) {
      if (equals != std::string::npos) return "option '" + name + "' takes no value";
      out.options.emplace_back(std::string(rule->name), std::string());
      continue;
    }
    if (equals != std::string::npos) {
      out.options.emplace_back(std::string(rule->name), arg.substr(equals + 1));
    } else if (i + 1 < args.size()) {
      // The next argument is taken as it stands, even when it starts with '-', and the index moves
      // past it so that it is not parsed again.
      out.options.emplace_back(std::string(rule->name), args[++i]);
    } else {
      return "option '" + name + "' needs a value";
    }
  }
  return std::string();
}

bool parseWholeNumber(std::string_view text, long long min, long long max, long long& out) {
  if (text.empty()) return false;
  long long value = 0;
  const char* end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, value);
  // Conversion stops at the first character that is no digit: "12k" yields 12 but ends short of
  // `end`, so it is refused.
  if (result.ec != std::errc() || result.ptr != end) return false;
  if (value < min || value > max) return false;
  out = value;
  return true;
}
