/*
 * Works out whether each popup menu command is enabled and ticked, and applies the result to a
 * QMenu. UpdatePopupMenu walks the menu's actions, passes each control ID with the caller's
 * context to PopupItemEnabled, and writes both answers back to the action. PopupItemEnabled reads
 * nothing but its arguments, so its rules hold without a menu. The caption tables are static, so
 * the spans handed out stay valid.
 */
#include "core/menus.h"

#include <QAction>
#include <QMenu>

#include <initializer_list>

#include "controls/office_xp_menu.h"
#include "platform/ui/commands.h"

namespace {

const TZ_UI_MenuTextKey kPopupKeys[] = {
    {32898, "TZ_S_MENU_SCHEDULE"},  {32900, "TZ_S_MENU_SNAP"},
    {32936, "IDS_GET_REC_FILE_FROM_BOX"}, {32940, "IDS_PLAY_RECORDED_FILE"},
    {32903, "TZ_S_MENU_OSD"},       {32905, "TZ_S_MENU_TOPMOST"},
    {32907, "TZ_S_MENU_FULLSCREEN"}, {32922, "TZ_S_MENU_ASPECT_FREE"},
    {32923, "TZ_S_MENU_ASPECT_43"}, {32925, "TZ_S_MENU_ASPECT_WS"},
    {32913, "TZ_S_MENU_SETTING"},   {32915, "TZ_S_MENU_UPDATE"},
    {32917, "TZ_S_MENU_EXIT"},
};

// The resource's captions and those the texts give in each language.
const wchar_t* const kAspectCaptions[] = {L"Aspect          a", L"显示比例\t\t     a", L"顯示比例\t\t     a",
                                          L"アスペクト比\ta", L"Aspect ratio\ta", L"화면 비율\ta"};
const wchar_t* const kLanguageCaptions[] = {L"Lang   ", L"语言\tg", L"語言\tg", L"言語\tg", L"Language\tg", L"언어\tg"};

bool In(int v, std::initializer_list<int> set) {
  for (int s : set)
    if (s == v) return true;
  return false;
}

}  // namespace

std::span<const TZ_UI_MenuTextKey> PopupMenuTextKeys() { return kPopupKeys; }
std::span<const wchar_t* const> AspectSubMenuCaptions() { return kAspectCaptions; }
std::span<const wchar_t* const> LanguageSubMenuCaptions() { return kLanguageCaptions; }

bool PopupItemEnabled(UINT id, const TZ_UI_MenuContext& c, bool* checked) {
  bool check = false;
  bool on = true;
  const int s = c.state;
  // A non-zero user type or a relay ID turns off 32898, 32936 and 32940 in every state.
  const bool boxAllowed = c.userType == 0 && !c.relayID;
  switch (id) {
    case 32898:
      on = boxAllowed && In(s, {2, 5, 8, 23});
      break;
    case 32900:
      on = In(s, {2, 3, 5, 6, 8, 9, 11, 17, 22, 23, 24});
      break;
    case 32936:
      on = boxAllowed && !In(s, {0, 1, 3, 6, 9, 11, 12, 14, 15, 16, 22});
      break;
    case 32940:
      on = boxAllowed && !c.boxFileMode &&
           !In(s, {0, 1, 3, 6, 9, 11, 12, 14, 15, 16, 17, 18, 22});
      break;
    case 32903:
      on = s == 2 && c.boxKind != 3;
      check = c.osdEnable != 0;
      break;
    case 32905:
      check = c.topMost != 0;
      break;
    case 32907:
      on = s != 1;
      check = c.fullScreen != 0;
      break;
    case 32922:
      // The tick depends on the aspect alone, so a disabled item can still be ticked. The three
      // state lists differ at the edges: state 17 allows 32922 alone, state 22 allows 32925 alone.
      on = In(s, {2, 3, 5, 6, 8, 9, 11, 16, 17, 23, 24});
      check = c.aspect == 0;
      break;
    case 32923:
      on = In(s, {2, 3, 5, 6, 8, 9, 11, 16, 23, 24});
      check = c.aspect == 1;
      break;
    case 32925:
      on = In(s, {2, 3, 5, 6, 8, 9, 11, 16, 22, 23, 24});
      check = c.aspect == 2;
      break;
    case 32913: {
      // A relay ID counts as user type 0 here.
      const int userType = c.relayID ? 0 : c.userType;
      on = userType != 1 && !In(s, {3, 6, 9, 16, 22}) && c.buffOn != 1;
      break;
    }
    // An ID without a rule comes out enabled and unticked.
    default:
      break;
  }
  if (checked) *checked = check;
  return on;
}

void UpdatePopupMenu(QMenu* menu, const TZ_UI_MenuContext& ctx) {
  if (!menu) return;
  // findChildren searches the whole object tree, so actions owned by submenus parented to this
  // menu are updated too.
  for (QAction* a : menu->findChildren<QAction*>()) {
    const int id = ControlId(a);
    // Without this skip, the default case would enable and untick 34001 to 34005.
    if (id <= 0 || (id >= 34001 && id <= 34005)) continue;
    bool checked = false;
    a->setEnabled(PopupItemEnabled(static_cast<UINT>(id), ctx, &checked));
    SetMenuItemCheck(a, checked);
  }
}
