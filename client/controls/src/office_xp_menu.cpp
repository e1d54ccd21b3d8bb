// The menu model: building from a template, records, sub-menus, lookup and
// renaming. Measuring and drawing are in office_xp_menu_draw.cpp.
#include "controls/office_xp_menu.h"

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QMenu>

#include <algorithm>
#include <cstdlib>

#include "controls/skin_loader.h"
#include "xp_menu_widget.h"

int g_nMenuStyle = 1;
// Counts separators as they are drawn, across the menus; DrawDark picks the side-bar slice by it
// and restarts it at four.
int g_nSeparatorCount = 0;

namespace {

QString Q(const std::wstring& s) { return QString::fromStdWString(s); }
QString Q(const std::u16string& s) { return QString::fromUtf16(s.data(), qsizetype(s.size())); }

// The text an action shows: the label before the first tab (the accelerator
// part is the record's to draw).
QString ActionLabel(const std::wstring& text)
{
    const std::size_t tab = text.find(L'\t');
    return Q(tab == std::wstring::npos ? text : text.substr(0, tab));
}

// FindMenuAction looks actions up by this object name, so the two formats must stay the same.
void NameAction(QAction* a, UINT id)
{
    a->setObjectName(QStringLiteral("ctl_%1").arg(id));
    a->setData(int(id));
}

}  // namespace

COfficeXPMenu::COfficeXPMenu()
{
    m_hSideBar = LoadSkinImageFile(".//Skins//sidebar.bmp");
    m_hSeparatorBmp = LoadSkinImageFile(".//Skins//saparator.bmp");
}

COfficeXPMenu::~COfficeXPMenu()
{
    DestroyMenu();
}

COfficeXPMenu* COfficeXPMenu::FromHandle(const QMenu* menu)
{
    auto* w = dynamic_cast<const XPMenuWidget*>(menu);
    return w ? w->Owner() : nullptr;
}

void COfficeXPMenu::Attach(QMenu* menu)
{
    m_hMenu = menu;
}

BOOL COfficeXPMenu::LoadMenu(UINT nIDResource)
{
    const std::string name = "#" + std::to_string(nIDResource);
    return LoadMenu(name.c_str());
}

// Takes the id as "#123" or "123", from 1 to 65535. A name that fails here or finds no resource
// leaves the present menu standing, as DestroyMenu comes later, in LoadMenuIndirect.
BOOL COfficeXPMenu::LoadMenu(const char* lpszResourceName)
{
    if (!lpszResourceName)
        return FALSE;
    const char* digits = lpszResourceName[0] == '#' ? lpszResourceName + 1 : lpszResourceName;
    char* end = nullptr;
    const unsigned long id = std::strtoul(digits, &end, 10);
    if (end == digits || *end != '\0' || id == 0 || id > 0xFFFF)
        return FALSE;
    const auto data = FindMenuResource(UINT(id));
    if (data.empty())
        return FALSE;
    return LoadMenuIndirect(data);
}

