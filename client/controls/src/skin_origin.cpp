#include "controls/skin_layout.h"

QPoint SkinOrigin(const SkinRect& r, int W, int H)
{
    switch (r.origin) {
    case 1: return QPoint(W - r.x, r.y);
    case 2: return QPoint(r.x, H - r.y);
    case 3: return QPoint(W - r.x, H - r.y);
    default: return QPoint(r.x, r.y);
    }
}
