/*
 * Keeps one process-wide, changeable set of file-step hooks, built on first use.
 */
#include "platform/private_file.h"

PrivateFileSeam& privateFileSeam() {
  static PrivateFileSeam live;
  return live;
}
