#pragma once

// What `tarnwick-cli search` is asked for: its words (filter words taken
// out), the filters of those words and of the flags --kind, --ext,
// --modified, --size and --in, the order (--sort, --reverse), the limit and
// the output's form.

#include <string>

#include "cli/arguments.h"
#include "index/search_engine.h"

struct SearchRequest {
  std::string words;  // searched as text
  SearchOptions options;
  bool json = false;
  bool nulEnded = false;
  bool snippets = false;
};

// Fills `out` from the command's arguments. kExitOk, or the usage error
// already printed (kExitUsage).
int readSearchRequest(const ParsedArguments& args, SearchRequest& out);
