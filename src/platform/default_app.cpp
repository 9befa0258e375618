// The opener program's children, kept and reaped here for every system; the
// per-OS part only names the opener or hands the path to the shell
// (default_app_os.h).

#include "platform/default_app.h"

#include <memory>
#include <vector>

#include "platform/child_process.h"
#include "platform/default_app_os.h"

namespace {

std::vector<std::unique_ptr<ChildProcess>> g_launched;

// Runs `opener` with `path` as its one argument and keeps the child.
bool runOpener(const NativeString& opener, const NativeString& path) {
  NativeString argument = path;
  if (!isPathSeparator(argument.front())) argument = TW_NATIVE("./") + argument;
  ChildSpec spec;
  spec.argv = {opener, argument};
  // Its own session: a Ctrl-C in the terminal that started Tarnwick does
  // not close the document the user opened.
  spec.newSession = true;
  auto child = std::make_unique<ChildProcess>();
  if (!child->start(spec)) return false;
  g_launched.push_back(std::move(child));
  return true;
}

}  // namespace

DefaultAppSeam& defaultAppSeam() {
  static DefaultAppSeam live;
  return live;
}

bool openWithDefaultApp(const NativeString& path) {
  if (path.empty()) return false;
  const NativeString& standIn = defaultAppSeam().opener;
  const NativeString opener = standIn.empty() ? desktopOpener() : standIn;
  if (opener.empty()) return openWithShell(path);
  return runOpener(opener, path);
}

void reapLaunchedPrograms() {
  std::erase_if(g_launched, [](const std::unique_ptr<ChildProcess>& child) { return !child->poll(); });
}

size_t launchedProgramCount() { return g_launched.size(); }

void releaseLaunchedPrograms() {
  for (auto& child : g_launched) child->release();
  g_launched.clear();
}
