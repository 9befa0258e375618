#pragma once

// The commands of tarnwick-cli. Each takes its parsed arguments, prints its
// results and errors, and returns the process's exit code (exit_codes.h).

#include <span>
#include <string_view>

#include "cli/arguments.h"

struct Command {
  std::string_view name;
  std::span<const OptionRule> options;
  int (*run)(const ParsedArguments& args);
};

// Every command, in the order of the tool's help.
std::span<const Command> allCommands();
// The command called `name`; null when there is none.
const Command* findCommand(std::string_view name);

// Prints "tarnwick-cli: COMMAND: MESSAGE (see 'tarnwick-cli COMMAND --help')"
// and returns kExitUsage.
int usageError(std::string_view command, std::string_view message);

// kExitOk when --db, if given, names a path; else prints the usage error
// and returns kExitUsage (SQLite would take an empty name for a temporary
// database that vanishes at exit).
int checkDbOption(std::string_view command, const ParsedArguments& args);

int runScan(const ParsedArguments& args);
int runWatch(const ParsedArguments& args);
int runSearch(const ParsedArguments& args);
int runCount(const ParsedArguments& args);
int runExtract(const ParsedArguments& args);
int runVault(const ParsedArguments& args);
