// Entry point of the Windows program: the shared sequence (app/startup.h)
// with the Windows process entry, COM and the Windows command line.

#include <vector>

#include "app/startup.h"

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

// The UI thread is a single-threaded apartment, for the folder picker and
// the shell's launches.
void startCom() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE); }

void stopCom() { CoUninitialize(); }

}  // namespace

int WINAPI wWinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, LPWSTR /*commandLine*/, int /*show*/) {
  StartupSteps steps;
  steps.beforeWindow = startCom;
  steps.afterWindow = stopCom;
  steps.windowFailedExitCode = 0;
  return runDesktopProgram(commandLineArguments(), steps);
}
