/*
 * Runs the desktop program from start to exit on the calling thread: set-up that needs no window,
 * the window, the index and first folder, the frame loop, then the exit steps. Each step runs to
 * its return before the next begins.
 */
#include "app/startup.h"

#include "app/app_state.h"
#include "app/command_line.h"
#include "app/lifecycle.h"
#include "common/log.h"
#include "index/sqlite_library.h"
#include "platform/env.h"
#include "ui/window.h"

int runDesktopProgram(const std::vector<NativeString>& args, const StartupSteps& steps) {
  configureSqliteLibrary();  // before any connection opens
  checkVaultAtStartup();     // 1
  logLine("winmain start");  // 2
  g_launch.isAdmin = isElevated();  // 3
  if (steps.beforeWindow) steps.beforeWindow();  // 4
  if (!openMainWindow()) {   // 5 to 8
    return steps.windowFailedExitCode;
  }
  openIndexAtStartup();      // 9, 10
  setRoot(homeFolder());     // 11
  // Comes after setRoot, so the arguments act on a program that already has a root.
  applyCommandLine(parseCommandLine(args));  // 12
  logLine("loop start");     // 13
  runFrameLoop();

  runExitSteps();            // exit 1, 2
  closeMainWindow();         // exit 3
  if (steps.afterWindow) steps.afterWindow();  // exit 4
  logLine("exit");           // exit 5
  return 0;
}
