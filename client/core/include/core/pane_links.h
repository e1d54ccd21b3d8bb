// What the side panes hand on to the main window: the keys typed on them,
// which the main window's key table handles, and the mouse wheel, which
// steps the volume.
#pragma once

#include "controls/skin_layout.h"

class QKeyEvent;
class QMouseEvent;
class QWidget;
class QPainter;
class QWheelEvent;
class TZ_UI_ImageButton;
class TZ_UI_RavavPlayDlg;

// The main window, when it runs.
TZ_UI_RavavPlayDlg* MainWindow();
void ForwardKeyToMainWindow(const QKeyEvent* e);
// One wheel step of the volume (+100 forward, -100 back).
void WheelToMainWindow(const QWheelEvent* e);
// A pane is dragged by any point: a left press on w moves its window.
void DragByPress(QWidget* w, const QMouseEvent* e);

// The keys of a pad (the TV keypad, the DVB-T pad) cut from the pad's four
// skin faces and placed at their rectangles, in the pad's section order.
void PlacePadKeys(TZ_UI_ImageButton* const* keys, int count, const SkinRect* rects, SkinWindow pad);
// The pad's background picture in its section's size; pure green round the
// pad's shape is left clear when keyed.
void PaintPadFace(QPainter& p, SkinWindow pad, bool keyGreen);
