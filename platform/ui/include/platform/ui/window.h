// Window handles and messages over Qt.
//
// A QObject (usually a QWidget) registers a message handler and gets an HWND.
// Handles are never reused: a handle outlives its object only as a dead value,
// so a late PostMessage from a library thread finds nothing and does nothing.
// PostMessage is safe from any thread; the handler always runs on the thread
// that owns the object (the UI thread for widgets).
#pragma once

#include <any>
#include <functional>

#include "platform/base/wintypes.h"

class QObject;
class QWidget;

struct HWND__;
using HWND = HWND__*;

using MessageHandler = std::function<LRESULT(UINT msg, WPARAM wParam, LPARAM lParam)>;

// Standard message numbers the code dispatches on.
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_USER = 0x0400;
constexpr UINT WM_APP = 0x8000;

// Gives `object` a fresh handle; messages to it go to `handler`. Registering an
// object again replaces its handler and keeps its handle. The handle dies with
// the object (or with UnregisterWindow). Call on the object's thread.
HWND RegisterWindow(QObject* object, MessageHandler handler);
void UnregisterWindow(HWND hwnd);

// The handle of a registered object, or nullptr.
HWND HandleFromObject(const QObject* object);
// The registered object / widget; call on the object's thread. nullptr when dead
// (or, for WidgetFromHandle, when the object is not a widget).
QObject* ObjectFromHandle(HWND hwnd);
QWidget* WidgetFromHandle(HWND hwnd);

BOOL IsWindow(HWND hwnd);

// Queues the message; FALSE (and nothing queued) when the window is dead.
BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Runs the handler and returns its result; 0 when the window is dead. From
// another thread it waits until the owner thread has run the handler.
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// The same, with data the message owns: it travels inside the queued message
// and is freed with it, whether the handler ran or the window died first. No
// address of it ever rides in wParam or lParam.
BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, std::any data);
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, std::any data);
// The data of the message `msg` while its handler runs on this thread; null
// outside that handler, for another message, or when it carries none.
const std::any* CurrentMessageData(UINT msg);

// Loword/hiword helpers for WM_COMMAND-style packing.
constexpr WORD LOWORD(std::uintptr_t v) { return static_cast<WORD>(v & 0xFFFF); }
constexpr WORD HIWORD(std::uintptr_t v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
constexpr WPARAM MAKEWPARAM(WORD lo, WORD hi) {
  return static_cast<WPARAM>(lo) | (static_cast<WPARAM>(hi) << 16);
}
