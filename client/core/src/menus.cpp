#include "core/menus.h"

#include <QAction>
#include <QMenu>

#include <initializer_list>
#include <vector>

#include "core/lang_text.h"
#include "platform/ui/commands.h"

namespace {

using D = TZ_UI_MenuItemDef;

const D kPopup[] = {
    {D::Item, 32898, "TZ_S_MENU_SCHEDULE", nullptr},
    {D::Item, 32900, "TZ_S_MENU_SNAP", nullptr},
    {D::Item, 32936, "IDS_GET_REC_FILE_FROM_BOX", nullptr},
    {D::Item, 32940, "IDS_PLAY_RECORDED_FILE", nullptr},
    {D::Separator, 0, nullptr, nullptr},
    {D::Check, 32903, "TZ_S_MENU_OSD", nullptr},
    {D::Check, 32905, "TZ_S_MENU_TOPMOST", nullptr},
    {D::Check, 32907, "TZ_S_MENU_FULLSCREEN", nullptr},
    {D::Separator, 0, nullptr, nullptr},
    {D::SubBegin, 0, "TZ_S_MENU_ASPECT", "Aspect          a"},
    {D::Check, 32922, "TZ_S_MENU_ASPECT_FREE", nullptr},
    {D::Check, 32923, "TZ_S_MENU_ASPECT_43", nullptr},
    {D::Check, 32925, "TZ_S_MENU_ASPECT_WS", nullptr},
    {D::SubEnd, 0, nullptr, nullptr},
    {D::Separator, 0, nullptr, nullptr},
    {D::SubBegin, 0, "TZ_S_MENU_LANG", "Lang   "},
    {D::Check, 34001, nullptr, "English"},
    {D::Check, 34002, nullptr, "简体中文"},
    {D::Check, 34003, nullptr, "繁體中文"},
    {D::Check, 34004, nullptr, "日本语"},
    {D::SubEnd, 0, nullptr, nullptr},
    {D::Separator, 0, nullptr, nullptr},
    {D::Item, 32913, "TZ_S_MENU_SETTING", nullptr},
    {D::Item, 32915, "TZ_S_MENU_UPDATE", nullptr},
    {D::Separator, 0, nullptr, nullptr},
    {D::Item, 32917, "TZ_S_MENU_EXIT", nullptr},
};

const D kRecord[] = {
    {D::Item, 32779, "ID_RECORD_INSTANT", nullptr},
    {D::Item, 32780, "ID_RECORD_TIMING", nullptr},
};

const D kColours[] = {
    {D::Check, 32868, nullptr, "Gray"},  {D::Check, 32869, nullptr, "Green"},
    {D::Check, 32870, nullptr, "Orange"}, {D::Check, 32871, nullptr, "Pink"},
    {D::Check, 32872, nullptr, "Purple"}, {D::Check, 32873, nullptr, "Blue1"},
    {D::Check, 32874, nullptr, "Blue2"},  {D::Check, 32875, nullptr, "Blue3"},
};

const D kFile[] = {
    {D::Item, 32883, "TZ_S_MENU_OPENBOXFILE", "Open file from box"},
    {D::Item, 32884, "TZ_S_MENU_OPENLOCALFILE", "Open local file"},
};

bool In(int v, std::initializer_list<int> set) {
  for (int s : set)
    if (s == v) return true;
  return false;
}

QString Initial(const D& d) {
  if (d.literal) return QString::fromUtf8(d.literal);
  return QString::fromUtf8(d.key ? d.key : "");
}

}  // namespace

std::span<const TZ_UI_MenuItemDef> PopupMenuItems() { return kPopup; }
std::span<const TZ_UI_MenuItemDef> RecordMenuItems() { return kRecord; }
std::span<const TZ_UI_MenuItemDef> ColourMenuItems() { return kColours; }
std::span<const TZ_UI_MenuItemDef> FileMenuItems() { return kFile; }

QMenu* BuildMenu(std::span<const TZ_UI_MenuItemDef> items, QWidget* parent) {
  auto* top = new QMenu(parent);
  std::vector<QMenu*> stack{top};
  for (const D& d : items) {
    QMenu* cur = stack.back();
    switch (d.kind) {
      case D::Separator:
        cur->addSeparator();
        break;
      case D::SubBegin: {
        QMenu* sub = cur->addMenu(Initial(d));
        sub->setObjectName(QStringLiteral("sub_") + QString::fromUtf8(d.key));
        stack.push_back(sub);
        break;
      }
      case D::SubEnd:
        if (stack.size() > 1) stack.pop_back();
        break;
      case D::Item:
      case D::Check: {
        QAction* a = cur->addAction(Initial(d));
        a->setObjectName(QStringLiteral("ctl_%1").arg(d.id));
        a->setData(static_cast<int>(d.id));
        a->setCheckable(d.kind == D::Check);
        break;
      }
    }
  }
  return top;
}

void ApplyMenuTexts(QMenu* menu, std::span<const TZ_UI_MenuItemDef> items) {
  if (!menu) return;
  for (const D& d : items) {
    if (!d.key) continue;
    const QString text = QString::fromStdWString(LangText(d.key));
    if (d.kind == D::SubBegin) {
      if (auto* sub = menu->findChild<QMenu*>(QStringLiteral("sub_") + QString::fromUtf8(d.key)))
        sub->setTitle(text);
    } else if (d.kind == D::Item || d.kind == D::Check) {
      if (auto* a = menu->findChild<QAction*>(QStringLiteral("ctl_%1").arg(d.id))) a->setText(text);
    }
  }
}

QMenu* SubMenuAt(QMenu* menu, int pos) {
  if (!menu) return nullptr;
  const QList<QAction*> actions = menu->actions();
  if (pos < 0 || pos >= actions.size()) return nullptr;
  return actions[pos]->menu();
}

bool PopupItemEnabled(UINT id, const TZ_UI_MenuContext& c, bool* checked) {
  bool check = false;
  bool on = true;
  const int s = c.state;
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
    default:
      break;
  }
  if (checked) *checked = check;
  return on;
}

void UpdatePopupMenu(QMenu* menu, const TZ_UI_MenuContext& ctx) {
  if (!menu) return;
  for (QAction* a : menu->findChildren<QAction*>()) {
    const int id = ControlId(a);
    if (id <= 0 || (id >= 34001 && id <= 34005)) continue;
    bool checked = false;
    a->setEnabled(PopupItemEnabled(static_cast<UINT>(id), ctx, &checked));
    if (a->isCheckable()) a->setChecked(checked);
  }
}