// Replaces the present menu by one built from the template; if parsing fails, the old menu is
// already gone. The stack holds the open levels with the innermost last: Popup, Item, EndLevel,
// EndLevel takes its depth from 1 to 2, 2, 1 and 0, and events after that are ignored.
BOOL COfficeXPMenu::LoadMenuIndirect(std::span<const std::uint8_t> data)
{
    DestroyMenu();
    const auto events = ParseMenuTemplate(data);
    if (!events)
        return FALSE;
    Attach(new XPMenuWidget(this, nullptr));
    std::vector<COfficeXPMenu*> stack{this};
    for (const MenuTemplateEvent& e : *events) {
        if (stack.empty())
            break;
        COfficeXPMenu* top = stack.back();
        switch (e.kind) {
        case MenuTemplateEvent::Popup: {
            auto* sub = new COfficeXPMenu();
            sub->Attach(new XPMenuWidget(sub, top->m_hMenu));
            // The sub-menu is entered in its parent before its own items arrive, which keeps the
            // template's order. The record's id field carries its QMenu pointer.
            top->AppendOwnerDrawItem(e.flags, Q(e.text).toStdWString(), top->m_hMenu,
                                     reinterpret_cast<UINT_PTR>(sub->m_hMenu.data()));
            stack.push_back(sub);
            break;
        }
        case MenuTemplateEvent::Item:
            top->AppendOwnerDrawItem(e.flags, Q(e.text).toStdWString(), top->m_hMenu, e.id);
            break;
        case MenuTemplateEvent::EndLevel:
            // The padding needs the widest label, known once the level is complete.
            top->AlignAccelerators();
            stack.pop_back();
            break;
        }
    }
    // The outermost items go back to plain items: only the items of the
    // sub-menus are drawn by the menu.
    for (std::size_t pos = 0; pos < m_items.size(); ++pos) {
        COfficeXPMenuData* rec = m_items[pos];
        // Without MF_OWNERDRAW the style's Record refuses these items and the base style draws
        // them. MF_POPUP is kept so that a sub-menu's pointer is not compared as an item id;
        // SyncAction then shows the labels as AlignAccelerators padded them.
        rec->flags = MF_BYPOSITION | (rec->flags & MF_POPUP);
        SyncAction(int(pos));
    }
    return TRUE;
}

// Adds one action and one record per call. Position n in the menu's action list must match
// m_items[n], as ActionAt, the searches and the drawing pair them by position; an action added or
// removed elsewhere would shift the pairs. An id of 0 makes a separator whatever the flags say.
void COfficeXPMenu::AppendOwnerDrawItem(UINT nFlags, const std::wstring& text, QMenu* menu, UINT_PTR idOrSub)
{
    if (!menu)
        menu = m_hMenu;
    if (!menu)
        return;
    UINT flags = nFlags;
    if (idOrSub == 0)
        flags = MF_SEPARATOR | MF_OWNERDRAW | (nFlags & MF_BYPOSITION);
    else
        flags |= MF_OWNERDRAW;
    QAction* action = nullptr;
    if ((flags & MF_POPUP) && idOrSub) {
        // With MF_POPUP the id is a QMenu pointer. Listing it in m_subMenus leaves its owner
        // object to DestroyMenu for deletion.
        auto* sub = reinterpret_cast<QMenu*>(idOrSub);
        m_subMenus.push_back(sub);
        action = menu->addMenu(sub);
    } else if (flags & MF_SEPARATOR) {
        action = menu->addSeparator();
    } else {
        action = menu->addAction(QString());
        NameAction(action, UINT(idOrSub));
        if (flags & (MF_GRAYED | MF_DISABLED))
            action->setEnabled(false);
        if (flags & MF_CHECKED)
            SetMenuItemCheck(action, true);
    }
    auto* rec = new COfficeXPMenuData();
    rec->text = text;
    rec->flags = flags;
    rec->id = idOrSub;
    m_items.push_back(rec);
    if (action)
        action->setText(ActionLabel(text));
}

QAction* COfficeXPMenu::ActionAt(int pos) const
{
    if (!m_hMenu)
        return nullptr;
    const QList<QAction*> actions = m_hMenu->actions();
    return pos >= 0 && pos < actions.size() ? actions[pos] : nullptr;
}

// The owner drawing reads the record, not the action, so a changed text also needs the repaint. A
// negative position is stopped by ActionAt.
void COfficeXPMenu::SyncAction(int pos)
{
    QAction* a = ActionAt(pos);
    if (!a || pos >= int(m_items.size()))
        return;
    a->setText(ActionLabel(m_items[size_t(pos)]->text));
    if (m_hMenu)
        m_hMenu->update();
}

int COfficeXPMenu::GetMenuItemCount() const
{
    return int(m_items.size());
}

COfficeXPMenu* COfficeXPMenu::GetSubMenu(int pos) const
{
    QAction* a = ActionAt(pos);
    return a && a->menu() ? FromHandle(a->menu()) : nullptr;
}

