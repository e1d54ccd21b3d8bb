#include "core/log.h"

#include "platform/base/log.h"

namespace {
RunLog g_log("Message.log");
}

void WriteLogLine(const char* text) { g_log.Write(text); }

void ResetLogForTests() { g_log.Restart(); }
