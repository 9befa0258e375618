// Starts the program named on its command line as a child, then waits to
// be killed. Leading options: "--die-with-parent" starts a child that dies
// with this process; "--own-session" gives it a session of its own and a
// memory limit, as the PDF converter gets. The parent-death tests kill this
// program and look at the child.

#include <unistd.h>

#include <string_view>

#include "platform/child_process.h"

int main(int argc, char** argv) {
  ChildSpec spec;
  int i = 1;
  for (; i < argc && std::string_view(argv[i]).starts_with("--"); ++i) {
    const std::string_view option = argv[i];
    if (option == "--die-with-parent") spec.dieWithParent = true;
    if (option == "--own-session") {
      spec.newSession = true;
      spec.memoryLimitBytes = 512ull << 20;
    }
  }
  for (; i < argc; ++i) spec.argv.emplace_back(argv[i]);
  ChildProcess child;
  if (!child.start(spec)) return 1;
  for (;;) ::pause();
}
