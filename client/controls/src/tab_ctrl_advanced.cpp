/*
 * Draws fixed-size tabs in their own colours, each tab carrying a pointer to a CTabItemInfo.
 * paintEvent fills the strip round the tabs, then draws the current tab and after it the others,
 * row by row. DrawTab takes each finished tab out of the shared clip, so tabs drawn later cannot
 * paint over it. GetItemRect and GetItemRegions give the geometry for this, and GetBrush picks the
 * colour by message.
 */
#include "controls/tab_ctrl_advanced.h"

#include <QPainter>

#include "controls/cell_font.h"
#include "platform/ui/commands.h"

namespace {

const QColor kStrip(25, 25, 25);  // 0x191919

}  // namespace

CTabCtrlAdvanced::CTabCtrlAdvanced(QWidget* parent, int id) : QTabBar(parent)
{
    SetControlId(this, id);
    // Fixed-width, owner-drawn tabs on one row.
    setExpanding(false);
    setDrawBase(false);
    setUsesScrollButtons(false);
    setElideMode(Qt::ElideNone);
}

int CTabCtrlAdvanced::InsertItem(int index, const QString& text, CTabItemInfo* info)
{
    const int at = insertTab(index, text);
    // Only the pointer is stored, so the info must live as long as the tab can be painted. The
    // index is the one insertTab returned, because Qt appends the tab when the requested index is
    // out of range.
    setTabData(at, QVariant::fromValue(static_cast<void*>(info)));
    return at;
}

CTabItemInfo* CTabCtrlAdvanced::GetItemInfo(int index) const
{
    if (index < 0 || index >= count())
        return nullptr;
    return static_cast<CTabItemInfo*>(tabData(index).value<void*>());
}

void CTabCtrlAdvanced::SetItemSize(QSize size)
{
    m_itemSize = size;
    // Re-lay the tabs at the new size.
    setIconSize(iconSize());
    updateGeometry();
    update();
}

QSize CTabCtrlAdvanced::tabSizeHint(int) const
{
    return m_itemSize;
}

bool CTabCtrlAdvanced::GetItemRect(int index, QRect* r) const
{
    if (index < 0 || index >= count())
        return false;
    *r = tabRect(index);
    return r->isValid();
}

bool CTabCtrlAdvanced::GetItemRegions(int index, QRegion* outer, QRegion* inner) const
{
    QRect item;
    if (!GetItemRect(index, &item))
        return false;
    // As a RECT: left, top and right move by -1, the bottom by -2.
    const int l = item.left() - 1, t = item.top() - 1, r = item.left() + item.width() - 1,
              b = item.top() + item.height() - 2;
    // A tab at 0,0 of 100 by 30 gives an outer region at -1,-1 of 100 by 29 and an inner one at
    // 1,1 of 96 by 27. Either pointer may be null.
    if (outer)
        *outer = QRegion(l, t, r - l, b - t);
    if (inner)
        *inner = QRegion(l + 2, t + 2, r - 2 - (l + 2), b - (t + 2));
    return true;
}

QBrush CTabCtrlAdvanced::GetBrush(WPARAM, LPARAM lParam, UINT message)
{
    if (message == kMsgTabBrush) {
        const CTabItemInfo* info = GetItemInfo(int(lParam));
        // A tab without info gets the strip's own grey; its three bytes are equal, so their order
        // does not matter.
        return QBrush(ColorFromRef(info ? info->m_crColor : 0x191919));
    }
    return QBrush(kStrip);
}

void CTabCtrlAdvanced::DrawTabBackground(QPainter& p, const TZ_TABDRAWITEM& dis)
{
    QRegion outer;
    if (!GetItemRegions(int(dis.itemID), &outer, nullptr))
        return;
    p.fillRect(outer.boundingRect(), GetBrush(0, LPARAM(dis.itemID), kMsgTabBrush));
}

void CTabCtrlAdvanced::DrawTabLabel(QPainter& p, const TZ_TABDRAWITEM& dis)
{
    const CTabItemInfo* info = GetItemInfo(int(dis.itemID));
    if (!info)
        return;
    const QRect r = dis.rcItem.adjusted(2, 2, -2, -2);
    p.setFont(CellHeightFont(QStringLiteral("Trebuchet MS"), 17, true));
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, info->m_strText);
    if (!info->m_hImage.isNull())
        p.drawImage(r.topLeft() - QPoint(1, 1), info->m_hImage, QRect(QPoint(0, 0), kImageSize));
}

void CTabCtrlAdvanced::DrawTab(QPainter& p, QRegion& clip, const TZ_TABDRAWITEM& dis)
{
    const CTabItemInfo* info = GetItemInfo(int(dis.itemID));
    const QRect r = dis.rcItem.adjusted(2, 2, -2, -2);
    DrawTabBackground(p, dis);
    DrawTabLabel(p, dis);
    if (info) {
        // DrawTabLabel has already put m_hImage at this same spot, so a selected image lands on
        // top of it, and a tab without one still shows the normal image.
        const QImage& img = dis.itemState == 1 ? info->m_hSelectedImage : info->m_hImage;
        if (!img.isNull())
            p.drawImage(r.topLeft() - QPoint(1, 1), img, QRect(QPoint(0, 0), kImageSize));
    }
    QRegion outer;
    if (GetItemRegions(int(dis.itemID), &outer, nullptr)) {
        // The xor removes the tab because its area is still in the clip; drawing the same tab
        // twice in one paint would put the area back.
        clip = clip.xored(outer);
        p.setClipRegion(clip);
    }
}

void CTabCtrlAdvanced::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The strip round the tabs.
    QRegion tabs;
    for (int i = 0; i < count(); ++i) {
        QRegion outer;
        if (GetItemRegions(i, &outer, nullptr))
            tabs += outer;
    }
    p.setClipRegion(QRegion(rect()) - tabs);
    p.fillRect(rect(), GetBrush(0, 0, kMsgStripBrush));

    QRegion clip(rect());
    // This replaces the clip that kept the strip's fill off the tabs; with that one still set, the
    // tabs would not show.
    p.setClipRegion(clip);
    const int current = currentIndex();
    auto draw = [&](int i, UINT state) {
        TZ_TABDRAWITEM dis;
        dis.itemID = UINT(i);
        dis.itemState = state;
        if (!GetItemRect(i, &dis.rcItem))
            return;  // a tab without a rectangle is skipped
        DrawTab(p, clip, dis);
    };
    if (current >= 0)
        draw(current, 1);
    // The other tabs, row by row from the last; a zero item height is one row.
    const int rows = GetRowCount();
    for (int k = 1; k <= rows; ++k) {
        for (int i = 0; i < count(); ++i) {
            QRect r;
            if (i == current || !GetItemRect(i, &r))
                continue;
            const int h = r.height();
            // Rows count from the bottom: with two rows of height 30, a tab at top 30 is in row 1
            // and drawn first, one at top 0 is in row 2.
            const int row = h > 0 ? rows - r.top() / h : rows;
            // DrawTab compares the state with 1 only, so this value selects the normal image.
            if (row == k)
                draw(i, ~1u);
        }
    }
}
