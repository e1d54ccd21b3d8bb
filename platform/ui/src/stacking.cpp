#include "platform/ui/stacking.h"

#include <QGuiApplication>
#include <QWidget>

#if defined(CORVANE_HAVE_XCB)
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <QWindow>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>
#endif

namespace {

#if defined(CORVANE_HAVE_XCB) && QT_CONFIG(xcb)

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* r =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
  if (!r) return XCB_ATOM_NONE;
  const xcb_atom_t a = r->atom;
  std::free(r);
  return a;
}

// A root window property that lists atoms or windows; empty when unset.
std::vector<std::uint32_t> RootList(xcb_connection_t* c, xcb_window_t root, xcb_atom_t property,
                                    xcb_atom_t type, std::uint32_t most) {
  std::vector<std::uint32_t> out;
  xcb_get_property_reply_t* r =
      xcb_get_property_reply(c, xcb_get_property(c, 0, root, property, type, 0, most), nullptr);
  if (!r) return out;
  const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(r));
  out.assign(v, v + xcb_get_property_value_length(r) / static_cast<int>(sizeof(std::uint32_t)));
  std::free(r);
  return out;
}

// The window manager says it restacks a window beside a sibling on request.
bool ManagerRestacks(xcb_connection_t* c, xcb_window_t root, xcb_atom_t restack) {
  const xcb_atom_t supported = Atom(c, "_NET_SUPPORTED");
  const xcb_atom_t check = Atom(c, "_NET_SUPPORTING_WM_CHECK");
  if (supported == XCB_ATOM_NONE || check == XCB_ATOM_NONE || restack == XCB_ATOM_NONE) return false;
  // A list left behind by a manager that has gone does not count.
  if (RootList(c, root, check, XCB_ATOM_WINDOW, 1).empty()) return false;
  const std::vector<std::uint32_t> atoms = RootList(c, root, supported, XCB_ATOM_ATOM, 4096);
  return std::find(atoms.begin(), atoms.end(), restack) != atoms.end();
}

// The first window of another program that the manager stacks above
// `owner`; XCB_WINDOW_NONE when there is none (or no list). The program's
// own windows are passed over: the list may still name one it has just
// hidden, and a manager may fail on a request beside a window it is letting
// go of.
xcb_window_t NextAbove(xcb_connection_t* c, xcb_window_t root, xcb_window_t owner,
                       const std::vector<xcb_window_t>& ours) {
  const xcb_atom_t stacking = Atom(c, "_NET_CLIENT_LIST_STACKING");
  if (stacking == XCB_ATOM_NONE) return XCB_WINDOW_NONE;
  // Bottom to top.
  const std::vector<std::uint32_t> windows = RootList(c, root, stacking, XCB_ATOM_WINDOW, 65536);
  bool past = false;
  for (const xcb_window_t w : windows) {
    if (w == owner) past = true;
    else if (past && std::find(ours.begin(), ours.end(), w) == ours.end()) return w;
  }
  return XCB_WINDOW_NONE;
}

void SendRestack(xcb_connection_t* c, xcb_window_t root, xcb_atom_t restack, xcb_window_t window,
                 xcb_window_t sibling, std::uint32_t mode) {
  xcb_client_message_event_t e;
  std::memset(&e, 0, sizeof e);
  e.response_type = XCB_CLIENT_MESSAGE;
  e.format = 32;
  e.window = window;
  e.type = restack;
  e.data.data32[0] = 2;  // a pager's request: the manager does as asked
  e.data.data32[1] = sibling;
  e.data.data32[2] = mode;
  xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&e));
}

void Restack(xcb_connection_t* c, xcb_window_t window, xcb_window_t owner, const std::vector<xcb_window_t>& ours) {
  const xcb_setup_t* setup = xcb_get_setup(c);
  const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
  if (!screens.rem) return;
  const xcb_window_t root = screens.data->root;
  const xcb_atom_t restack = Atom(c, "_NET_RESTACK_WINDOW");
  if (ManagerRestacks(c, root, restack)) {
    // A manager takes "above the owner" as met by any place higher up: the
    // window goes under the first other program's window above the owner.
    // The manager handles the window's map before this request, which
    // follows it.
    const xcb_window_t next = NextAbove(c, root, owner, ours);
    if (next != XCB_WINDOW_NONE) SendRestack(c, root, restack, window, next, XCB_STACK_MODE_BELOW);
  } else {
    const std::uint32_t values[] = {owner, XCB_STACK_MODE_ABOVE};
    xcb_configure_window(c, window, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
  }
  xcb_flush(c);
}

#endif

}  // namespace

void StackJustAbove(QWidget* window, const QWidget* owner) {
#if defined(CORVANE_HAVE_XCB) && QT_CONFIG(xcb)
  if (!window || !owner || !window->isWindow() || !window->isVisible()) return;
  const QWidget* top = owner->window();
  if (!top || !top->isVisible() || !top->testAttribute(Qt::WA_WState_Created)) return;
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* c = x11 ? x11->connection() : nullptr;
  if (!c) return;
  std::vector<xcb_window_t> ours;
  for (const QWindow* w : QGuiApplication::topLevelWindows())
    if (w->handle()) ours.push_back(static_cast<xcb_window_t>(w->winId()));
  Restack(c, static_cast<xcb_window_t>(window->winId()), static_cast<xcb_window_t>(top->winId()), ours);
#else
  (void)window;
  (void)owner;
#endif
}
