#pragma once

// The program's command line: "--root=<folder>" sets the folder to index
// (the last one wins; it may be empty) and "--scan" asks for a scan of it.
// Both are matched case-sensitively on the whole argument's start;
// everything else is ignored without a message.

#include <string>
#include <vector>

#include "platform/native_path.h"

struct CommandLine {
  bool rootGiven = false;
  NativeString root;
  bool scan = false;
};

// Reads the arguments after the program's path (`args` without argv[0]).
CommandLine parseCommandLine(const std::vector<NativeString>& args);

// Sets the root when one was given and records the scan request, which the
// frame loop carries out once the index is ready (see startRequestedScan).
void applyCommandLine(const CommandLine& commandLine);
