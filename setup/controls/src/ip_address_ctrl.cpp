/*
 * Edits a dotted IPv4 address as four line edits that act as one field. Each part takes a number
 * up to 255 and passes a dot, a finished third digit or a pasted whole address on to the control,
 * which moves the focus or fills all the parts. Addresses set or pasted go through one parser that
 * accepts four numbers or nothing. Reading goes through GetAddress, whose count of filled parts
 * decides whether the address is complete.
 */
#include "setup/ip_address_ctrl.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QToolTip>

#include <functional>
#include <utility>

#include "platform/ui/commands.h"

namespace {

// The four numbers of a dotted address, or false.
bool ParseDotted(const QString& dotted, int out[4]) {
  // Empty pieces are kept, so "1..2.3" gives four and fails at the empty one below, while "1.2.3"
  // gives three and fails here.
  const QStringList parts = dotted.trimmed().split(QLatin1Char('.'));
  if (parts.size() != 4) return false;
  for (int i = 0; i < 4; ++i) {
    bool ok = false;
    // Numbers are written as they are read, so after a false return out may be partly filled and
    // must not be used.
    out[i] = parts[i].toInt(&ok);
    if (!ok || out[i] < 0 || out[i] > 255) return false;
  }
  return true;
}

// A part's digits, 0 to 255. A number over 255 is refused at once rather
// than held as unfinished (three digits are all a part takes, so it could
// never become right), and the control is told.
class PartValidator : public QIntValidator {
 public:
  PartValidator(QObject* parent, std::function<void()> onOverRange)
      : QIntValidator(0, 255, parent), m_onOverRange(std::move(onOverRange)) {}
  State validate(QString& input, int& pos) const override {
    const State state = QIntValidator::validate(input, pos);
    bool number = false;
    // With 2, 5, 6 typed, the base class calls 256 Intermediate; Invalid makes the line edit keep
    // 25. Empty text fails the conversion and stays Intermediate, so a part can be cleared.
    if (state == Intermediate && input.toInt(&number) > 255 && number) {
      m_onOverRange();
      return Invalid;
    }
    return state;
  }

 private:
  std::function<void()> m_onOverRange;
};

}  // namespace

// One part of the address: up to three digits. The keys and pastes that
// belong to the whole address go to the control.
class CIPAddressPart : public QLineEdit {
 public:
  CIPAddressPart(CIPAddressCtrl* owner, int index) : QLineEdit(owner), m_owner(owner), m_index(index) {
    setMaxLength(3);
    setValidator(new PartValidator(this, [this] { m_owner->NoteRange(m_index); }));
    setAlignment(Qt::AlignCenter);
    setFixedWidth(40);
  }

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    // Text that is not a whole address fails PasteAddress with no part changed and goes on to the
    // line edit's own paste.
    if (e->matches(QKeySequence::Paste) && !isReadOnly() &&
        m_owner->PasteAddress(QGuiApplication::clipboard()->text())) {
      e->accept();
      return;
    }
    if (e->text() == QLatin1String(".")) {
      // A dot ends a part that holds a number; it is never taken as text.
      if (!text().isEmpty() && m_index < 3) m_owner->MoveTo(m_index + 1);
      e->accept();
      return;
    }
    const QString before = text();
    QLineEdit::keyPressEvent(e);
    // Only a change that leaves three digits with the cursor at the end moves on: typing 192 does,
    // an arrow key in a full part does not.
    if (m_index < 3 && text() != before && text().size() == 3 && cursorPosition() == 3)
      m_owner->MoveTo(m_index + 1);
  }

  // The X selection pasted by the middle button.
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::MiddleButton && !isReadOnly() && QGuiApplication::clipboard()->supportsSelection() &&
        m_owner->PasteAddress(QGuiApplication::clipboard()->text(QClipboard::Selection))) {
      e->accept();
      return;
    }
    QLineEdit::mouseReleaseEvent(e);
  }

  void contextMenuEvent(QContextMenuEvent* e) override {
    QMenu* menu = createStandardContextMenu();
    for (QAction* a : menu->actions())
      if (a->objectName() == QLatin1String("edit-paste")) {
        // The action already triggers the line edit's own paste; without the disconnect one click
        // would paste twice.
        a->disconnect();
        connect(a, &QAction::triggered, this, [this] {
          if (!m_owner->PasteAddress(QGuiApplication::clipboard()->text())) paste();
        });
      }
    // popup returns at once, so the menu has to outlive this call and delete itself when closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(e->globalPos());
  }

 private:
  CIPAddressCtrl* m_owner;
  int m_index;
};

CIPAddressCtrl::CIPAddressCtrl(QWidget* parent, int id) : QWidget(parent) {
  if (id) SetControlId(this, id);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(2);
  for (int i = 0; i < 4; ++i) {
    if (i) row->addWidget(new QLabel(QStringLiteral("."), this));
    m_parts[i] = new CIPAddressPart(this, i);
    row->addWidget(m_parts[i]);
  }
  row->addStretch(1);
}

void CIPAddressCtrl::MoveTo(int i) {
  m_parts[i]->setFocus(Qt::OtherFocusReason);
  // With the old number selected, the next digit replaces it; a full part would otherwise take no
  // more.
  m_parts[i]->selectAll();
}

bool CIPAddressCtrl::PasteAddress(const QString& text) {
  int v[4];
  if (!ParseDotted(text, v)) return false;
  for (int i = 0; i < 4; ++i) m_parts[i]->setText(QString::number(v[i]));
  m_parts[3]->setFocus(Qt::OtherFocusReason);
  m_parts[3]->end(false);
  return true;
}

void CIPAddressCtrl::NoteRange(int i) const {
  if (m_rangeNote.isEmpty()) return;
  QLineEdit* part = m_parts[i];
  QToolTip::showText(part->mapToGlobal(QPoint(0, part->height())), m_rangeNote, part);
}

int CIPAddressCtrl::GetAddress(std::uint8_t& a, std::uint8_t& b, std::uint8_t& c, std::uint8_t& d) const {
  std::uint8_t* out[4] = {&a, &b, &c, &d};
  int filled = 0;
  for (int i = 0; i < 4; ++i) {
    bool ok = false;
    const int v = m_parts[i]->text().toInt(&ok);
    *out[i] = ok && v >= 0 && v <= 255 ? static_cast<std::uint8_t>(v) : 0;
    if (ok && v >= 0 && v <= 255) ++filled;
  }
  return filled;
}

bool CIPAddressCtrl::IsComplete() const {
  std::uint8_t a, b, c, d;
  return GetAddress(a, b, c, d) == 4;
}

QString CIPAddressCtrl::GetText() const {
  std::uint8_t a, b, c, d;
  if (GetAddress(a, b, c, d) != 4) return {};
  return QStringLiteral("%1.%2.%3.%4").arg(a).arg(b).arg(c).arg(d);
}

void CIPAddressCtrl::SetText(const QString& dotted) {
  int v[4];
  const bool valid = ParseDotted(dotted, v);
  // Text that is no address empties the parts, where PasteAddress would leave them.
  for (int i = 0; i < 4; ++i) m_parts[i]->setText(valid ? QString::number(v[i]) : QString());
}

void CIPAddressCtrl::ClearAddress() {
  for (QLineEdit* p : m_parts) p->clear();
}
