// SIGTERM and SIGINT as a request the program answers on its UI thread: the
// handler only wakes the event loop, which then calls `quit` (a program ends
// the way its user would end it, so what it saves on the way out is saved).
#pragma once

#include <functional>

class QObject;

// Installs the handlers; `owner` (usually the application) keeps the wake-up
// watcher. False when they could not be installed.
bool QuitOnTerminateSignals(QObject* owner, std::function<void()> quit);
