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

// What does not change while the program runs: the atoms, and what the
// manager whose check window was seen last supports. Every label asks the
// window system for its current state in one round trip; a second one only
// when another manager has come.
struct Known {
  xcb_connection_t* connection = nullptr;
  xcb_atom_t restack = XCB_ATOM_NONE, supported = XCB_ATOM_NONE, check = XCB_ATOM_NONE, stacking = XCB_ATOM_NONE;
  xcb_window_t manager = XCB_WINDOW_NONE;  // its check window
  bool managerRestacks = false;
};

Known& KnownFor(xcb_connection_t* c) {
  static Known known;
  if (known.connection == c) return known;
  known = Known{};
  known.connection = c;
  const char* names[] = {"_NET_RESTACK_WINDOW", "_NET_SUPPORTED", "_NET_SUPPORTING_WM_CHECK",
                         "_NET_CLIENT_LIST_STACKING"};
  xcb_atom_t* atoms[] = {&known.restack, &known.supported, &known.check, &known.stacking};
  xcb_intern_atom_cookie_t cookies[4];
  for (int i = 0; i < 4; ++i)
    cookies[i] = xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(names[i])), names[i]);
  for (int i = 0; i < 4; ++i) {
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, cookies[i], nullptr);
    if (r) *atoms[i] = r->atom;
    std::free(r);
  }
  return known;
}

xcb_get_property_cookie_t AskList(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property, xcb_atom_t type,
                                  std::uint32_t most) {
  return xcb_get_property(c, 0, w, property, type, 0, most);
}

// A property that lists atoms or windows; empty when unset, or when the
// window is gone.
std::vector<std::uint32_t> ListOf(xcb_connection_t* c, xcb_get_property_cookie_t cookie) {
  std::vector<std::uint32_t> out;
  xcb_generic_error_t* error = nullptr;
  xcb_get_property_reply_t* r = xcb_get_property_reply(c, cookie, &error);
  std::free(error);
  if (!r) return out;
  const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(r));
  out.assign(v, v + xcb_get_property_value_length(r) / static_cast<int>(sizeof(std::uint32_t)));
  std::free(r);
  return out;
}

xcb_window_t First(const std::vector<std::uint32_t>& list) {
  return list.empty() ? xcb_window_t{XCB_WINDOW_NONE} : list[0];
}

// A manager runs while the window that the root names as its check window
// exists and names itself the same way; a manager that has gone leaves the
// root's property behind, naming a window that is no more.
bool ManagerRestacks(xcb_connection_t* c, xcb_window_t root, Known& k, xcb_window_t named,
                     const std::vector<std::uint32_t>& knownSaysItself) {
  if (named == XCB_WINDOW_NONE) return false;
  if (named != k.manager) {
    // Another manager, or the first look: its own word, and its list.
    const auto self = AskList(c, named, k.check, XCB_ATOM_WINDOW, 1);
    const auto list = AskList(c, root, k.supported, XCB_ATOM_ATOM, 4096);
    const bool alive = First(ListOf(c, self)) == named;
    const std::vector<std::uint32_t> atoms = ListOf(c, list);
    k.manager = named;
    k.managerRestacks = alive && std::find(atoms.begin(), atoms.end(), k.restack) != atoms.end();
    return k.managerRestacks;
  }
  return First(knownSaysItself) == named && k.managerRestacks;
}

// The first window of another program that the manager stacks above
// `owner` (bottom to top in `windows`); XCB_WINDOW_NONE when there is none.
// The program's own windows are passed over: the list may still name one
// it has just hidden, and a manager may fail on a request beside a window
// it is letting go of.
xcb_window_t NextAbove(const std::vector<std::uint32_t>& windows, xcb_window_t owner,
                       const std::vector<xcb_window_t>& ours) {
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
  Known& k = KnownFor(c);
  // All asked at once: the manager's check window, what the one seen last
  // says of itself, and the stacking list.
  const auto named = AskList(c, root, k.check, XCB_ATOM_WINDOW, 1);
  const bool knownManager = k.manager != XCB_WINDOW_NONE;
  xcb_get_property_cookie_t self{};
  if (knownManager) self = AskList(c, k.manager, k.check, XCB_ATOM_WINDOW, 1);
  const auto stacking = AskList(c, root, k.stacking, XCB_ATOM_WINDOW, 65536);
  const xcb_window_t manager = First(ListOf(c, named));
  const std::vector<std::uint32_t> saysItself = knownManager ? ListOf(c, self) : std::vector<std::uint32_t>{};
  const std::vector<std::uint32_t> windows = ListOf(c, stacking);
  if (k.restack != XCB_ATOM_NONE && ManagerRestacks(c, root, k, manager, saysItself)) {
    // A manager takes "above the owner" as met by any place higher up: the
    // window goes under the first other program's window above the owner.
    // The manager handles the window's map before this request, which
    // follows it.
    const xcb_window_t next = NextAbove(windows, owner, ours);
    if (next != XCB_WINDOW_NONE) SendRestack(c, root, k.restack, window, next, XCB_STACK_MODE_BELOW);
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
