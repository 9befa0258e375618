/*
 * Puts only the calling thread one step below normal priority.
 */
#include "platform/thread_priority.h"

#include "platform/win32/windows_api.h"

void lowerThreadPriority() { SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL); }
