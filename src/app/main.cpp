// Entry point of the desktop program: the start-up sequence, the frame
// loop and the exit sequence, in order.

#include <vector>

#include "app/app_state.h"
#include "app/command_line.h"
#include "app/lifecycle.h"
#include "common/log.h"
#include "platform/env.h"
#include "platform/termination.h"
#include "ui/window.h"

int main(int argc, char** argv) {
  // A termination signal (Ctrl-C, kill, logout) only asks the frame loop to
  // close, so the close handler still locks an unlocked vault.
  installTerminationHandlers(/*includeHangup=*/true);

  checkVaultAtStartup();     // 1
  logLine("winmain start");  // 2
  g_launch.isAdmin = isElevated();  // 3
  if (!openMainWindow()) {   // 5 to 8
    return 1;
  }
  openIndexAtStartup();      // 9, 10
  setRoot(homeFolder());     // 11
  std::vector<NativeString> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  applyCommandLine(parseCommandLine(args));  // 12
  logLine("loop start");     // 13
  runFrameLoop();

  runExitSteps();            // exit 1, 2
  closeMainWindow();         // exit 3
  logLine("exit");
  return 0;
}
