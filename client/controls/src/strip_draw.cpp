/*
 * Copies a strip picture with one colour turned transparent, ready for DrawStripFrame to stretch
 * over a control, and adds a raised frame and a repaint that also reaches the parent.
 */
#include "strip_draw.h"

#include <QPalette>
#include <QWidget>

QImage KeyOutColour(const QImage& strip, QRgb key)
{
    if (strip.isNull())
        return QImage();
    QImage out = strip.convertToFormat(QImage::Format_ARGB32);
    // Alpha is left out of the comparison: key 0x00FF00FF matches pixel 0xFFFF00FF, which becomes
    // 0, fully transparent.
    const QRgb rgbKey = key & 0x00FFFFFF;
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            if ((line[x] & 0x00FFFFFF) == rgbKey)
                line[x] = 0;
        }
    }
    return out;
}

void DrawStripFrame(QPainter& p, const QRect& target, const QImage& keyed, const QRect& src)
{
    if (keyed.isNull() || src.isEmpty())
        return;
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(target, keyed, src);
    p.restore();
}

void Draw3dFrame(QPainter& p, const QRect& r, const QPalette& pal)
{
    if (r.width() < 2 || r.height() < 2)
        return;
    p.save();
    p.setPen(pal.color(QPalette::Light));
    // The light lines stop one pixel early and leave the shared corners to the dark ones: in a
    // rectangle 10 wide from x 0, light ends at 8.
    p.drawLine(r.left(), r.top(), r.right() - 1, r.top());
    p.drawLine(r.left(), r.top(), r.left(), r.bottom() - 1);
    p.setPen(pal.color(QPalette::Dark));
    p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    p.drawLine(r.right(), r.top(), r.right(), r.bottom());
    p.restore();
}

void RepaintUnder(QWidget* w)
{
    if (QWidget* parent = w->parentWidget())
        parent->update(w->geometry());
    w->update();
}
