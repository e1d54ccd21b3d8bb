// Measuring and drawing the owner-drawn menu items, and the proxy style that
// routes a QMenu's items to them.
#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QPaintDevice>
#include <QPointer>
#include <QProxyStyle>

#include <algorithm>

#include "controls/office_xp_menu.h"
#include "xp_menu_widget.h"

namespace {

bool InRange(UINT id, UINT lo, UINT hi) { return id >= lo && id <= hi; }

bool IsLanguageItem(UINT id) { return InRange(id, 34001, 34005); }

// Items whose text runs over the picture column too.
bool TextOverPictureColumn(UINT id)
{
    return id == 32919 || id == 32921 || id == 32922 || id == 32923 || id == 32925 || IsLanguageItem(id);
}

// Takes the full UINT_PTR, as a popup's id is a pointer: narrowed first, it could match a listed
// number by chance. An id outside the lists counts as having an arrow, popup or not.
bool HasNoSubMenuArrow(UINT_PTR id)
{
    static const UINT kIds[] = {32898, 32900, 32903, 32905, 32907, 32913, 32915, 32917,
                                32919, 32921, 32922, 32923, 32925, 32936, 32940};
    for (UINT k : kIds)
        if (id == k)
            return true;
    return id <= 0xFFFFFFFFu && IsLanguageItem(UINT(id));
}

bool OneOf(const std::wstring& text, std::initializer_list<const wchar_t*> forms)
{
    for (const wchar_t* f : forms)
        if (text == f)
            return true;
    return false;
}

// y of the item's 22 x 20 side-bar slice in an atlas H high; false: none.
bool SideBarSliceY(const COfficeXPMenuData& rec, UINT id, int H, int* y)
{
    // Two popups are told by their text, since their id is a pointer with no fixed value. With H
    // at 300, id 32913 gives 240 and an item matching nothing gives 60. With no picture H is 0 and
    // the results taken from H are negative, which DrawSideBarSlice leaves out.
    if (id == 32898 || id == 32900)
        *y = H - 190;
    else if (id == 32913)
        *y = H - 60;
    else if (id == 32915)
        *y = H - 40;
    else if (id == 32917)
        *y = H - 20;
    else if (IsLanguageItem(id))
        return false;
    else if (OneOf(rec.text, {L"Aspect ratio\ta", L"显示比例\t\t     a", L"顯示比例\t\t     a", L"アスペクト比\ta",
                              L"화면 비율\ta"}))
        *y = H - 120;
    else if (OneOf(rec.text, {L"Language\tg", L"语言\tg", L"語言\tg", L"言語\tg", L"언어\tg"}))
        *y = H - 90;
    else
        *y = 60;
    return true;
}

// Copies a slice of the side bar to a point; a slice that would start above
// the picture is left out.
void DrawSideBarSlice(QPainter& p, const QImage& bar, QPoint to, int y, int w, int h)
{
    if (bar.isNull() || y < 0 || y >= bar.height())
        return;
    p.drawImage(to, bar, QRect(0, y, w, h));
}

// The seven strokes of the check mark.
void DrawTick(QPainter& p, int x, int y, const QColor& c)
{
    // Top row of the stroke in each column: down to 4 in the third, then up to 0 in the last. With
    // strokes 3 high the mark spans a 7 by 7 square.
    static const int kFrom[7] = {2, 3, 4, 3, 2, 1, 0};
    for (int k = 0; k < 7; ++k)
        p.fillRect(QRect(x + k, y + kFrom[k], 1, 3), c);
}

// Cuts at the first and the last tab and drops what lies between them. A label followed by two
// tabs and "  a" gives the label and "  a", spaces kept.
void SplitText(const std::wstring& text, QString* label, QString* accel)
{
    const std::size_t first = text.find(L'\t');
    if (first == std::wstring::npos) {
        *label = QString::fromStdWString(text);
        accel->clear();
        return;
    }
    *label = QString::fromStdWString(text.substr(0, first));
    *accel = QString::fromStdWString(text.substr(text.rfind(L'\t') + 1));
}

// Used for measuring as well as for the dark drawing, so the measured widths hold. It is built at
// the first call, since a QFont needs the application object to exist.
const QFont& ItemFont()
{
    static const QFont font = CellHeightFont(QStringLiteral("Arial"), 16, true);
    return font;
}

// ---- the proxy style ----------------------------------------------------------------------

class MenuStyle : public QProxyStyle {
public:
    // Goes from the style option to the record by way of the action's position in the menu, so it
    // depends on initStyleOption setting styleObject and on records and actions being in the same
    // order. Null sends the caller to the base style; owner is then left unset.
    static COfficeXPMenuData* Record(const QStyleOption* opt, const QWidget* w, COfficeXPMenu** owner)
    {
        auto* menu = dynamic_cast<const XPMenuWidget*>(w);
        if (!menu || !menu->Owner() || !opt)
            return nullptr;
        auto* action = qobject_cast<QAction*>(opt->styleObject);
        const int pos = action ? int(menu->actions().indexOf(action)) : -1;
        COfficeXPMenu* m = menu->Owner();
        if (pos < 0 || pos >= int(m->m_items.size()))
            return nullptr;
        COfficeXPMenuData* rec = m->m_items[size_t(pos)];
        if (!(rec->flags & MF_OWNERDRAW))
            return nullptr;
        *owner = m;
        return rec;
    }

