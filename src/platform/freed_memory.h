#pragma once

// Gives memory the program has freed back to the system. An allocator may
// keep freed blocks for reuse (glibc keeps those between used ones in its
// heaps), so a large cache that was freed would still count to the process.
// Walks the heaps: call after freeing much at once, not in a loop.
void returnFreedMemory();
