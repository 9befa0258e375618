#include "platform/system_features.h"

// Every supported Windows has NTFS volumes and (1709 and later) the cloud
// files API; whether a given volume or file is one is asked at use.

bool ntfsFastScanAvailable() { return true; }

bool cloudPlaceholdersAvailable() { return true; }
