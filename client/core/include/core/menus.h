// What the main window's menus need beyond their templates (menus 241, 192,
// 205 and 132, built by the controls): the text keys of the popup's items and
// the rules that enable and check them as the menu opens.
#pragma once

#include <cstddef>
#include <span>

#include "platform/base/wintypes.h"

class QMenu;

// Text keys of the popup's items, by command id (ApplyMenuTexts renames the
// items from them).
struct TZ_UI_MenuTextKey {
  UINT id;
  const char* key;
};
std::span<const TZ_UI_MenuTextKey> PopupMenuTextKeys();
// The captions the two sub-menus of the popup can have: the menu's own and
// those the languages give. A sub-menu is found by its current caption.
std::span<const wchar_t* const> AspectSubMenuCaptions();
std::span<const wchar_t* const> LanguageSubMenuCaptions();

// Position of the language sub-menu in the popup.
constexpr int kLangSubMenuPos = 11;
// Language items: 34001 + n.
constexpr UINT ID_LANG_FIRST = 34001;
constexpr UINT ID_LANG_CMD_BASE = 33968;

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
