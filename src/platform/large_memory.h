#pragma once

// Memory for large arrays (a megabyte and more), taken from the system
// directly and, where the system allows, on large pages: filling such an
// array then costs a few page faults instead of one per 4 KiB page, which
// on virtual machines is most of the time it takes.

#include <cstddef>

// Returns `bytes` of zeroed, writable memory, or null when the system has
// none to give.
void* allocateLargeMemory(size_t bytes);
// Gives back what allocateLargeMemory(bytes) returned. Null does nothing.
void freeLargeMemory(void* memory, size_t bytes);
