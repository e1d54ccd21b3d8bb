#include "setup/ip_address_ctrl.h"

#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>

#include "platform/ui/commands.h"

CIPAddressCtrl::CIPAddressCtrl(QWidget* parent, int id) : QWidget(parent) {
  if (id) SetControlId(this, id);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(2);
  for (int i = 0; i < 4; ++i) {
    if (i) row->addWidget(new QLabel(QStringLiteral("."), this));
    m_parts[i] = new QLineEdit(this);
    m_parts[i]->setMaxLength(3);
    m_parts[i]->setValidator(new QIntValidator(0, 255, m_parts[i]));
    m_parts[i]->setAlignment(Qt::AlignCenter);
    m_parts[i]->setFixedWidth(40);
    row->addWidget(m_parts[i]);
  }
  row->addStretch(1);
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
  const QStringList parts = dotted.trimmed().split(QLatin1Char('.'));
  bool valid = parts.size() == 4;
  for (const QString& p : parts) {
    bool ok = false;
    const int v = p.toInt(&ok);
    valid = valid && ok && v >= 0 && v <= 255;
  }
  for (int i = 0; i < 4; ++i) m_parts[i]->setText(valid ? QString::number(parts[i].toInt()) : QString());
}

void CIPAddressCtrl::ClearAddress() {
  for (QLineEdit* p : m_parts) p->clear();
}