    // An item with an owner-drawn record gets its size from MeasureItem, and the size Qt passes in
    // is not used.
    QSize sizeFromContents(ContentsType type, const QStyleOption* opt, const QSize& size,
                           const QWidget* w) const override
    {
        COfficeXPMenu* owner = nullptr;
        if (type == CT_MenuItem) {
            if (COfficeXPMenuData* rec = Record(opt, w, &owner)) {
                TZ_MEASUREITEMSTRUCT mis;
                mis.itemID = UINT(rec->id);
                mis.itemData = rec;
                owner->MeasureItem(&mis);
                return QSize(int(mis.itemWidth), int(mis.itemHeight));
            }
        }
        return QProxyStyle::sizeFromContents(type, opt, size, w);
    }

    void drawControl(ControlElement element, const QStyleOption* opt, QPainter* p,
                     const QWidget* w) const override
    {
        if (dynamic_cast<const XPMenuWidget*>(w)) {
            if (element == CE_MenuEmptyArea) {
                p->fillRect(opt->rect, Qt::black);
                return;
            }
            COfficeXPMenu* owner = nullptr;
            if (element == CE_MenuItem) {
                if (COfficeXPMenuData* rec = Record(opt, w, &owner)) {
                    auto* item = static_cast<const QStyleOptionMenuItem*>(opt);
                    TZ_DRAWITEMSTRUCT dis;
                    dis.itemID = UINT(rec->id);
                    dis.itemData = rec;
                    dis.hDC = p;
                    dis.rcItem = opt->rect;
                    if (opt->state & State_Selected)
                        dis.itemState |= ODS_SELECTED;
                    if (!(opt->state & State_Enabled))
                        dis.itemState |= ODS_GRAYED | ODS_DISABLED;
                    if (item->checked)
                        dis.itemState |= ODS_CHECKED;
                    // A device with 8 bits per pixel or fewer makes DrawItem take the
                    // system-palette drawing.
                    dis.paletteDevice = p->device() && p->device()->depth() <= 8;
                    // DrawItem changes pen, brush, font and smoothing, which would carry over to
                    // what is painted next.
                    p->save();
                    owner->DrawItem(&dis);
                    p->restore();
                    return;
                }
            }
        }
        QProxyStyle::drawControl(element, opt, p, w);
    }

