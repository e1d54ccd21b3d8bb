// Shared drawing helpers of the skinned buttons.
#pragma once

#include <QImage>
#include <QPainter>
#include <QRect>
#include <QRgb>

#include "controls/key_colour.h"

// Stretches src of the keyed strip over target, without smoothing (as a
// transparent block transfer does).
void DrawStripFrame(QPainter& p, const QRect& target, const QImage& keyed, const QRect& src);

// A raised 3-D frame round r: highlight at top-left, shadow at bottom-right.
void Draw3dFrame(QPainter& p, const QRect& r, const QPalette& pal);

// Repaints the parent's area under w so that transparent parts show it.
void RepaintUnder(QWidget* w);
