#include "platform/desktop_shell.h"

// The Linux program has no elevated restart: running a desktop program as
// root is not something to offer.

bool elevatedRestartAvailable() { return false; }

bool restartElevated() { return false; }