    void drawPrimitive(PrimitiveElement element, const QStyleOption* opt, QPainter* p,
                       const QWidget* w) const override
    {
        if (dynamic_cast<const XPMenuWidget*>(w)) {
            if (element == PE_PanelMenu) {
                // The menus' background brush is solid black.
                p->fillRect(opt->rect, Qt::black);
                return;
            }
            if (element == PE_FrameMenu) {
                p->save();
                p->setPen(QColor(0x3A, 0x3F, 0x4A));
                p->setBrush(Qt::NoBrush);
                // A one-pixel pen draws the right and bottom lines just outside the rectangle's
                // size, so it is shrunk by one to stay within.
                p->drawRect(opt->rect.adjusted(0, 0, -1, -1));
                p->restore();
                return;
            }
        }
        QProxyStyle::drawPrimitive(element, opt, p, w);
    }

    // The one-pixel panel width is the room the frame in drawPrimitive takes. Widgets other than
    // XPMenuWidget keep the base style's values.
    int pixelMetric(PixelMetric metric, const QStyleOption* opt, const QWidget* w) const override
    {
        if (dynamic_cast<const XPMenuWidget*>(w)) {
            switch (metric) {
            case PM_MenuPanelWidth: return 1;
            case PM_MenuHMargin: return 0;
            case PM_MenuVMargin: return 2;
            case PM_MenuDesktopFrameWidth: return 0;
            default: break;
            }
        }
        return QProxyStyle::pixelMetric(metric, opt, w);
    }
};

// One style serves the menus. setStyle takes no ownership, so the application owns it; the
// QPointer turns null when it is deleted, and a later call makes a new one.
QStyle* TheMenuStyle()
{
    static QPointer<MenuStyle> style;
    if (!style) {
        style = new MenuStyle();
        style->setParent(qApp);
    }
    return style;
}

}  // namespace

XPMenuWidget::XPMenuWidget(COfficeXPMenu* owner, QWidget* parent) : QMenu(parent), m_owner(owner)
{
    // Qt does not pass a widget's style on to its children, so a sub-menu has to set it itself.
    setStyle(TheMenuStyle());
}

void XPMenuWidget::initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const
{
    QMenu::initStyleOption(option, action);
    // Record finds the item through this; without it the items would be drawn by the base style.
    option->styleObject = const_cast<QAction*>(action);
}

// Separators have a fixed size. Other items are 20 high, with a minimum width by id that grows
// when the text asks for more.
void COfficeXPMenu::MeasureItem(TZ_MEASUREITEMSTRUCT* mis)
{
    if (!mis)
        return;
    if (mis->itemData && (mis->itemData->flags & MF_SEPARATOR)) {
        mis->itemWidth = 225;
        mis->itemHeight = 10;
        return;
    }
    mis->itemHeight = 20;
    const UINT id = mis->itemID;
    if (id == 32919 || id == 32921)
        mis->itemWidth = 140;
    else if (id == 32922 || id == 32923 || id == 32925)
        mis->itemWidth = 97;
    else if (IsLanguageItem(id))
        mis->itemWidth = 90;
    else
        mis->itemWidth = 132;
    // Wider where the text needs it (the widths were measured for shorter
    // texts than some languages have): the label from 25 pixels in, the
    // accelerator's column and the sub-menu arrow never cut it.
    if (!mis->itemData || mis->itemData->text.empty())
        return;
    QString label, accel;
    SplitText(mis->itemData->text, &label, &accel);
    const QFontMetrics fm(ItemFont());
    // 25 is where DrawDark starts the text. A label of 100 pixels with no accelerator needs 25 +
    // 100 + 4 = 129, and 143 with the arrow, which then replaces the usual 132.
    int need = 25 + fm.horizontalAdvance(label) + 4;
    if (!accel.isEmpty())
        need += m_iconX + fm.horizontalAdvance(accel) + 8;
    if (!HasNoSubMenuArrow(mis->itemData->id))
        need += 14;
    mis->itemWidth = std::max<UINT>(mis->itemWidth, UINT(need));
}

