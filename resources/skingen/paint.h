// Drawing kit of the default skin: palette, icons, key faces, key colours.
#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include "layout.h"

namespace skin {

inline const QColor kBackground(0x14, 0x16, 0x1A);
inline const QColor kPanel(0x1E, 0x21, 0x27);
inline const QColor kRaised(0x2A, 0x2E, 0x36);
inline const QColor kHairline(0x3A, 0x3F, 0x4A);
inline const QColor kText(0xE8, 0xEA, 0xED);
inline const QColor kTextDim(0x9A, 0xA0, 0xA6);
inline const QColor kAccent(0x2F, 0x8C, 0xFF);
inline const QColor kAccentHover(0x5A, 0xA4, 0xFF);
inline const QColor kAccentPressed(0x1F, 0x6F, 0xD6);
inline const QColor kRed(0xE5, 0x48, 0x4D);
inline const QColor kGreen(0x30, 0xA4, 0x6C);
inline const QColor kAmber(0xF5, 0xA5, 0x24);

// Transparent key colours.
inline const QRgb kKeyButton = qRgb(1, 254, 1);
inline const QRgb kKeyGreen = qRgb(0, 255, 0);
inline const QRgb kKeyBlack = qRgb(0, 0, 0);

enum State { Normal = 0, Hover = 1, Pressed = 2, Disabled = 3 };

QImage NewImage(int w, int h, const QColor& fill);
void SetupPainter(QPainter& p);

// Every pixel outside shape (drawn without anti-aliasing) becomes key; the
// shape's own anti-aliased edge was drawn against a panel colour before.
void KeyOutside(QImage& img, const QPainterPath& shape, QRgb key);

void DrawIcon(QPainter& p, Icon icon, const QRectF& box, const QColor& colour,
              const char* label = nullptr);

// One key face with its icon in a state, inside r.
void DrawKey(QPainter& p, const Element& e, const QRectF& r, State state);

// Text in DejaVu Sans at a pixel-exact size.
QFont SkinFont(double pointSize, bool bold = false);

}  // namespace skin
