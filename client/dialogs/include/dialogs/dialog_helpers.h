// Small pieces the dialogs share: host paths, dragging by the body, the
// refused-permission message and window shapes from key-coloured bitmaps.
#pragma once

#include <QImage>
#include <QRegion>
#include <QWidget>

#include <string>

#include "platform/base/paths.h"
#include "platform/base/wintypes.h"

// The host form of a path the program keeps the Windows way (".\record\",
// "UserData\<ID>\"): what pickers start in and path fields show.
std::wstring HostPath(const std::wstring& programPath);
// HostFolder, the same for a folder, is the platform's.

// Lets the user drag a window by any point of its body that no control
// takes (the task editor, the upload progress).
void DragByBody(QWidget* window);

// The message box the settings windows (and the main window) show for a
// refused permission; returns 0.
LRESULT OnPermissionDenied(QWidget* parent);

// The region of every pixel that is not the key colour (blue <= 17,
// green >= 238, red <= 17): one rectangle per run on each line.
QRegion BitmapToRegion(const QImage& bitmap);
