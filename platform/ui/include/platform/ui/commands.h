// Controls carry their numeric id (objectName "ctl_<id>"); a window's command
// handler takes the id, as WM_COMMAND would.
#pragma once

#include <QString>
#include <QWidget>

#include <functional>

#include "platform/ui/window.h"

constexpr WORD BN_CLICKED = 0;

// Names the control "ctl_<id>".
void SetControlId(QWidget* control, int id);
// The id of a control named "ctl_<id>", else -1.
int ControlId(const QObject* control);
// The descendant of `window` carrying `id`, or nullptr.
QWidget* FindControl(const QWidget* window, int id);
template <class T>
T* FindControlAs(const QWidget* window, int id) {
  return qobject_cast<T*>(FindControl(window, id));
}

// Connects every button below `window` that carries an id (now, not later
// additions) so that a click calls onCommand(id).
void RouteCommands(QWidget* window, std::function<void(int id)> onCommand);
// The same, delivered as WM_COMMAND (wParam = MAKEWPARAM(id, BN_CLICKED)) sent
// to the window's handle.
void RouteCommandsToHandle(QWidget* window);

// Clicks the enabled button `id` below `window`; false when there is none.
bool ClickControl(const QWidget* window, int id);
