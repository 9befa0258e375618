#pragma once

// The desktop's own folder chooser, shown without blocking the caller (on
// Linux: zenity or kdialog, run as a child program, whichever the desktop
// has). Where there is none, the program draws a chooser of its own.

#include <memory>
#include <string>

#include "platform/child_process.h"
#include "platform/native_path.h"

// One chooser at a time. UI thread only.
class FolderChooser {
 public:
  // True when the desktop offers a chooser that this class can show.
  static bool available();

  FolderChooser() = default;
  // Closes a chooser that is still open.
  ~FolderChooser() = default;
  FolderChooser(const FolderChooser&) = delete;
  FolderChooser& operator=(const FolderChooser&) = delete;

  // Shows the chooser titled `title`, starting in `startFolder` (an absolute
  // folder; otherwise the chooser's own default). False when it could not be
  // shown or one is open already.
  bool open(const NativeString& startFolder, const std::string& title);
  // Never blocks. True while the chooser is open; false once it has closed,
  // and then result() holds the answer.
  bool poll();
  bool isOpen() const { return open_; }
  // The folder chosen by the last chooser that closed; empty when the user
  // cancelled or it failed.
  const NativeString& result() const { return result_; }
  // Closes an open chooser as though the user had cancelled.
  void close();

 private:
  std::unique_ptr<ChildProcess> child_;
  NativeString result_;
  bool open_ = false;
};

// The folder a chooser printed: its output up to the first newline, when
// the chooser exited with status 0 and that text is an absolute path; else
// empty.
NativeString chosenFolderFromOutput(int exitCode, const std::string& output);
