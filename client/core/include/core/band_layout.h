// The control band (the bottom 53 px of the main window's skin picture) as
// the main window and the full-screen pane both draw and fill it.
#pragma once

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QString>

constexpr int kControlBandHeight = 53;

// Draws the band from the skin picture at y = top across width: the left
// 295 px and the right 184 px copied, the 5-px slice between stretched.
void DrawControlBand(QPainter& p, const QImage& face, int width, int top);
// The time-shift length label beside the bar, inside the right border, in a
// client area w by h: as wide and as tall as its text needs.
QRect BufferLabelRect(int w, int h, const QFont& font, const QString& text);
// The time-shift bar at the control band's foot, from x 4 to just short of
// the length label beside it.
QRect BufferBarRect(int w, int h, const QRect& label);
