// Where a small window of the program goes among the screen's windows, on a
// real X display of the test's own (Xvfb, in the test's own network
// namespace, with a session bus of its own). The test plays the window manager itself: one that runs and
// is asked to restack the window under the next other program's window, and
// one that has gone and left its properties on the root window behind, where
// the window is put just above its owner directly. Every X round trip the
// program makes is counted: a label shown again costs one.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <memory>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/stacking.h"

namespace {

int g_roundTrips = 0;
bool g_counting = false;
unsigned g_asked = 0;     // the last request asked for a reply
unsigned g_answered = 0;  // the last request whose reply is on its way

template <class F>
F Real(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

// The program's requests with a reply and its waits for them come through
// here (libxcb's own reply functions call xcb_wait_for_reply). A wait for a
// request sent since the last round trip is another round trip, which
// carries every request asked so far; a wait for one of those is not.
extern "C" xcb_get_property_cookie_t xcb_get_property(xcb_connection_t* c, std::uint8_t del, xcb_window_t w,
                                                      xcb_atom_t property, xcb_atom_t type, std::uint32_t offset,
                                                      std::uint32_t length) {
  static const auto real = Real<xcb_get_property_cookie_t (*)(xcb_connection_t*, std::uint8_t, xcb_window_t,
                                                              xcb_atom_t, xcb_atom_t, std::uint32_t, std::uint32_t)>(
      "xcb_get_property");
  const xcb_get_property_cookie_t cookie = real(c, del, w, property, type, offset, length);
  if (g_counting) g_asked = cookie.sequence;
  return cookie;
}

extern "C" xcb_intern_atom_cookie_t xcb_intern_atom(xcb_connection_t* c, std::uint8_t onlyIfExists,
                                                    std::uint16_t length, const char* name) {
  static const auto real =
      Real<xcb_intern_atom_cookie_t (*)(xcb_connection_t*, std::uint8_t, std::uint16_t, const char*)>(
          "xcb_intern_atom");
  const xcb_intern_atom_cookie_t cookie = real(c, onlyIfExists, length, name);
  if (g_counting) g_asked = cookie.sequence;
  return cookie;
}

extern "C" void* xcb_wait_for_reply(xcb_connection_t* c, unsigned int request, xcb_generic_error_t** e) {
  static const auto real = Real<void* (*)(xcb_connection_t*, unsigned int, xcb_generic_error_t**)>(
      "xcb_wait_for_reply");
  if (g_counting && request > g_answered) {
    ++g_roundTrips;
    g_answered = g_asked;
  }
  return real(c, request, e);
}

namespace {

using namespace std::chrono_literals;

template <class F>
bool WaitFor(F&& f, std::chrono::milliseconds limit = 20s) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    if (f()) return true;
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(10ms);
  }
  return f();
}

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* r =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t a = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(r);
  return a;
}

void SetList(xcb_connection_t* c, xcb_window_t w, const char* property, xcb_atom_t type,
             const std::vector<std::uint32_t>& values) {
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, Atom(c, property), type, 32,
                      static_cast<std::uint32_t>(values.size()), values.data());
}

xcb_window_t Root(xcb_connection_t* c) { return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root; }

// The root's children, bottom to top.
std::vector<xcb_window_t> StackingOrder(xcb_connection_t* c) {
  std::vector<xcb_window_t> out;
  xcb_query_tree_reply_t* r = xcb_query_tree_reply(c, xcb_query_tree(c, Root(c)), nullptr);
  if (!r) return out;
  const xcb_window_t* kids = xcb_query_tree_children(r);
  out.assign(kids, kids + xcb_query_tree_children_length(r));
  std::free(r);
  return out;
}

bool Viewable(xcb_connection_t* c, xcb_window_t w) {
  xcb_get_window_attributes_reply_t* r = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
  const bool viewable = r && r->map_state == XCB_MAP_STATE_VIEWABLE;
  std::free(r);
  return viewable;
}

