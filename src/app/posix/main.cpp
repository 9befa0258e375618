// Entry point of the desktop program on Linux: the termination signals, then
// the shared sequence (app/startup.h).

#include <vector>

#include "app/startup.h"
#include "platform/termination.h"

int main(int argc, char** argv) {
  // A termination signal (Ctrl-C, kill, logout) only asks the frame loop to
  // close, so the close handler still locks an unlocked vault.
  installTerminationHandlers(/*includeHangup=*/true);

  const std::vector<NativeString> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return runDesktopProgram(args, StartupSteps{});
}
