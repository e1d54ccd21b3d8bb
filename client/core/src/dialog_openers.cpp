/*
 * Holds one process-wide table of callables that open dialogs or build panes. It starts with
 * defaults that show nothing, and callers install real openers through the reference DialogOpeners
 * returns.
 */
#include "core/dialog_openers.h"

#include <cstdint>

#include "core/event_bridge.h"
#include "platform/ui/prompter.h"

namespace {

// Dialogs answer IDCANCEL, as if the user had backed out. The factories give null pointers, so
// their callers must test the result.
TZ_UI_DialogOpeners NoOpeners() {
  TZ_UI_DialogOpeners o;
  o.settingsSheet = [](QWidget*, const std::wstring&, int, bool) { return IDCANCEL; };
  o.settingsSheetWindow = []() -> HWND { return nullptr; };
  o.recordLength = [](QWidget*, HWND, std::function<void()>) { return IDCANCEL; };
  o.idleNotice = [] { return IDCANCEL; };
  o.errorInfo = [](QWidget*, int) { return IDCANCEL; };
  o.boxFull = [](QWidget*, int, int) { return IDCANCEL; };
  o.aboutBox = [](QWidget*) { return IDCANCEL; };
  o.boxFileBrowser = [](QWidget*) { return IDCANCEL; };
  o.boxRecordingWarning = [](QWidget*, const TZ_UI_BoxBody*) { return IDCANCEL; };
  o.irTable = [](const std::vector<std::uint8_t>&) { return false; };
  o.makeRemotePad = []() -> TZ_UI_RemotePadFace* { return nullptr; };
  o.makeSnapBrowser = []() -> TZ_UI_SnapBrowserFace* { return nullptr; };
  o.makeTransferProgress = [] { return std::unique_ptr<TZ_UI_ModalDialog>(); };
  return o;
}

}  // namespace

TZ_UI_DialogOpeners& DialogOpeners() {
  static TZ_UI_DialogOpeners openers = NoOpeners();
  return openers;
}

// Assigns over the same object, so references already obtained stay valid.
void ResetDialogOpeners() { DialogOpeners() = NoOpeners(); }
