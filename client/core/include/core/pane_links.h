// What the side panes hand on to the main window: the keys typed on them,
// which the main window's key table handles, and the mouse wheel, which
// steps the volume.
#pragma once

class QKeyEvent;
class QWheelEvent;
class TZ_UI_RavavPlayDlg;

// The main window, when it runs.
TZ_UI_RavavPlayDlg* MainWindow();
void ForwardKeyToMainWindow(const QKeyEvent* e);
// One wheel step of the volume (+100 forward, -100 back).
void WheelToMainWindow(const QWheelEvent* e);
