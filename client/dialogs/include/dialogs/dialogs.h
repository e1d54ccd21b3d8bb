// The settings, schedule and box maintenance dialogs as the core sees them.
// Each runs modally through the Prompter (DoModal) and carries its class name
// as objectName so tests can tell them apart. Their pages and behaviour come
// with their own windows; what stands here lets the core build and start.
#pragma once

#include <QDialog>
#include <QImage>
#include <QRegion>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "core/receivers.h"
#include "dialogs/remote_pane.h"
#include "platform/ui/window.h"

#include "dialogs/dialogs_base.h"

// Dialog 168: snapshot browser.
#include "dialogs/snap_dialog.h"

// Dialogs 200, 201 and 202: box file browser, download and deletion notice.
#include "dialogs/box_file_dialogs.h"

// Dialogs 170, 184 and 193: about box, firmware upload and wait.
#include "dialogs/about_dialog.h"

// The host form of a path the program keeps the Windows way (".\record\",
// "UserData\<ID>\"): what pickers start in and path fields show.
std::wstring HostPath(const std::wstring& programPath);
// The same for a folder, ending with the host separator.
std::wstring HostFolder(const std::wstring& programFolder);

// Lets the user drag a window by any point of its body that no control
// takes (the task editor, the upload progress).
void DragByBody(QWidget* window);

// The message box the settings windows (and the main window) show for a
// refused permission; returns 0.
LRESULT OnPermissionDenied(QWidget* parent);

// The region of every pixel that is not the key colour (blue <= 17,
// green >= 238, red <= 17): one rectangle per run on each line.
QRegion BitmapToRegion(const QImage& bitmap);

// AppendBackslash, the download folder and the bytes received.
#include "core/box_files.h"

// The settings sheet, its pages and the main window's notices.
#include "dialogs/notices.h"
#include "dialogs/set_sheet.h"
