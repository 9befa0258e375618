/*
 * Holds the table that ties a command's name to its option rules and its run function, and the
 * usage checks that commands share. Lookup and listing read the same table, so an entry added
 * there is both found by name and listed. A command accepts just the options in its own array,
 * which is why "--cloud" is known to scan but not to watch.
 */
#include "cli/commands.h"

#include <array>
#include <string>

#include "cli/exit_codes.h"
#include "cli/output.h"

namespace {

constexpr std::array kScanOptions = {
    OptionRule{"--db", "", true},
    OptionRule{"--no-content", "", false},
    OptionRule{"--no-skip", "", false},
    OptionRule{"--cloud", "", false},
};
constexpr std::array kWatchOptions = {
    OptionRule{"--db", "", true},
    OptionRule{"--no-content", "", false},
    OptionRule{"--no-skip", "", false},
};
// "-0" is the one alias here; the parser stores it as "--null", so the command asks for that name
// alone.
constexpr std::array kSearchOptions = {
    OptionRule{"--db", "", true},        OptionRule{"--limit", "", true},    OptionRule{"--json", "", false},
    OptionRule{"--null", "-0", false},   OptionRule{"--kind", "", true},     OptionRule{"--ext", "", true},
    OptionRule{"--modified", "", true},  OptionRule{"--size", "", true},     OptionRule{"--in", "", true},
    OptionRule{"--sort", "", true},      OptionRule{"--reverse", "", false}, OptionRule{"--snippet", "", false},
};
constexpr std::array kCountOptions = {
    OptionRule{"--db", "", true},
};
constexpr std::array kExtractOptions = {
    OptionRule{"--limit", "", true},
};
constexpr std::array kVaultOptions = {
    OptionRule{"--yes", "", false},
};

// The spans point into the arrays above, whose static storage keeps them, and the pointers
// findCommand returns, valid for the whole run.
constexpr std::array kCommands = {
    Command{"scan", kScanOptions, runScan},
    Command{"watch", kWatchOptions, runWatch},
    Command{"search", kSearchOptions, runSearch},
    Command{"count", kCountOptions, runCount},
    Command{"extract", kExtractOptions, runExtract},
    Command{"vault", kVaultOptions, runVault},
};

}  // namespace

std::span<const Command> allCommands() { return kCommands; }

const Command* findCommand(std::string_view name) {
  for (const Command& command : kCommands) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

int usageError(std::string_view command, std::string_view message) {
  std::string line(command);
  line += ": ";
  line += message;
  line += " (see '";
  line += kProgramName;
  line += ' ';
  line += command;
  line += " --help')";
  printError(line);
  return kExitUsage;
}

int checkDbOption(std::string_view command, const ParsedArguments& args) {
  const std::string* db = args.value("--db");
  // A missing option gives null and passes, while "--db=" gives an empty string and is refused.
  if (db != nullptr && db->empty()) return usageError(command, "--db needs the path of an index file");
  return kExitOk;
}
