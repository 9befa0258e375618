/*
 * Starts the opener as a child process and keeps each started one in a list, which reaping shrinks
 * and the release at exit empties.
 */
#include "app/launcher.h"

#include <memory>
#include <vector>

#include "platform/child_process.h"

namespace {

constexpr const char* kDefaultOpener = "xdg-open";

NativeString g_openerProgram = kDefaultOpener;
std::vector<std::unique_ptr<ChildProcess>> g_launched;

}  // namespace

bool openWithDefaultApp(const NativeString& path) {
  if (path.empty()) return false;
  NativeString argument = path;
  if (!isPathSeparator(argument.front())) argument = TW_NATIVE("./") + argument;
  ChildSpec spec;
  spec.argv = {g_openerProgram, argument};
  // Its own session: a Ctrl-C in the terminal that started Tarnwick does
  // not close the document the user opened.
  spec.newSession = true;
  auto child = std::make_unique<ChildProcess>();
  // A child that fails to start is destroyed on return and never enters the list.
  if (!child->start(spec)) return false;
  g_launched.push_back(std::move(child));
  return true;
}

void reapLaunchedPrograms() {
  // poll() answers false once a child has ended; erasing the entry then destroys its ChildProcess.
  std::erase_if(g_launched, [](const std::unique_ptr<ChildProcess>& child) { return !child->poll(); });
}

size_t launchedProgramCount() { return g_launched.size(); }

void releaseLaunchedPrograms() {
  // Released before the list is cleared, since clearing destroys the ChildProcess objects.
  for (auto& child : g_launched) child->release();
  g_launched.clear();
}

void setOpenerProgram(const NativeString& program) { g_openerProgram = program; }
