#include "dialogs/settings_page.h"

#include <algorithm>
#include <optional>

#include <QCheckBox>
#include <QChildEvent>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

#include "controls/cell_font.h"
#include "controls/text_static.h"
#include "core/app.h"
#include "core/event_bridge.h"
#include "core/lang_text.h"
#include "dialogs/dialog_helpers.h"
#include "core/receivers.h"
#include "platform/base/paths.h"
#include "platform/ui/commands.h"
#include "platform/ui/prompter.h"
#include "platform/ui/host_files.h"

TZ_UI_SettingsPage::TZ_UI_SettingsPage(UINT templateId, const char* titleKey,
                                       std::optional<TZ_UI_Receiver> receiver)
    : CPropertyPage(templateId), m_receiver(receiver) {
  m_psp.pszHeaderTitle = titleKey;
  m_fontText = CellHeightFont(QStringLiteral("Arial"), 14, false);
  m_fontBold = CellHeightFont(QStringLiteral("Arial"), 15, true);
  setFont(m_fontText);
  setAutoFillBackground(false);
  // The page is white with dark text inside the program's dark sheet: its
  // controls take the light colours and light fields, not the program's.
  QPalette pal = style()->standardPalette();
  pal.setColor(QPalette::Window, Qt::white);
  pal.setColor(QPalette::Base, Qt::white);
  pal.setColor(QPalette::WindowText, Qt::black);
  pal.setColor(QPalette::Text, Qt::black);
  pal.setColor(QPalette::ButtonText, Qt::black);
  // Setting a colour sets it for every state: a control turned off (Load,
  // Save, Delete during a scan) must still look off.
  const QColor off(0x80, 0x86, 0x8E);
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    pal.setColor(QPalette::Disabled, role, off);
  setPalette(pal);
}

namespace {

// The page's light fields. Set on each field rather than on the page, so the
// dialogs a page opens (its children too) keep the program's dark look.
const QString& PageFieldSheet() {
  static const QString sheet = QStringLiteral(
      "QLineEdit, QComboBox { background: white; color: black; border: 1px solid #A9AFB8;"
      " border-radius: 2px; padding: 0px 2px; selection-background-color: #1A62C2; selection-color: white; }"
      "QLineEdit:read-only { background: #F2F3F5; }"
      "QLineEdit:disabled, QComboBox:disabled { background: #F2F3F5; color: #80868E; }"
      "QLineEdit:focus, QComboBox:focus { border-color: #2F8CFF; }"
      // A combo box's list in the page's colours (the list is a window of its
      // own, which the page's palette does not reach).
      "QComboBox QAbstractItemView { background: white; color: black; selection-background-color: #1A62C2;"
      " selection-color: white; }");
  return sheet;
}

}  // namespace

TZ_UI_SettingsPage::~TZ_UI_SettingsPage() {
  if (m_receiver) ClearReceiver(*m_receiver, this);
}

bool TZ_UI_SettingsPage::IsActivePage() const {
  const CPropertySheet* sheet = GetParentSheet();
  return sheet && sheet->GetActivePage() == this;
}

void TZ_UI_SettingsPage::TakeReceiver() {
  if (m_receiver) RegisterReceiver(*m_receiver, this);
}

void TZ_UI_SettingsPage::EnableSheetButtons(bool on) {
  CPropertySheet* sheet = GetParentSheet();
  if (!sheet) return;
  for (int id : {IDOK, IDCANCEL, kSheetApplyId})
    if (QPushButton* b = sheet->GetButton(id)) b->setEnabled(on);
}

void TZ_UI_SettingsPage::EnableSheetApply(bool on) {
  if (CPropertySheet* sheet = GetParentSheet())
    if (QPushButton* b = sheet->GetButton(kSheetApplyId)) b->setEnabled(on);
}

void TZ_UI_SettingsPage::BeginWait() {
  if (m_bWaiting) return;
  m_bWaiting = true;
  m_savedEnabled.clear();
  for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    m_savedEnabled.emplace_back(w, w->isEnabled());
    w->setEnabled(false);
  }
  if (CPropertySheet* sheet = GetParentSheet()) {
    int i = 0;
    for (int id : {IDOK, IDCANCEL, kSheetApplyId}) {
      QPushButton* b = sheet->GetButton(id);
      m_savedSheetButtons[i++] = b ? b->isEnabled() : true;
      if (b) b->setEnabled(false);
    }
  }
}

