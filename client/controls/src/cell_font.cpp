/*
 * Shrinks a pixel-sized font until its full line height fits cellHeight, stopping at 1 pixel at
 * the least.
 */
#include "controls/cell_font.h"

#include <QFontMetrics>

#include <algorithm>

QFont CellHeightFont(const QString& face, int cellHeight, bool bold)
{
    QFont f(face);
    f.setBold(bold);
    int px = std::max(1, cellHeight);
    f.setPixelSize(px);
    while (px > 1 && QFontMetrics(f).height() > cellHeight)
        f.setPixelSize(--px);
    return f;
}
