// What only tests use of the client core: the bridge's download writer and
// the log's first-write state. The program never includes this header; test
// targets get it by linking client_core_testing.
#pragma once

#include "core/event_bridge.h"
#include "platform/ui/window.h"

// The bridge's download writer.
TZ_UI_DownloadWriter& BridgeDownloadWriter();

// Makes the next log write behave as the first of a run.
void ResetLogForTests();
