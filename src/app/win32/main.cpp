// Entry point of the Windows program: the start-up sequence, the frame loop
// and the exit sequence, in order, as on Linux (src/app/main.cpp), with the
// Windows process entry, COM and the Windows command line.

#include <vector>

// The program's headers come before <windows.h>, which declares a function
// named FileLock that would hide the class of that name (app/app_state.h).
#include "app/app_state.h"
#include "app/command_line.h"
#include "app/lifecycle.h"
#include "common/log.h"
#include "platform/env.h"
#include "ui/window.h"

#include "platform/win32/windows_api.h"

#include <objbase.h>
#include <shellapi.h>

namespace {

// The arguments after the program's path, as CommandLineToArgvW splits the
// process's command line; empty when it cannot.
std::vector<NativeString> commandLineArguments() {
  std::vector<NativeString> args;
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!argv) return args;
  for (int i = 1; i < count; ++i) args.emplace_back(argv[i]);
  LocalFree(argv);
  return args;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, LPWSTR /*commandLine*/, int /*show*/) {
  checkVaultAtStartup();     // 1
  logLine("winmain start");  // 2
  g_launch.isAdmin = isElevated();  // 3
  // 4: the UI thread is a single-threaded apartment, for the folder picker
  // and the shell's launches.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  if (!openMainWindow()) {  // 5 to 8
    return 0;
  }
  openIndexAtStartup();   // 9, 10
  setRoot(homeFolder());  // 11
  applyCommandLine(parseCommandLine(commandLineArguments()));  // 12
  logLine("loop start");  // 13
  runFrameLoop();

  runExitSteps();     // exit 1, 2
  closeMainWindow();  // exit 3
  CoUninitialize();   // exit 4
  logLine("exit");    // exit 5
  return 0;
}
