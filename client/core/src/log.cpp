#include "core/log.h"

#include "core/testing.h"

#include "platform/base/log.h"

// The player library writes the same file through the same object.
void WriteLogLine(const char* text) { MessageLog().Write(text); }

void ResetLogForTests() { MessageLog().Restart(); }