void COfficeXPMenu::DrawItem(TZ_DRAWITEMSTRUCT* dis)
{
    if (!dis || !dis->hDC || !dis->itemData)
        return;
    if (dis->paletteDevice || g_nMenuStyle != 1)
        DrawSystem(dis);
    else
        DrawDark(dis);
    // Nothing else is drawn over the item (the painter is clipped to it).
}

void COfficeXPMenu::DrawDark(TZ_DRAWITEMSTRUCT* dis)
{
    QPainter& p = *dis->hDC;
    const COfficeXPMenuData& rec = *dis->itemData;
    const QRect item = dis->rcItem;
    // R and B lie one past the last pixel, unlike QRect's right() and bottom(), so widths are
    // plain differences.
    const int L = item.x(), T = item.y(), R = item.x() + item.width(), B = item.y() + item.height();
    const int H = m_hSideBar.height();

    if (rec.flags & MF_SEPARATOR) {
        if (!m_hSeparatorBmp.isNull())
            p.drawImage(QRect(L + 20, T, item.width() + 220, 14), m_hSeparatorBmp, QRect(0, 0, 200, 14));
        // The count runs across menus in drawing order: separators 1 and 2 take the slice at 10,
        // the third the one at H - 100, and the fourth the one at H - 70 and starts the count
        // again.
        const int n = ++g_nSeparatorCount;
        int y = 10;
        if (n % 4 == 0) {
            y = H - 70;
            g_nSeparatorCount = 0;
        } else if (n % 4 == 3) {
            y = H - 100;
        }
        DrawSideBarSlice(p, m_hSideBar, QPoint(L, T), y, 22, 10);
        return;
    }

    // A disabled item drops its selection here, so the pointer does not highlight it.
    UINT state = dis->itemState;
    if (state & ODS_DISABLED)
        state &= ~ODS_SELECTED;
    const UINT id = dis->itemID;
    const QRect text = TextOverPictureColumn(id) ? item : QRect(L + 22, T, R - (L + 22), B - T);

    int sliceY = 0;
    if (SideBarSliceY(rec, id, H, &sliceY))
        DrawSideBarSlice(p, m_hSideBar, QPoint(L, T), sliceY, 22, 20);

    p.setRenderHint(QPainter::Antialiasing, true);
    if (state & ODS_SELECTED) {
        p.setPen(QPen(QColor(96, 96, 96), 1));
        p.setBrush(QColor(44, 44, 44));
        // The half-pixel inset puts the one-pixel outline on whole pixels, which keeps its
        // straight sides sharp under smoothing.
        p.drawRoundedRect(QRectF(text).adjusted(0.5, 0.5, -0.5, -0.5), 1.5, 1.5);
    } else {
        const QColor back(20, 20, 20);
        p.fillRect(text, back);
        p.fillRect(QRect(L, T, m_iconX + 1, B - T), back);
    }
    p.setRenderHint(QPainter::Antialiasing, false);

    // The test takes rec.id, as dis->itemID has been cut to a UINT. The arrow is five columns, 9,
    // 7, 5, 3 and 1 pixels high, each starting one row lower, which gives a triangle pointing
    // right.
    if (!HasNoSubMenuArrow(rec.id)) {
        const QColor arrow = (state & ODS_SELECTED) ? QColor(128, 216, 235) : QColor(Qt::white);
        for (int k = 0; k < 5; ++k)
            p.fillRect(QRect(R - 11 + k, T + 4 + k, 1, (13 - k) - (4 + k)), arrow);
    }

    if (state & ODS_CHECKED) {
        const int d = std::max(0, (item.height() - m_iconY - 4) / 2);
        const QRect box(L + 2, T + 2 + d, m_iconX, m_iconY);
        p.fillRect(box, QColor(20, 20, 20));
        p.setPen(QColor(44, 44, 44));
        p.setBrush(Qt::NoBrush);
        p.drawRect(box.adjusted(0, 0, -1, -1));
        DrawTick(p, box.x() + 8, box.y() + 4, Qt::white);
    }

    if (!rec.text.empty()) {
        // Label and accelerator share this rectangle, one set left and the other right. With a tab
        // in the text its right edge moves in by m_iconX; MeasureItem adds the same amount to the
        // width, so the two texts do not meet.
        QRect r(L + 25, T - 1, R - (L + 25), B - T);
        QString label, accel;
        SplitText(rec.text, &label, &accel);
        if (rec.text.find(L'\t') != std::wstring::npos)
            r.setRight(r.right() - m_iconX);
        QColor colour = Qt::white;
        if (state & ODS_GRAYED)
            colour = QColor(170, 170, 170);
        else if (state & ODS_SELECTED)
            colour = QColor(113, 170, 248);
        p.setFont(ItemFont());
        p.setPen(colour);
        p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, label);
        if (!accel.isEmpty())
            p.drawText(r, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, accel);
    }
}

