// tarnwick-cli: Tarnwick's index from a terminal and from scripts.
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/help_text.h"
#include "cli/output.h"
#include "index/sqlite_library.h"

// Runs one command: the first word selects it, the remaining words are parsed against its options,
// and its result becomes the exit code. Help requests and usage errors end the program before the
// command runs. Parsing errors are reported before --help is honoured.
int main(int argc, char** argv) {
  configureSqliteLibrary();
  // With an argc of 0 there is no program name to skip, and argv + 1 would lie beyond the end of
  // the range.
  const std::vector<std::string> words(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (words.empty()) {
    printError("missing command (see 'tarnwick-cli --help')");
    return kExitUsage;
  }
  const std::string& first = words.front();
  if (first == "-h" || first == "--help" || first == "help") {
    const std::string help = words.size() > 1 ? commandHelp(words[1]) : std::string();
    writeOut(help.empty() ? toolHelp() : help);
    return kExitOk;
  }
  const Command* command = findCommand(first);
  if (command == nullptr) {
    printError((first.starts_with("-") ? "unknown option '" : "unknown command '") + first +
               "' (see 'tarnwick-cli --help')");
    return kExitUsage;
  }

  ParsedArguments args;
  const std::vector<std::string> rest(words.begin() + 1, words.end());
  if (const std::string error = parseArguments(rest, command->options, args); !error.empty()) {
    return usageError(command->name, error);
  }
  if (args.help) {
    writeOut(commandHelp(command->name));
    return kExitOk;
  }
  const int code = command->run(args);
  flushOut();
  return code;
}