// Searches depth first and returns the menu that holds the item with its position there, skipping
// the pairs in found. For an id on two items, an empty list gives the first, a list with the first
// gives the second, and a list with both gives {nullptr, -1}.
std::pair<COfficeXPMenu*, int> COfficeXPMenu::FindNextItemById(
    UINT id, const std::vector<std::pair<COfficeXPMenu*, int>>& found)
{
    for (int pos = 0; pos < int(m_items.size()); ++pos) {
        if (COfficeXPMenu* sub = GetSubMenu(pos)) {
            auto hit = sub->FindNextItemById(id, found);
            if (hit.first)
                return hit;
            continue;
        }
        const COfficeXPMenuData* rec = m_items[size_t(pos)];
        // A popup record's id is a pointer value and must not count as a match.
        if (!(rec->flags & MF_POPUP) && rec->id == id) {
            const std::pair<COfficeXPMenu*, int> here{this, pos};
            if (std::find(found.begin(), found.end(), here) == found.end())
                return here;
        }
    }
    return {nullptr, -1};
}

std::pair<COfficeXPMenu*, int> COfficeXPMenu::FindItemById(UINT id)
{
    return FindNextItemById(id, {});
}

// Compares the whole text, tab and accelerator included. A sub-menu's items are tried before the
// entry that opens it.
COfficeXPMenuData* COfficeXPMenu::FindItemByText(const std::wstring& text)
{
    for (int pos = 0; pos < int(m_items.size()); ++pos) {
        if (COfficeXPMenu* sub = GetSubMenu(pos))
            if (COfficeXPMenuData* hit = sub->FindItemByText(text))
                return hit;
        if (m_items[size_t(pos)]->text == text)
            return m_items[size_t(pos)];
    }
    return nullptr;
}

BOOL COfficeXPMenu::ModifyOwnerDrawItem(const wchar_t* text, UINT id)
{
    std::vector<std::pair<COfficeXPMenu*, int>> found;
    for (;;) {
        const auto hit = FindNextItemById(id, found);
        if (!hit.first)
            break;
        // The id stays on the item, so without this entry the same hit would come back and the
        // loop would not end.
        found.push_back(hit);
        COfficeXPMenuData* rec = hit.first->m_items[size_t(hit.second)];
        if (text)
            rec->text = text;
        rec->imageIndex = -1;
        rec->imageMarker = -1;
        rec->flags = (rec->flags & ~MF_BYPOSITION) | MF_OWNERDRAW;
        rec->id = id;
        hit.first->SyncAction(hit.second);
    }
    // An id no item has changes nothing (no record is left without an item).
    return found.empty() ? FALSE : TRUE;
}

BOOL COfficeXPMenu::SetItemImage(const wchar_t* text, const wchar_t* newText)
{
    if (!text)
        return FALSE;
    COfficeXPMenuData* rec = FindItemByText(text);
    if (!rec)
        return FALSE;
    if (newText)
        rec->text = newText;
    // The program has no image for items: the list is dropped again.
    rec->imageList = QImage();
    rec->imageIndex = -1;
    rec->imageMarker = -1;
    // Find the item the record belongs to and show the new text.
    std::vector<COfficeXPMenu*> todo{this};
    // The search gave the record without its menu, so the tree is walked and compared by record
    // pointer.
    while (!todo.empty()) {
        COfficeXPMenu* m = todo.back();
        todo.pop_back();
        for (int pos = 0; pos < int(m->m_items.size()); ++pos) {
            if (m->m_items[size_t(pos)] == rec)
                m->SyncAction(pos);
            if (COfficeXPMenu* sub = m->GetSubMenu(pos))
                todo.push_back(sub);
        }
    }
    return TRUE;
}

// An id is searched through the sub-menus and then read by position in the menu that holds it; a
// position counts in this menu alone. When 0 is returned, out is left untouched.
int COfficeXPMenu::GetMenuString(UINT idOrPos, std::wstring& out, UINT flags)
{
    if (!(flags & MF_BYPOSITION)) {
        const auto hit = FindItemById(idOrPos);
        if (!hit.first)
            return 0;
        return hit.first->GetMenuString(UINT(hit.second), out, MF_BYPOSITION);
    }
    if (idOrPos >= m_items.size())
        return 0;
    out = m_items[idOrPos]->text;
    return 1;
}

