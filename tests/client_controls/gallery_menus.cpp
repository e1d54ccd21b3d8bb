// Gallery: the main window's popup in the dark look, with the program's
// English texts, an item under the mouse, a checked, a disabled item and an
// open sub-menu; the plain menus beside it.
#include <QAction>
#include <QMenu>
#include <QPainter>

#include "controls/office_xp_menu.h"
#include "core/menus.h"
#include "gallery.h"
#include "platform/base/ini.h"
#include "platform/base/text.h"

namespace {

// A key that is not in the file gives the empty default, so its menu item would show up without a
// text.
std::wstring English(const char* key)
{
    wchar_t out[255] = {};
    GetPrivateProfileString(Utf8ToWide(key).c_str(), L"English", L"", out, 255, L".\\Setup\\Language.ini");
    return out;
}

// The menu is not popped up, so nothing else gives it a size. Polishing comes first because the
// style has a part in the size hint.
QImage GrabMenu(QMenu* m)
{
    m->ensurePolished();
    m->resize(m->sizeHint());
    return m->grab().toImage();
}

}  // namespace

void AddGalleryMenus(Gallery& g)
{
    g.Row(QStringLiteral("Popup menu (COfficeXPMenu, menu 241)"));
    // Static, so the menu lives on after the call; a second call would load the template into the
    // same object again.
    static COfficeXPMenu popup;
    popup.LoadMenu(241u);
    for (const TZ_UI_MenuTextKey& k : PopupMenuTextKeys())
        popup.ModifyOwnerDrawItem(English(k.key).c_str(), k.id);
    popup.SetItemImage(AspectSubMenuCaptions()[0], English("TZ_S_MENU_ASPECT").c_str());
    popup.SetItemImage(LanguageSubMenuCaptions()[0], English("TZ_S_MENU_LANG").c_str());
    // The rows of the popup sit in the first sub-menu of the loaded menu. The ids below must exist
    // there, as the actions found are used without a check.
    QMenu* items = popup.GetSubMenu(0)->GetSafeHmenu();
    FindMenuAction(items, 32936)->setEnabled(false);
    FindMenuAction(items, 32940)->setEnabled(false);
    SetMenuItemCheck(FindMenuAction(items, 32905), true);
    SetMenuItemCheck(FindMenuAction(items, 32922), true);
    SetMenuItemCheck(FindMenuAction(items, 34001), true);

    // The active action stands in for the mouse, so hover can be shown without a cursor.
    items->setActiveAction(FindMenuAction(items, 32900));
    g.Add("normal, checked, disabled; hover on Snapshot", GrabMenu(items));
    items->setActiveAction(SubMenuAt(items, 9)->menuAction());
    g.Add("hover on a sub-menu item", GrabMenu(items));
    // Sub-menus are fetched by position, 9 and 11, so adding or removing an item above them shifts
    // these numbers.
    QMenu* aspect = SubMenuAt(items, 9);
    aspect->setActiveAction(FindMenuAction(aspect, 32923));
    g.Add("aspect sub-menu", GrabMenu(aspect));
    QMenu* lang = SubMenuAt(items, 11);
    lang->setActiveAction(FindMenuAction(lang, 34002));
    g.Add("language sub-menu", GrabMenu(lang));
}
