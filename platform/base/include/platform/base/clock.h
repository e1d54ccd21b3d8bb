// Tick counts on a steady clock and sleeps.
#pragma once

#include "platform/base/wintypes.h"

// Milliseconds since an arbitrary start, wrapping like the 32-bit original.
DWORD GetTickCount();
// Milliseconds, not wrapping.
ULONGLONG GetTickCount64();
void Sleep(DWORD ms);