// Pads the labels that have an accelerator until they reach the widest label plus one space. If a
// space is 4 pixels and the widest label 60, the goal is 64 and a 40-pixel label gets six spaces.
void COfficeXPMenu::AlignAccelerators()
{
    const QFontMetrics fm(QApplication::font("QMenu"));
    int widest = 0;
    for (const COfficeXPMenuData* rec : m_items) {
        const std::size_t tab = rec->text.find(L'\t');
        const std::wstring label = tab == std::wstring::npos ? rec->text : rec->text.substr(0, tab);
        widest = std::max(widest, fm.horizontalAdvance(Q(label + L" ")));
    }
    for (COfficeXPMenuData* rec : m_items) {
        const std::size_t tab = rec->text.find(L'\t');
        if (tab == std::wstring::npos)
            continue;
        std::wstring label = rec->text.substr(0, tab);
        // The length limit ends the loop if the font gives a space no width.
        while (fm.horizontalAdvance(Q(label)) < widest && label.size() < 4096)
            label += L' ';
        rec->text = label + rec->text.substr(tab);
    }
}

BOOL COfficeXPMenu::DestroyMenu()
{
    // Deleting a sub-menu's owner runs its destructor, which clears the levels below in the same
    // way. This must come before the deletion of this menu's widget: the sub-menus' widgets are
    // its Qt children and would go with it, with their owners no longer reachable.
    for (QMenu* h : m_subMenus)
        delete FromHandle(h);
    m_subMenus.clear();
    for (COfficeXPMenuData* rec : m_items)
        delete rec;
    m_items.clear();
    if (!m_hMenu)
        return FALSE;
    if (auto* w = dynamic_cast<XPMenuWidget*>(m_hMenu.data()))
        w->Detach();
    delete m_hMenu.data();
    m_hMenu = nullptr;
    return TRUE;
}

// ---- plain menus -------------------------------------------------------------------------

QMenu* LoadMenuResource(UINT id, QWidget* parent)
{
    // Builds ordinary QMenus without records, using the same level stack as LoadMenuIndirect. The
    // result belongs to parent, or to the caller if parent is null; a template that does not parse
    // gives null.
    const auto events = ParseMenuTemplate(FindMenuResource(id));
    if (!events)
        return nullptr;
    auto* top = new QMenu(parent);
    std::vector<QMenu*> stack{top};
    for (const MenuTemplateEvent& e : *events) {
        if (stack.empty())
            break;
        QMenu* cur = stack.back();
        switch (e.kind) {
        case MenuTemplateEvent::Popup: {
            auto* sub = new QMenu(Q(e.text), cur);
            cur->addMenu(sub);
            stack.push_back(sub);
            break;
        }
        case MenuTemplateEvent::Item:
            if (e.id == 0) {
                cur->addSeparator();
            } else {
                QAction* a = cur->addAction(Q(e.text));
                NameAction(a, e.id);
                a->setEnabled(!(e.flags & (MF_GRAYED | MF_DISABLED)));
                SetMenuItemCheck(a, (e.flags & MF_CHECKED) != 0);
            }
            break;
        case MenuTemplateEvent::EndLevel:
            stack.pop_back();
            break;
        }
    }
    return top;
}

QMenu* SubMenuAt(QMenu* menu, int pos)
{
    if (!menu)
        return nullptr;
    const QList<QAction*> actions = menu->actions();
    if (pos < 0 || pos >= actions.size())
        return nullptr;
    return actions[pos]->menu();
}

// findChild searches downwards through child objects, so items of sub-menus are found too.
QAction* FindMenuAction(QMenu* menu, UINT id)
{
    return menu ? menu->findChild<QAction*>(QStringLiteral("ctl_%1").arg(id)) : nullptr;
}

void SetMenuItemCheck(QAction* action, bool checked)
{
    if (!action)
        return;
    // Qt ignores setChecked(true) on an action that is not checkable, so this comes first.
    action->setCheckable(checked);
    action->setChecked(checked);
}
