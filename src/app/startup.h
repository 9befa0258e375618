#pragma once

// The desktop program's start-up sequence, frame loop and exit sequence, in
// order, written once for both entry points (app/posix/main.cpp and
// app/win32/main.cpp), which only bring the process's arguments and their
// system's own steps.

#include <vector>

#include "platform/native_path.h"

// The steps one system adds to the shared sequence.
struct StartupSteps {
  // Start-up step 4, before the window opens (Windows: COM for the UI
  // thread); null for none.
  void (*beforeWindow)() = nullptr;
  // Exit step 4, after the window is gone (Windows: COM again); null for
  // none.
  void (*afterWindow)() = nullptr;
  // The exit code when the window cannot be opened.
  int windowFailedExitCode = 1;
};

// Runs the program with the arguments after the program's path and returns
// its exit code.
int runDesktopProgram(const std::vector<NativeString>& args, const StartupSteps& steps);
