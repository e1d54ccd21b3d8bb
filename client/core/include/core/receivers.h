// The windows that receive the box's replies, by name.
//
// The event bridge posts a reply to a receiver only while a live window holds
// it. A window takes its receiver when it opens or becomes active and lets go
// of it when it is destroyed, but only if the receiver still names it (a newer
// window of the same kind keeps its place). The handles live in the
// application object's m_hEventWnd, indexed by this enumeration; library
// threads read them without a lock.
#pragma once

#include "platform/ui/window.h"

// One place that says which window each receiver is.
enum class TZ_UI_Receiver : int {
  ChannelPage = 0,     // the settings sheet's Channel page: scans, tunes, channel table
  IRTypePage = 1,      // the infra-red wizard's remote-type page: IR table uploads
  PasswordDialog = 2,  // the change-password dialog: account replies
  SchedulePage = 3,    // the settings sheet's Schedule page: box clock and tasks
  TaskEditor = 4,      // the box recording task editor
  FileBrowser = 5,     // the box file browser: file lists and deletes
  DownloadDialog = 6,  // the download progress dialog: file sizes, ends, deletes
  ConnectionPage = 7,  // the settings sheet's Connection page: ports, box network
  UpdateDialog = 8,    // the firmware update progress dialog
  VideoPage = 9,       // the settings sheet's Video page: encoder format
  AboutBox = 10,       // the about box: box information
};
constexpr int kReceiverCount = 11;

// Who asks for replies that two or three windows can ask for: the asker
// writes its value into the application's target member before it sends.
namespace TZ_UI_ReplyTarget {
// m_nIRReplyTarget: the box's infra-red table.
constexpr int kIRMainWindow = 1;
constexpr int kIRLearnPage = 2;  // the remote pane's learn page
constexpr int kIRTypePage = 3;   // the receiver IRTypePage
// m_nTaskInfoTarget: the box's task list.
constexpr int kTaskSchedulePage = 1;  // the receiver SchedulePage
constexpr int kTaskEditor = 2;        // the receiver TaskEditor
// m_nFileListTarget: the box's file list.
constexpr int kFilesMainWindow = 1;
constexpr int kFilesBrowser = 2;  // the receiver FileBrowser
}  // namespace TZ_UI_ReplyTarget

// The window holding the receiver, or null. Safe from any thread.
HWND ReceiverWindow(TZ_UI_Receiver r);

// Makes `window` (registered with RegisterWindow) the receiver, and arranges
// that its destruction clears the receiver while it still names the window.
// Registering again (each activation) is cheap. Returns the window's handle,
// null (and the receiver left as it was) when the window has none. UI thread.
HWND RegisterReceiver(TZ_UI_Receiver r, QObject* window);

// Clears the receiver if it still names `window`'s handle.
void ClearReceiver(TZ_UI_Receiver r, const QObject* window);
// Clears every receiver (shut-down).
void ClearAllReceivers();
