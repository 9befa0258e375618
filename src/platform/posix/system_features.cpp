#include "platform/system_features.h"

// No NTFS volume device and no cloud placeholders on POSIX systems.

bool ntfsFastScanAvailable() { return false; }

bool cloudPlaceholdersAvailable() { return false; }