// Draws with the colours and font Qt has for menus. Unlike DrawDark it keeps the highlight on a
// disabled item.
void COfficeXPMenu::DrawSystem(TZ_DRAWITEMSTRUCT* dis)
{
    QPainter& p = *dis->hDC;
    const COfficeXPMenuData& rec = *dis->itemData;
    const QRect item = dis->rcItem;
    const QPalette pal = QApplication::palette("QMenu");
    const QColor face = pal.color(QPalette::Button);
    if (rec.flags & MF_SEPARATOR) {
        p.fillRect(item, face);
        const int mid = item.center().y();
        // A dark line with a light one below it reads as a groove in the middle of the item.
        p.fillRect(QRect(item.x(), mid, item.width(), 1), pal.color(QPalette::Dark));
        p.fillRect(QRect(item.x(), mid + 1, item.width(), 1), pal.color(QPalette::Light));
        return;
    }
    const UINT state = dis->itemState;
    const bool selected = state & ODS_SELECTED;
    const bool checked = state & ODS_CHECKED;
    // A checked, selected item is highlighted from m_iconX + 5 on, leaving the check box's column
    // out.
    if (!selected)
        p.fillRect(item, face);
    else if (checked)
        p.fillRect(item.adjusted(m_iconX + 5, 0, 0, 0), pal.color(QPalette::Highlight));
    else
        p.fillRect(item, pal.color(QPalette::Highlight));
    if (checked) {
        const int d = std::max(0, (item.height() - m_iconY - 4) / 2);
        const QRect box(item.x() + 1, item.y() + 2 + d, m_iconX, m_iconY);
        p.fillRect(box, selected ? pal.color(QPalette::Window) : pal.color(QPalette::Light));
        DrawTick(p, item.x() + 4, item.y() + 4, pal.color(QPalette::WindowText));
    }
    if (rec.text.empty())
        return;
    QRect r(item.x() + m_iconX + 9, item.y() - 1, item.width() - m_iconX - 9, item.height());
    QString label, accel;
    SplitText(rec.text, &label, &accel);
    if (rec.text.find(L'\t') != std::wstring::npos)
        r.setRight(r.right() - m_iconX);
    p.setFont(QApplication::font("QMenu"));
    // Draws label and accelerator in one colour, so that the greyed text can be laid down twice.
    auto text = [&](const QRect& at, const QColor& c) {
        p.setPen(c);
        p.drawText(at, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, label);
        if (!accel.isEmpty())
            p.drawText(at, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, accel);
    };
    if (state & ODS_GRAYED) {
        if (selected) {
            text(r, face);
        } else {
            // The light copy, one pixel right and down, must come first: the grey text over it
            // then looks engraved.
            text(r.translated(1, 1), pal.color(QPalette::Light));
            text(r, pal.color(QPalette::Disabled, QPalette::WindowText));
        }
    } else {
        text(r, selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::WindowText));
    }
}
