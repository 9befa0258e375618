#pragma once

// The faults tests installed with setDirectoryListingFaults, for the
// listing implementations of every platform. Internal to the platform layer.

#include "platform/dir_list.h"

// A copy of the faults in force; default-constructed when none are.
DirectoryListingFaults currentDirectoryListingFaults();
