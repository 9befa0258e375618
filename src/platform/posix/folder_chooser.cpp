#include "platform/folder_chooser.h"

#include <memory>
#include <vector>

#include "platform/env.h"

namespace {

// A path printed by a chooser is short; anything longer is not a path.
constexpr size_t kChooserOutputLimit = 64 * 1024;

enum class ChooserProgram { kNone, kZenity, kKdialog };

bool desktopIsKde() {
  const NativeString desktop = environmentVariable("XDG_CURRENT_DESKTOP");
  return desktop.find("KDE") != NativeString::npos;
}

// The chooser program to run: the desktop's own kind first, then the other.
ChooserProgram pickChooser(NativeString& program) {
  const NativeString zenity = findProgram("zenity");
  const NativeString kdialog = findProgram("kdialog");
  if (!kdialog.empty() && (desktopIsKde() || zenity.empty())) {
    program = kdialog;
    return ChooserProgram::kKdialog;
  }
  if (!zenity.empty()) {
    program = zenity;
    return ChooserProgram::kZenity;
  }
  return ChooserProgram::kNone;
}

}  // namespace

bool FolderChooser::available() {
  NativeString program;
  return pickChooser(program) != ChooserProgram::kNone;
}

bool FolderChooser::open(const NativeString& startFolder, const std::string& title) {
  if (open_) return false;
  NativeString program;
  const ChooserProgram kind = pickChooser(program);
  if (kind == ChooserProgram::kNone) return false;

  // Only an absolute start folder is passed: a relative one could read as
  // an option.
  const bool haveStart = !startFolder.empty() && startFolder.front() == '/';
  ChildSpec spec;
  spec.captureOutput = true;
  spec.outputLimit = kChooserOutputLimit;
  if (kind == ChooserProgram::kZenity) {
    spec.argv = {program, "--file-selection", "--directory", "--title=" + title};
    // A trailing separator makes zenity open the folder itself.
    if (haveStart) spec.argv.push_back("--filename=" + joinPath(startFolder, ""));
  } else {
    spec.argv = {program, "--title", title, "--getexistingdirectory", haveStart ? startFolder : homeFolder()};
  }
  child_ = std::make_unique<ChildProcess>();
  result_.clear();
  if (!child_->start(spec)) return false;
  open_ = true;
  return true;
}

bool FolderChooser::poll() {
  if (!open_) return false;
  if (child_->poll()) return true;
  open_ = false;
  result_ = chosenFolderFromOutput(child_->exitCode(), child_->output());
  return false;
}

void FolderChooser::close() {
  if (!open_) return;
  child_->kill();
  child_->wait();
  open_ = false;
  result_.clear();
}

NativeString chosenFolderFromOutput(int exitCode, const std::string& output) {
  if (exitCode != 0) return NativeString();
  const size_t end = output.find('\n');
  NativeString path = output.substr(0, end);
  if (path.empty() || path.front() != '/') return NativeString();
  return path;
}
