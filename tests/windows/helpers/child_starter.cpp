// Starts the program named on its command line as a child, with
// "--die-with-parent" first as one that dies with this process, then waits
// to be killed. The parent-death test kills it and looks at the child.

#include <cwchar>

#include "platform/child_process.h"
#include "platform/win32/windows_api.h"

int wmain(int argc, wchar_t** argv) {
  ChildSpec spec;
  int i = 1;
  if (i < argc && std::wcscmp(argv[i], L"--die-with-parent") == 0) {
    spec.dieWithParent = true;
    ++i;
  }
  for (; i < argc; ++i) spec.argv.emplace_back(argv[i]);
  ChildProcess child;
  if (!child.start(spec)) return 1;
  Sleep(INFINITE);
  return 0;
}
