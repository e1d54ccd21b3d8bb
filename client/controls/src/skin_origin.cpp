#include "controls/skin_layout.h"

#include <algorithm>
#include <climits>

namespace {

// Far-edge placement in 64 bits, kept in range, so no value of the skin or
// of the caller overflows.
int FromEdge(int size, int offset)
{
    return static_cast<int>(std::clamp<long long>(static_cast<long long>(size) - offset, INT_MIN, INT_MAX));
}

}  // namespace

QPoint SkinOrigin(const SkinRect& r, int W, int H)
{
    switch (r.origin) {
    case 1: return QPoint(FromEdge(W, r.x), r.y);
    case 2: return QPoint(r.x, FromEdge(H, r.y));
    case 3: return QPoint(FromEdge(W, r.x), FromEdge(H, r.y));
    default: return QPoint(r.x, r.y);
    }
}
