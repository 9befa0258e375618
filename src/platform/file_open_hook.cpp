/*
 * Runs the hook held in one process-wide, replaceable table.
 */
#include "platform/file_open_hook.h"

FileReadSeam& fileReadSeam() {
  static FileReadSeam live;
  return live;
}

// Called unchecked, so beforeOpen must not be null.
void runFileOpenHook(const NativeString& path) { fileReadSeam().beforeOpen(path); }
