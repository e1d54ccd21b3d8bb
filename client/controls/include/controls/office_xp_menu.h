// Popup menus drawn in the skin's dark look. A COfficeXPMenu builds itself
// from a menu template (menu_template.h): every item below the outermost
// level becomes an owner-drawn item carrying a COfficeXPMenuData record, and
// each sub-menu gets a COfficeXPMenu of its own. The items are QActions of a
// QMenu (the menu's "handle"); a proxy style hands their measuring and
// drawing to MeasureItem and DrawItem with the records, as owner-draw
// messages would.
//
// Actions carry their command id (objectName "ctl_<id>", data() the id);
// enabling and checking is done on the actions (SetMenuItemCheck).
#pragma once

#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QRect>

#include <string>
#include <utility>
#include <vector>

#include "controls/cell_font.h"
#include "controls/control_messages.h"
#include "controls/menu_template.h"
#include "platform/ui/timers.h"

class QAction;
class QWidget;

// Owner-draw item states.
constexpr UINT ODS_SELECTED = 0x0001;
constexpr UINT ODS_GRAYED = 0x0002;
constexpr UINT ODS_DISABLED = 0x0004;
constexpr UINT ODS_CHECKED = 0x0008;
constexpr UINT ODS_FOCUS = 0x0010;

// What an owner-drawn menu item is measured and drawn with.
struct COfficeXPMenuData;
struct TZ_MEASUREITEMSTRUCT {
    UINT itemID = 0;
    UINT itemWidth = 0;
    UINT itemHeight = 0;
    COfficeXPMenuData* itemData = nullptr;
};
struct TZ_DRAWITEMSTRUCT {
    UINT itemID = 0;
    UINT itemState = 0;
    QPainter* hDC = nullptr;
    QRect rcItem;  // inclusive-exclusive, as a RECT: right = x + width
    COfficeXPMenuData* itemData = nullptr;
    bool paletteDevice = false;  // a 256-colour display
};

// One owner-drawn item's record.
struct COfficeXPMenuData {
    std::wstring text;  // may hold a tab before an accelerator text
    int imageIndex = -1;
    int imageMarker = -1;
    UINT flags = 0;  // MF_OWNERDRAW, MF_POPUP, MF_SEPARATOR, MF_BYPOSITION ...
    UINT_PTR id = 0;  // command id, or the sub-menu's handle for a pop-up
    int reserved1 = 0;
    QImage imageList;  // the item's own images (none in this program)
    int reserved2 = 0;
};

// 1 selects the dark look, anything else the system-colour look.
extern int g_nMenuStyle;
// Separators drawn in the dark look, over all menus; picks their side-bar slice.
extern int g_nSeparatorCount;

class COfficeXPMenu {
public:
    // Loads ".//Skins//sidebar.bmp" and ".//Skins//saparator.bmp"; missing
    // files leave the pictures out of the drawing.
    COfficeXPMenu();
    virtual ~COfficeXPMenu();
    COfficeXPMenu(const COfficeXPMenu&) = delete;
    COfficeXPMenu& operator=(const COfficeXPMenu&) = delete;

    virtual void DrawItem(TZ_DRAWITEMSTRUCT* dis);
    virtual void MeasureItem(TZ_MEASUREITEMSTRUCT* mis);
    // Builds the menu from the program's template; 0 when there is none or it
    // is malformed (the menu is then left empty).
    virtual BOOL LoadMenu(UINT nIDResource);
    // "#241" or "241".
    virtual BOOL LoadMenu(const char* lpszResourceName);
    virtual BOOL DestroyMenu();

    // Builds from template bytes (LoadMenu finds them); 0 on a malformed one.
    BOOL LoadMenuIndirect(std::span<const std::uint8_t> data);

    // Appends an owner-drawn item to menu (this menu's own handle when null);
    // idOrSub is the command id, 0 for a separator, or a sub-menu's handle
    // with MF_POPUP.
    void AppendOwnerDrawItem(UINT nFlags, const std::wstring& text, QMenu* menu, UINT_PTR idOrSub);
    // Renames every item with this id in this menu and its sub-menus (null
    // text keeps the texts); the platform's modify result.
    BOOL ModifyOwnerDrawItem(const wchar_t* text, UINT id);
    // Finds the record whose text equals text exactly and renames it (null
    // newText keeps it); 1 when found.
    BOOL SetItemImage(const wchar_t* text, const wchar_t* newText);
    // By command id (default) or by position (MF_BYPOSITION); 1 when copied.
    int GetMenuString(UINT idOrPos, std::wstring& out, UINT flags);

    // (menu, position) of the first item with this command id, sub-menus
    // searched first; (nullptr, -1) when none.
    std::pair<COfficeXPMenu*, int> FindItemById(UINT id);
    // The same, skipping the pairs already in found.
    std::pair<COfficeXPMenu*, int> FindNextItemById(UINT id,
                                                    const std::vector<std::pair<COfficeXPMenu*, int>>& found);
    COfficeXPMenuData* FindItemByText(const std::wstring& text);
    void AlignAccelerators();

    // The menu's handle (null before LoadMenu).
    QMenu* GetSafeHmenu() const { return m_hMenu.data(); }
    operator QMenu*() const { return m_hMenu.data(); }
    // The sub-menu at a position of this menu, or nullptr.
    COfficeXPMenu* GetSubMenu(int pos) const;
    int GetMenuItemCount() const;
    // The object attached to a handle, or nullptr.
    static COfficeXPMenu* FromHandle(const QMenu* menu);

    QImage m_hSideBar;
    QImage m_hSeparatorBmp;
    std::vector<COfficeXPMenuData*> m_items;
    std::vector<QMenu*> m_subMenus;
    int m_iconX = 22;
    int m_iconY = 15;
    COLORREF m_crImageBack = 0xC0C0C0;
    int m_bUseImageBack = 0;

private:
    void Attach(QMenu* menu);
    QAction* ActionAt(int pos) const;
    void SyncAction(int pos);
    void DrawDark(TZ_DRAWITEMSTRUCT* dis);
    void DrawSystem(TZ_DRAWITEMSTRUCT* dis);

    QPointer<QMenu> m_hMenu;
};

// A plain menu from the program's template (outermost items and pop-ups as
// QActions and QMenus, nothing owner-drawn), owned by parent; nullptr when
// there is no such template or it is malformed.
QMenu* LoadMenuResource(UINT id, QWidget* parent);

// The sub-menu at a position of a menu, counting separators; nullptr when
// that position holds none.
QMenu* SubMenuAt(QMenu* menu, int pos);
// The action with this command id anywhere below menu, or nullptr.
QAction* FindMenuAction(QMenu* menu, UINT id);
// Checks or unchecks an item as the platform does: an unchecked item shows
// no mark at all.
void SetMenuItemCheck(QAction* action, bool checked);