// A server the test starts (Xvfb, a session bus), which tells on a pipe the
// first line it writes there (its display number, its address): "{fd}" in
// the arguments stands for the pipe. Ended with the object.
class Server {
 public:
  explicit Server(std::vector<std::string> args) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::fcntl(fds[1], F_SETFD, 0);  // kept open for the server
      std::vector<char*> argv;
      for (std::string& a : args) {
        const auto at = a.find("{fd}");
        if (at != std::string::npos) a.replace(at, 4, std::to_string(fds[1]));
        argv.push_back(a.data());
      }
      argv.push_back(nullptr);
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::dup2(null, 2);
      ::execvp(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(fds[1]);
    char ch;
    while (pid_ > 0 && ::read(fds[0], &ch, 1) == 1 && ch != '\n') said_ += ch;
    ::close(fds[0]);
  }
  ~Server() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& said() const { return said_; }

 private:
  pid_t pid_ = -1;
  std::string said_;
};

// What a manager that restacks on request puts on the screen as it starts:
// its check window, which names itself, named on the root, and the list of
// what it supports.
void Claim(xcb_connection_t* wm) {
  const xcb_window_t root = Root(wm);
  const xcb_window_t check = xcb_generate_id(wm);
  xcb_create_window(wm, XCB_COPY_FROM_PARENT, check, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                    XCB_COPY_FROM_PARENT, 0, nullptr);
  SetList(wm, check, "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW, {check});
  SetList(wm, root, "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW, {check});
  SetList(wm, root, "_NET_SUPPORTED", XCB_ATOM_ATOM, {Atom(wm, "_NET_RESTACK_WINDOW")});
  xcb_flush(wm);
}

// Xvfb on a display of its own, reached only through its abstract socket,
// which stays in the test's network namespace; and a session bus of the
// test's own, as a desktop session has (Qt under X talks to one; without
// any libdbus would start one by itself).
Server* g_x = nullptr;
Server* g_bus = nullptr;
std::string g_display;
QApplication* g_app = nullptr;

class Stacking : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) return;
    g_x = new Server({"Xvfb", "-displayfd", "{fd}", "-screen", "0", "800x600x24", "-nolisten", "tcp", "-nolisten",
                      "unix", "-noreset"});
    if (g_x->said().empty()) return;
    g_display = ":" + g_x->said();
    g_bus = new Server({"dbus-daemon", "--session", "--nofork", "--print-address={fd}"});
    if (!g_bus->said().empty()) qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArray::fromStdString(g_bus->said()));
    qputenv("DISPLAY", QByteArray::fromStdString(g_display));
    qputenv("QT_QPA_PLATFORM", "xcb");
    static int argc = 1;
    static char name[] = "platform_ui_stacking_test";
    static char* argv[] = {name, nullptr};
    g_app = new QApplication(argc, argv);
  }
  static void TearDownTestSuite() {
    delete g_app;
    g_app = nullptr;
    delete g_bus;
    g_bus = nullptr;
    delete g_x;
    g_x = nullptr;
  }
  void SetUp() override {
    if (!g_app) GTEST_SKIP() << (g_x ? "Xvfb did not start" : "Xvfb is missing");
    x_ = xcb_connect(g_display.c_str(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(x_));
    owner_ = std::make_unique<QWidget>();
    label_ = std::make_unique<QWidget>(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    owner_->setGeometry(100, 100, 300, 200);
    label_->setGeometry(150, 150, 60, 25);
  }
  void TearDown() override {
    label_.reset();
    owner_.reset();
    if (x_) xcb_disconnect(x_);
  }
  // Another program's window over the owner, mapped.
  xcb_window_t OtherProgramsWindow() {
    const xcb_window_t w = xcb_generate_id(x_);
    xcb_create_window(x_, XCB_COPY_FROM_PARENT, w, Root(x_), 120, 120, 200, 150, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_map_window(x_, w);
    xcb_flush(x_);
    return w;
  }
  static xcb_window_t Id(const QWidget& w) { return static_cast<xcb_window_t>(w.winId()); }
  // Round trips of one call.
  int Counted() {
    g_roundTrips = 0;
    g_asked = g_answered = 0;
    g_counting = true;
    StackJustAbove(label_.get(), owner_.get());
    g_counting = false;
    return g_roundTrips;
  }

  xcb_connection_t* x_ = nullptr;
  std::unique_ptr<QWidget> owner_, label_;
};

// A manager runs (its check window names itself) and restacks on request:
// the label is to go under the first other program's window above its
// owner, passing over the program's own. Shown again, a label costs one
// round trip.
TEST_F(Stacking, ARunningManagerIsAskedToPutTheLabelUnderTheNextOtherWindow) {
  xcb_connection_t* wm = xcb_connect(g_display.c_str(), nullptr);
  ASSERT_FALSE(xcb_connection_has_error(wm));
  const xcb_window_t root = Root(wm);
  const std::uint32_t redirect = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
  ASSERT_EQ(xcb_request_check(wm, xcb_change_window_attributes_checked(wm, root, XCB_CW_EVENT_MASK, &redirect)),
            nullptr)
      << "another client manages the display";
  Claim(wm);

  owner_->show();
  label_->show();
  const xcb_window_t other = OtherProgramsWindow();
  SetList(wm, root, "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW, {Id(*owner_), Id(*label_), other});
  xcb_flush(wm);

  const xcb_atom_t restack = Atom(wm, "_NET_RESTACK_WINDOW");
  for (int shown = 0; shown < 3; ++shown) {
    SCOPED_TRACE(shown);
    const int trips = Counted();
    if (shown > 0) {
      EXPECT_EQ(trips, 1) << "round trips for a label shown again";
    }
    xcb_client_message_event_t asked{};
    ASSERT_TRUE(WaitFor([&] {
      while (xcb_generic_event_t* e = xcb_poll_for_event(wm)) {
        if ((e->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
          const auto* m = reinterpret_cast<xcb_client_message_event_t*>(e);
          if (m->type == restack) asked = *m;
        }
        std::free(e);
      }
      return asked.type == restack;
    })) << "the manager was not asked";
    EXPECT_EQ(asked.window, Id(*label_));
    EXPECT_EQ(asked.data.data32[1], other);
    EXPECT_EQ(asked.data.data32[2], static_cast<std::uint32_t>(XCB_STACK_MODE_BELOW));
  }
  label_->hide();
  owner_->hide();
  xcb_disconnect(wm);
}

// The manager has gone: its check window is no more, while the root still
// names it and lists what it supported. Nobody would take a request; the
// label is put just above its owner directly, under the other program's
// window that covers the owner.
TEST_F(Stacking, AManagerThatHasGoneLeavesTheLabelToBeStackedDirectly) {
  xcb_connection_t* wm = xcb_connect(g_display.c_str(), nullptr);
  ASSERT_FALSE(xcb_connection_has_error(wm));
  Claim(wm);
  xcb_disconnect(wm);  // its windows go with it; the root's properties stay

  owner_->show();
  ASSERT_TRUE(WaitFor([&] { return Viewable(x_, Id(*owner_)); }));
  const xcb_window_t other = OtherProgramsWindow();
  for (int shown = 0; shown < 2; ++shown) {
    SCOPED_TRACE(shown);
    label_->show();
    ASSERT_TRUE(WaitFor([&] {
      const auto order = StackingOrder(x_);
      return Viewable(x_, Id(*label_)) && !order.empty() && order.back() == Id(*label_);
    })) << "the label did not come on top, as a window being mapped does";
    const int trips = Counted();
    if (shown > 0) {
      EXPECT_EQ(trips, 1) << "round trips for a label shown again";
    }
    std::vector<xcb_window_t> order;
    EXPECT_TRUE(WaitFor([&] {
      order = StackingOrder(x_);
      const auto at = std::find(order.begin(), order.end(), Id(*owner_));
      return at != order.end() && at + 2 < order.end() && at[1] == Id(*label_) && at[2] == other;
    })) << "the label is not just above its owner, under the other window";
    label_->hide();
  }
  owner_->hide();
}

}  // namespace