void TZ_UI_SettingsPage::EndWait() {
  if (!m_bWaiting) return;
  m_bWaiting = false;
  for (auto& [w, on] : m_savedEnabled)
    if (w) w->setEnabled(on);
  m_savedEnabled.clear();
  if (CPropertySheet* sheet = GetParentSheet()) {
    int i = 0;
    for (int id : {IDOK, IDCANCEL}) {
      QPushButton* b = sheet->GetButton(id);
      if (b) b->setEnabled(m_savedSheetButtons[i]);
      ++i;
    }
    // Apply follows what is still unapplied: pages applied during the wait
    // are not offered again.
    sheet->PageChanged(this, IsModified());
  }
}

bool TZ_UI_SettingsPage::ApplyChanges(bool closing) {
  if (closing) OnOK();
  SetModified(FALSE);
  return true;
}

LRESULT TZ_UI_SettingsPage::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == TZ_UI_MSG_PERMISSION_DENIED) {
    EndWait();
    OnPageMessage(msg, wParam, lParam);
    return OnPermissionDenied(this);
  }
  return OnPageMessage(msg, wParam, lParam);
}

LRESULT TZ_UI_SettingsPage::OnPageMessage(UINT, WPARAM, LPARAM) { return 0; }

bool TZ_UI_SettingsPage::event(QEvent* e) {
  // The program's style sheet gives every polished control the program's
  // dark colours; the page's controls take the page's light ones back.
  if (e->type() == QEvent::ChildPolished)
    if (auto* w = qobject_cast<QWidget*>(static_cast<QChildEvent*>(e)->child()); w && !w->isWindow()) {
      w->setPalette(palette());
      if ((qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w)) && w->styleSheet().isEmpty())
        w->setStyleSheet(PageFieldSheet());
    }
  if (e->type() == QEvent::Show) FitTexts();
  return CPropertyPage::event(e);
}

void TZ_UI_SettingsPage::AlignColumn(std::initializer_list<int> labels, std::initializer_list<int> fields,
                                     int fieldRight) {
  int left = width(), widest = 0;
  for (int id : labels)
    if (QWidget* l = Control(id)) {
      left = std::min(left, l->x());
      widest = std::max({widest, l->width(), l->sizeHint().width()});
    }
  for (int id : labels)
    if (QWidget* l = Control(id)) l->resize(widest, l->height());
  const int fieldLeft = left + widest + 3;
  for (int id : fields)
    if (QWidget* f = Control(id)) f->setGeometry(fieldLeft, f->y(), fieldRight - fieldLeft, f->height());
}

void TZ_UI_SettingsPage::FitTexts() {
  // The controls stand at the template's pixel places, measured for a
  // narrower font than the one here and for shorter texts than some
  // languages have: a label, check box or radio whose text is wider than
  // its place grows to the right, as far as the next control or the page's
  // edge leave room.
  const QList<QWidget*> kids = findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  for (QWidget* w : kids) {
    auto* label = qobject_cast<QLabel*>(w);
    if (!w->isVisibleTo(this) || (!label && !qobject_cast<QCheckBox*>(w) && !qobject_cast<QRadioButton*>(w)))
      continue;
    if (label && (label->text().isEmpty() || label->wordWrap())) continue;
    const QRect g = w->geometry();
    const int need = w->sizeHint().width();
    if (need <= g.width()) continue;
    int right = width() - 4;
    for (QWidget* o : kids) {
      const QRect og = o->geometry();
      if (o != w && o->isVisibleTo(this) && og.left() > g.left() && og.top() < g.bottom() && og.bottom() > g.top())
        right = std::min(right, og.left() - 2);
    }
    w->resize(std::max(g.width(), std::min(need, right - g.left())), g.height());
  }
}

// ---- controls ----------------------------------------------------------------------

QLabel* TZ_UI_SettingsPage::AddBar(int id, int x, int y) {
  auto* bar = new QLabel(this);
  SetControlId(bar, id);
  bar->setPixmap(ReadPixmapFile(ResolvePath(L".\\res\\236.bmp")));
  bar->setScaledContents(true);
  bar->setGeometry(x, y, 360, 24);
  bar->lower();
  return bar;
}

TZ_UI_TextStatic2* TZ_UI_SettingsPage::AddHeading(int id, const char* key, const QRect& r) {
  auto* h = new TZ_UI_TextStatic2(this, id);
  SetControlId(h, id);
  h->m_pFont = &m_fontBold;
  h->m_crText = kSettingsHeadingColour;
  // As long as the heading bar under it (360 wide from x = 3), whatever the
  // template gave: a heading never has a control beside it.
  h->setGeometry(r.x(), r.y(), std::max(r.width(), 360 + 3 - 4 - r.x()), r.height());
  h->SetText(QString::fromStdWString(LangText(key)));
  FitHeadingHeight(h);
  return h;
}

