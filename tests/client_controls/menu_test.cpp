// Popup menus: templates walked within their bytes, the model built from
// them (sub-menu objects, owner-drawn records, renaming), and the dark look
// read back from popups grabbed under the program's own style.
#include <gtest/gtest.h>

#include <QAction>
#include <QFontMetrics>
#include <QMenu>

#include <optional>
#include <string>
#include <vector>

#include "controls/cell_font.h"
#include "controls/office_xp_menu.h"
#include "core/app_style.h"
#include "skin_env.h"

namespace {

// Writes templates word by word, as the resource compiler lays them out.
class TemplateWriter {
public:
    TemplateWriter() { Words({0, 0}); }
    TemplateWriter& Popup(const std::u16string& text, bool last = false)
    {
        Words({std::uint16_t(MF_POPUP | (last ? MF_END : 0))});
        Text(text);
        return *this;
    }
    TemplateWriter& Item(std::uint16_t id, const std::u16string& text, bool last = false, UINT flags = 0)
    {
        Words({std::uint16_t(flags | (last ? MF_END : 0)), id});
        Text(text);
        return *this;
    }
    std::vector<std::uint8_t> bytes;

private:
    void Words(std::initializer_list<std::uint16_t> ws)
    {
        for (std::uint16_t w : ws) {
            bytes.push_back(std::uint8_t(w & 0xFF));
            bytes.push_back(std::uint8_t(w >> 8));
        }
    }
    void Text(const std::u16string& t)
    {
        for (char16_t c : t)
            Words({std::uint16_t(c)});
        Words({0});
    }
};

// "P" holding two items, a sub-menu "S" (two items) and a last item; id 500
// sits in both levels.
std::vector<std::uint8_t> TwoLevels()
{
    TemplateWriter w;
    w.Popup(u"P", true)
        .Item(500, u"Five hundred")
        .Item(0, u"")
        .Popup(u"S")
        .Item(500, u"Five hundred again")
        .Item(501, u"Next\tCtrl+N", true)
        .Item(502, u"Last", true);
    return w.bytes;
}

std::wstring Text(COfficeXPMenu& m, UINT idOrPos, UINT flags = MF_BYCOMMAND)
{
    std::wstring s;
    return m.GetMenuString(idOrPos, s, flags) ? s : L"<none>";
}

class Menus : public testing::Test {
protected:
    void SetUp() override
    {
        DefaultSkinIni();  // the program folder, for the side bar and separator
        // The program's style sheet and palette, which the menus must not
        // take over.
        ApplyAppStyle(m_app);
        g_nMenuStyle = 1;
        g_nSeparatorCount = 0;
    }
    QApplication& m_app = TestApp();
};

TEST_F(Menus, TwoLevelTemplateGivesOneObjectPerMenuAndOwnerDrawnLowerItems)
{
    COfficeXPMenu menu;
    ASSERT_TRUE(menu.LoadMenuIndirect(TwoLevels()));
    ASSERT_EQ(menu.GetMenuItemCount(), 1);
    // The outermost item is a plain pop-up again.
    EXPECT_EQ(menu.m_items[0]->flags, MF_BYPOSITION | MF_POPUP);
    COfficeXPMenu* p = menu.GetSubMenu(0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(COfficeXPMenu::FromHandle(p->GetSafeHmenu()), p);
    ASSERT_EQ(p->GetMenuItemCount(), 4);
    COfficeXPMenu* s = p->GetSubMenu(2);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(p->GetSubMenu(0), nullptr);
    ASSERT_EQ(s->GetMenuItemCount(), 2);
    for (COfficeXPMenu* m : {p, s})
        for (const COfficeXPMenuData* rec : m->m_items)
            EXPECT_TRUE(rec->flags & MF_OWNERDRAW) << std::string(rec->text.begin(), rec->text.end());
    EXPECT_TRUE(p->m_items[1]->flags & MF_SEPARATOR);
    EXPECT_TRUE(p->m_items[2]->flags & MF_POPUP);
    EXPECT_EQ(p->m_items[2]->id, reinterpret_cast<UINT_PTR>(s->GetSafeHmenu()));
    EXPECT_EQ(p->m_items[0]->text, L"Five hundred");
    EXPECT_EQ(s->m_items[0]->text, L"Five hundred again");
    // Actions carry their ids, and the pop-up's title is its label.
    QAction* last = FindMenuAction(menu, 502);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->data().toInt(), 502);
    EXPECT_EQ(SubMenuAt(p->GetSafeHmenu(), 2)->title(), QStringLiteral("S"));
}

TEST_F(Menus, LookupAndRenamingReachEverySubMenu)
{
    COfficeXPMenu menu;
    ASSERT_TRUE(menu.LoadMenuIndirect(TwoLevels()));
    COfficeXPMenu* p = menu.GetSubMenu(0);
    COfficeXPMenu* s = p->GetSubMenu(2);

    // The sub-menu is searched before the later positions of its parent.
    EXPECT_EQ(menu.FindItemById(500), std::make_pair(p, 0));
    EXPECT_EQ(menu.FindNextItemById(500, {{p, 0}}), std::make_pair(s, 0));
    EXPECT_EQ(menu.FindItemById(999).first, nullptr);

    EXPECT_TRUE(menu.ModifyOwnerDrawItem(L"Renamed", 500));
    EXPECT_EQ(p->m_items[0]->text, L"Renamed");
    EXPECT_EQ(s->m_items[0]->text, L"Renamed");
    EXPECT_EQ(FindMenuAction(menu, 500)->text(), QStringLiteral("Renamed"));
    // An id no item has changes nothing.
    const std::size_t before = menu.m_items.size() + p->m_items.size() + s->m_items.size();
    EXPECT_FALSE(menu.ModifyOwnerDrawItem(L"Ghost", 999));
    EXPECT_EQ(menu.m_items.size() + p->m_items.size() + s->m_items.size(), before);

    // Renaming by text: a missing text changes nothing, the pop-up's own
    // record is found and its title follows; no image is given.
    EXPECT_FALSE(menu.SetItemImage(L"No such item", L"X"));
    EXPECT_TRUE(menu.SetItemImage(L"S", L"Sub\tg"));
    EXPECT_EQ(p->m_items[2]->text, L"Sub\tg");
    EXPECT_EQ(p->m_items[2]->imageIndex, -1);
    EXPECT_EQ(SubMenuAt(p->GetSafeHmenu(), 2)->title(), QStringLiteral("Sub"));

    // Texts by command and by position.
    EXPECT_EQ(Text(menu, 502), L"Last");
    EXPECT_EQ(Text(*p, 3, MF_BYPOSITION), L"Last");
    EXPECT_EQ(Text(*p, 4, MF_BYPOSITION), L"<none>");
    EXPECT_EQ(Text(menu, 999), L"<none>");

    EXPECT_TRUE(menu.DestroyMenu());
    EXPECT_EQ(menu.GetSafeHmenu(), nullptr);
    EXPECT_TRUE(menu.m_items.empty());
}

TEST_F(Menus, AcceleratorsStartAtOneColumn)
{
    TemplateWriter w;
    w.Popup(u"P", true)
        .Item(1, u"A\tCtrl+A")
        .Item(2, u"A much longer label\tX")
        .Item(3, u"No accelerator", true);
    COfficeXPMenu menu;
    ASSERT_TRUE(menu.LoadMenuIndirect(w.bytes));
    COfficeXPMenu* p = menu.GetSubMenu(0);
    const QFontMetrics fm(QApplication::font("QMenu"));
    auto labelWidth = [&](int pos) {
        const std::wstring& t = p->m_items[size_t(pos)]->text;
        return fm.horizontalAdvance(QString::fromStdWString(t.substr(0, t.find(L'\t'))));
    };
    const int a = labelWidth(0), b = labelWidth(1);
    EXPECT_GE(std::min(a, b), fm.horizontalAdvance(QStringLiteral("A much longer label ")));
    EXPECT_LT(std::abs(a - b), fm.horizontalAdvance(QChar(' ')));
    EXPECT_EQ(p->m_items[0]->text.substr(p->m_items[0]->text.find(L'\t')), L"\tCtrl+A");
    EXPECT_EQ(p->m_items[2]->text, L"No accelerator");
}

TEST_F(Menus, MalformedTemplatesAreRefusedWithoutReadingPastThem)
{
    const std::vector<std::uint8_t> good = TwoLevels();
    ASSERT_TRUE(ParseMenuTemplate(good).has_value());
    // Every shorter prefix ends before the outermost level is closed; each
    // sits in a buffer of its exact size, so a read past it is caught.
    for (std::size_t n = 0; n < good.size(); ++n) {
        std::vector<std::uint8_t> cut(good.begin(), good.begin() + long(n));
        EXPECT_FALSE(ParseMenuTemplate(cut).has_value()) << n;
        COfficeXPMenu menu;
        EXPECT_FALSE(menu.LoadMenuIndirect(cut)) << n;
        EXPECT_EQ(menu.GetSafeHmenu(), nullptr);
    }
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    TemplateWriter noEnd;
    noEnd.Item(1, u"One").Item(2, u"Two");
    TemplateWriter deep;
    for (int i = 0; i < kMenuTemplateMaxDepth + 1; ++i)
        deep.Popup(u"D", true);
    deep.Item(1, u"Bottom", true);
    std::vector<std::uint8_t> farHeader{0, 0, 0xFF, 0xFF, 0x80, 0, 1, 0, 0, 0};
    std::vector<std::uint8_t> noTerminator{0, 0, 0, 0, 0x80, 0, 1, 0, 'A', 0};
    const Case cases[] = {
        {"no end mark", noEnd.bytes},
        {"nesting too deep", deep.bytes},
        {"header offset past the end", farHeader},
        {"text without terminator", noTerminator},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(ParseMenuTemplate(c.bytes).has_value()) << c.what;
    // Data after the closing item is not read.
    std::vector<std::uint8_t> trailing = good;
    trailing.push_back(0x42);
    EXPECT_TRUE(ParseMenuTemplate(trailing).has_value());
}

TEST_F(Menus, TheProgramsTemplatesLoad)
{
    for (UINT id : {241u, 192u, 205u, 132u, 32893u, 167u, 249u}) {
        EXPECT_FALSE(FindMenuResource(id).empty()) << id;
        EXPECT_TRUE(ParseMenuTemplate(FindMenuResource(id)).has_value()) << id;
    }
    EXPECT_TRUE(FindMenuResource(1).empty());
    COfficeXPMenu popup;
    EXPECT_FALSE(popup.LoadMenu(1u));
    EXPECT_FALSE(popup.LoadMenu("#abc"));
    ASSERT_TRUE(popup.LoadMenu(241u));
    QMenu* items = popup.GetSubMenu(0)->GetSafeHmenu();
    ASSERT_EQ(items->actions().size(), 16);
    EXPECT_EQ(SubMenuAt(items, 9)->title(), QStringLiteral("Aspect          a"));
    EXPECT_EQ(SubMenuAt(items, 11)->title(), QStringLiteral("Lang   "));
    EXPECT_EQ(SubMenuAt(items, 11)->actions().size(), 5);

    // Plain menus: actions with ids, nothing owner-drawn.
    QWidget owner;
    QMenu* colours = LoadMenuResource(192, &owner);
    ASSERT_NE(colours, nullptr);
    EXPECT_EQ(SubMenuAt(colours, 0)->actions().size(), 8);
    EXPECT_EQ(FindMenuAction(colours, 32870)->text(), QStringLiteral("Orange"));
    EXPECT_EQ(COfficeXPMenu::FromHandle(colours), nullptr);
    EXPECT_EQ(LoadMenuResource(1, &owner), nullptr);
}

// A popup laid out and painted as it would open.
QImage Grab(QMenu* m)
{
    m->ensurePolished();
    m->resize(m->sizeHint());
    return m->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

bool RowHasColour(const QImage& img, const QRect& r, QRgb c)
{
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if ((img.pixel(x, y) & 0xFFFFFF) == (c & 0xFFFFFF))
                return true;
    return false;
}

TEST_F(Menus, GrabbedPopupHasThePartsSizesColoursAndSlices)
{
    COfficeXPMenu popup;
    ASSERT_TRUE(popup.LoadMenu(241u));
    COfficeXPMenu* items = popup.GetSubMenu(0);
    QMenu* m = items->GetSafeHmenu();
    // A side bar whose every row has its own colour shows which slice lands.
    const int H = 200;
    items->m_hSideBar = QImage(22, H, QImage::Format_RGB32);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < 22; ++x)
            items->m_hSideBar.setPixel(x, y, qRgb(y, 255 - y, 77));
    FindMenuAction(m, 32903)->setEnabled(false);
    SetMenuItemCheck(FindMenuAction(m, 32905), true);
    m->setActiveAction(FindMenuAction(m, 32913));

    const QImage img = Grab(m);
    // Sizes by id: items 20 high, separators 10; the widest item (a 225-wide
    // separator) sets the column.
    std::vector<QAction*> separators;
    for (QAction* a : m->actions()) {
        const QRect g = m->actionGeometry(a);
        EXPECT_EQ(g.height(), a->isSeparator() ? 10 : 20) << a->text().toStdString();
        EXPECT_EQ(g.width(), 225);
        if (a->isSeparator())
            separators.push_back(a);
    }
    ASSERT_EQ(separators.size(), 4u);
    // Four separators from a counter of 0: slices from 10, 10, H-100, H-70.
    const int expected[4] = {10, 10, H - 100, H - 70};
    for (int k = 0; k < 4; ++k) {
        const QRect g = m->actionGeometry(separators[size_t(k)]);
        EXPECT_EQ(img.pixel(g.x() + 3, g.y() + 2) & 0xFFFFFF, qRgb(expected[k] + 2, 253 - expected[k], 77) & 0xFFFFFF)
            << k;
    }
    EXPECT_EQ(g_nSeparatorCount, 0);

    // The selected item: plate, its slice (H-60 for the settings item) and
    // text in the selected colour; others in white; the disabled one grey.
    const QRect sel = m->actionGeometry(FindMenuAction(m, 32913));
    EXPECT_EQ(img.pixel(sel.x() + 3, sel.y() + 5) & 0xFFFFFF, qRgb(H - 60 + 5, 255 - (H - 60 + 5), 77) & 0xFFFFFF);
    EXPECT_EQ(img.pixel(sel.right() - 3, sel.center().y()) & 0xFFFFFF, qRgb(44, 44, 44) & 0xFFFFFF);
    EXPECT_TRUE(RowHasColour(img, sel.adjusted(25, 0, 0, 0), qRgb(113, 170, 248)));
    const QRect exit = m->actionGeometry(FindMenuAction(m, 32917));
    EXPECT_TRUE(RowHasColour(img, exit, qRgb(255, 255, 255)));
    EXPECT_FALSE(RowHasColour(img, exit, qRgb(113, 170, 248)));
    EXPECT_EQ(img.pixel(exit.right() - 3, exit.center().y()) & 0xFFFFFF, qRgb(20, 20, 20) & 0xFFFFFF);
    const QRect off = m->actionGeometry(FindMenuAction(m, 32903));
    EXPECT_TRUE(RowHasColour(img, off, qRgb(170, 170, 170)));
    // The checked item's tick, white in its box.
    const QRect on = m->actionGeometry(FindMenuAction(m, 32905));
    EXPECT_EQ(img.pixel(on.x() + 2 + 8, on.y() + 2 + 4 + 2) & 0xFFFFFF, 0xFFFFFFu);
    // The two sub-menu items carry the arrow (white, not selected), the
    // others none.
    const QRect aspect = m->actionGeometry(m->actions()[9]);
    EXPECT_EQ(img.pixel(aspect.right() + 1 - 11, aspect.y() + 8) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_NE(img.pixel(exit.right() + 1 - 11, exit.y() + 8) & 0xFFFFFF, 0xFFFFFFu);

    // The next drawing starts again at 10.
    const QImage again = Grab(m);
    const QRect first = m->actionGeometry(separators[0]);
    EXPECT_EQ(again.pixel(first.x() + 3, first.y() + 2) & 0xFFFFFF, qRgb(12, 243, 77) & 0xFFFFFF);
}

TEST_F(Menus, LanguageItemsAreNinetyWideAndSlicesAboveTheBarAreLeftOut)
{
    COfficeXPMenu popup;
    ASSERT_TRUE(popup.LoadMenu(241u));
    COfficeXPMenu* lang = popup.GetSubMenu(0)->GetSubMenu(11);
    ASSERT_NE(lang, nullptr);
    QMenu* m = lang->GetSafeHmenu();
    Grab(m);
    for (QAction* a : m->actions())
        EXPECT_EQ(m->actionGeometry(a).size(), QSize(90, 20));

    // A side bar too short for the schedule item's slice (H - 190) draws
    // nothing there, and the rest of the item still draws.
    COfficeXPMenu* items = popup.GetSubMenu(0);
    items->m_hSideBar = QImage(22, 100, QImage::Format_RGB32);
    items->m_hSideBar.fill(qRgb(200, 0, 0));
    QMenu* im = items->GetSafeHmenu();
    im->setActiveAction(FindMenuAction(im, 32898));
    const QImage img = Grab(im);
    const QRect g = im->actionGeometry(FindMenuAction(im, 32898));
    EXPECT_FALSE(RowHasColour(img, g, qRgb(200, 0, 0)));
    EXPECT_TRUE(RowHasColour(img, g, qRgb(113, 170, 248)));
}

}  // namespace

namespace {

// A label longer than its item's width widens the item (never cut); a short
// one keeps the width by id.
TEST_F(Menus, ALabelLongerThanItsWidthWidensTheItem)
{
    for (const auto& [text, wider] : {std::pair{u"Exit", false},
                                      std::pair{u"Get every recording from the box at once", true}}) {
        TemplateWriter w;
        w.Popup(u"P", true).Item(32917, text, true);
        COfficeXPMenu menu;
        ASSERT_TRUE(menu.LoadMenuIndirect(w.bytes));
        QMenu* m = menu.GetSubMenu(0)->GetSafeHmenu();
        Grab(m);
        const int width = m->actionGeometry(m->actions()[0]).width();
        if (!wider) {
            EXPECT_EQ(width, 132);
            continue;
        }
        const QFontMetrics fm(CellHeightFont(QStringLiteral("Arial"), 16, true));
        EXPECT_GE(width, 25 + fm.horizontalAdvance(QString::fromStdU16String(text)));
    }
}

}  // namespace
