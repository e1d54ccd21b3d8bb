/*
 * Stores a control's command id in its object name and reads it back from there, for lookup,
 * routing and simulated clicks. Ids must be set before RouteCommands runs, because each connection
 * keeps the id read at that moment.
 */
#include "platform/ui/commands.h"

#include <QAbstractButton>

namespace {
const QString kPrefix = QStringLiteral("ctl_");
}

void SetControlId(QWidget* control, int id) {
  if (control) control->setObjectName(kPrefix + QString::number(id));
}

int ControlId(const QObject* control) {
  if (!control) return -1;
  const QString name = control->objectName();
  if (!name.startsWith(kPrefix)) return -1;
  bool ok = false;
  // The whole rest must be a number: "ctl_12" gives 12, "ctl_12a" gives -1.
  int id = name.mid(kPrefix.size()).toInt(&ok);
  return ok ? id : -1;
}

QWidget* FindControl(const QWidget* window, int id) {
  if (!window) return nullptr;
  return window->findChild<QWidget*>(kPrefix + QString::number(id));
}

void RouteCommands(QWidget* window, std::function<void(int id)> onCommand) {
  if (!window) return;
  for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
    int id = ControlId(b);
    if (id < 0) continue;
    QObject::connect(b, &QAbstractButton::clicked, window, [onCommand, id] { onCommand(id); });
  }
}

void RouteCommandsToHandle(QWidget* window) {
  RouteCommands(window, [window](int id) {
    // The id travels in the low 16 bits of wParam, so it must stay below 65536: 65537 would arrive
    // as 1.
    SendMessage(HandleFromObject(window), WM_COMMAND,
                MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), 0);
  });
}

bool ClickControl(const QWidget* window, int id) {
  auto* b = FindControlAs<QAbstractButton>(window, id);
  if (!b || !b->isEnabled()) return false;
  b->click();
  return true;
}