void TZ_UI_SettingsPage::FitHeadingHeight(TZ_UI_TextStatic2* h) {
  const QFontMetrics fm(h->m_pFont ? *h->m_pFont : h->font());
  const int need =
      fm.boundingRect(QRect(0, 0, 4000, 400), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, h->m_strText).height();
  if (need > h->height()) h->resize(h->width(), need);
}

QLabel* TZ_UI_SettingsPage::AddLabel(int id, const QString& text, const QRect& r) {
  auto* l = new QLabel(text, this);
  SetControlId(l, id);
  l->setGeometry(r);
  l->setFont(m_fontText);
  l->setAttribute(Qt::WA_TranslucentBackground);
  return l;
}

QLabel* TZ_UI_SettingsPage::AddKeyLabel(int id, const char* key, const QRect& r) {
  return AddLabel(id, QString::fromStdWString(LangText(key)), r);
}

QLineEdit* TZ_UI_SettingsPage::AddEdit(int id, const QRect& r) {
  auto* e = new QLineEdit(this);
  SetControlId(e, id);
  e->setGeometry(r);
  e->setFont(m_fontText);
  e->setTextMargins(1, 0, 1, 0);
  return e;
}

QPushButton* TZ_UI_SettingsPage::AddButton(int id, const QString& text, const QRect& r) {
  auto* b = new QPushButton(text, this);
  SetControlId(b, id);
  b->setGeometry(r);
  b->setFont(m_fontText);
  b->setAutoDefault(false);
  return b;
}

QCheckBox* TZ_UI_SettingsPage::AddCheck(int id, const QString& text, const QRect& r) {
  auto* c = new QCheckBox(text, this);
  SetControlId(c, id);
  c->setGeometry(r);
  c->setFont(m_fontText);
  return c;
}

QRadioButton* TZ_UI_SettingsPage::AddRadio(int id, const QString& text, const QRect& r) {
  auto* b = new QRadioButton(text, this);
  SetControlId(b, id);
  b->setGeometry(r);
  b->setFont(m_fontText);
  return b;
}

QSlider* TZ_UI_SettingsPage::AddSlider(int id, const QRect& r) {
  auto* s = new QSlider(Qt::Horizontal, this);
  SetControlId(s, id);
  s->setGeometry(r);
  return s;
}

QWidget* TZ_UI_SettingsPage::Control(int id) const { return FindControl(this, id); }

void TZ_UI_SettingsPage::EnableControl(int id, bool on) {
  if (QWidget* w = Control(id)) w->setEnabled(on);
}

void TZ_UI_SettingsPage::ShowControl(int id, bool on) {
  if (QWidget* w = Control(id)) w->setVisible(on);
}

bool TZ_UI_SettingsPage::IsChecked(int id) const {
  auto* b = qobject_cast<QAbstractButton*>(Control(id));
  return b && b->isChecked();
}

void TZ_UI_SettingsPage::SetCheck(int id, bool on) {
  if (auto* b = qobject_cast<QAbstractButton*>(Control(id))) b->setChecked(on);
}

std::wstring TZ_UI_SettingsPage::ControlText(int id) const {
  QWidget* w = Control(id);
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text().toStdWString();
  if (auto* l = qobject_cast<QLabel*>(w)) return l->text().toStdWString();
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text().toStdWString();
  return {};
}

void TZ_UI_SettingsPage::SetControlText(int id, const std::wstring& text) {
  QWidget* w = Control(id);
  const QString t = QString::fromStdWString(text);
  if (auto* e = qobject_cast<QLineEdit*>(w)) e->setText(t);
  else if (auto* l = qobject_cast<QLabel*>(w)) l->setText(t);
  else if (auto* b = qobject_cast<QAbstractButton*>(w)) b->setText(t);
  else if (auto* s = qobject_cast<TZ_UI_TextStatic*>(w)) s->SetText(t);
}

void TZ_UI_SettingsPage::SetKeyText(int id, const char* key) { SetControlText(id, LangText(key)); }

int TZ_UI_SettingsPage::Message(const char* key, UINT type) {
  return ShowMessage(this, LangText(key), L"Message", type, key);
}

void TZ_UI_SettingsPage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
}
