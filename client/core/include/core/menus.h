// The main window's menus as data: each item with its command id and the
// text key it is re-texted from, built into Qt menus whose actions carry
// their ids (objectName "ctl_<id>", data() the id).
#pragma once

#include <cstddef>
#include <span>

#include "platform/base/wintypes.h"

class QMenu;
class QWidget;

struct TZ_UI_MenuItemDef {
  enum Kind { Item, Check, Separator, SubBegin, SubEnd };
  Kind kind;
  UINT id;              // 0 for separators and sub-menu markers
  const char* key;      // text key, nullptr for a fixed text
  const char* literal;  // fixed text (language and colour names), else nullptr
};

// Popup menu 241, record menu 132, colour menu 192, file menu 205.
std::span<const TZ_UI_MenuItemDef> PopupMenuItems();
std::span<const TZ_UI_MenuItemDef> RecordMenuItems();
std::span<const TZ_UI_MenuItemDef> ColourMenuItems();
std::span<const TZ_UI_MenuItemDef> FileMenuItems();

// Position of the language sub-menu in the popup.
constexpr int kLangSubMenuPos = 11;
// Language items: 34001 + n.
constexpr UINT ID_LANG_FIRST = 34001;
constexpr UINT ID_LANG_CMD_BASE = 33968;

// Builds a menu from its table; texts as the table gives them (keys are
// looked up by ApplyMenuTexts).
QMenu* BuildMenu(std::span<const TZ_UI_MenuItemDef> items, QWidget* parent);
// Re-texts every item (and sub-menu title) that has a text key.
void ApplyMenuTexts(QMenu* menu, std::span<const TZ_UI_MenuItemDef> items);
// The sub-menu at a position of the top level, counting separators; nullptr
// when that position holds no sub-menu.
QMenu* SubMenuAt(QMenu* menu, int pos);

// What the popup's update rules read.
struct TZ_UI_MenuContext {
  int state = 0;
  int userType = 0;
  int relayID = 0;
  int boxKind = 0;
  int osdEnable = 0;
  int topMost = 0;
  int fullScreen = 0;
  int aspect = 0;
  int boxFileMode = 0;
  int buffOn = 0;
};
// Enabled state of a popup item; *checked gets its check mark (false for
// items without one). Items without a rule are enabled.
bool PopupItemEnabled(UINT id, const TZ_UI_MenuContext& ctx, bool* checked);
// Applies the rules to every action of the popup and its sub-menus (the
// language items are left as they are).
void UpdatePopupMenu(QMenu* menu, const TZ_UI_MenuContext& ctx);
