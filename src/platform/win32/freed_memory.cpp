/*
 * Hands the C runtime heap's unused memory back to Windows.
 */
#include "platform/freed_memory.h"

#include <malloc.h>

void returnFreedMemory() { _heapmin(); }
