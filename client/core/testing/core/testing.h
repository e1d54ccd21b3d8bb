// What only tests use of the client core: the bridge's receiver lookup, its
// download writer and the log's first-write state. The program never includes
// this header; test targets get it by linking client_core_testing.
#pragma once

#include <functional>

#include "core/event_bridge.h"
#include "platform/ui/window.h"

// The windows the bridge posts to besides the named receivers.
struct TZ_UI_BridgeReceivers {
  HWND mainWnd = nullptr;
  HWND loginDlg = nullptr;
  HWND remotePane = nullptr;
  HWND learnPage = nullptr;  // the remote pane's IR learning page
  HWND tvPane = nullptr;     // the right panel's TV keypad pane
};
// Resolved on the UI thread for every event; the default reads theApp.
using BridgeReceiverResolver = std::function<TZ_UI_BridgeReceivers()>;
void SetBridgeReceiverResolver(BridgeReceiverResolver r);  // empty restores the default

// The bridge's download writer.
TZ_UI_DownloadWriter& BridgeDownloadWriter();

// Makes the next log write behave as the first of a run.
void ResetLogForTests();
