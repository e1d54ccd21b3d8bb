#include "platform/ui/window.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>
#include <QWidget>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace {

struct SendState {
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  LRESULT result = 0;

  void finish(LRESULT r) {
    {
      std::lock_guard<std::mutex> lock(m);
      if (done) return;
      done = true;
      result = r;
    }
    cv.notify_all();
  }
};

QEvent::Type MessageEventType() {
  static const QEvent::Type t = static_cast<QEvent::Type>(QEvent::registerEventType());
  return t;
}

class MessageEvent : public QEvent {
 public:
  MessageEvent(UINT m, WPARAM w, LPARAM l, std::any d, std::shared_ptr<SendState> s = nullptr)
      : QEvent(MessageEventType()), msg(m), wParam(w), lParam(l), data(std::move(d)), send(std::move(s)) {}
  // A sent message whose window died before it ran still releases the sender.
  ~MessageEvent() override {
    if (send) send->finish(0);
  }
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
  std::any data;  // owned: dies with the event, delivered or dropped
  std::shared_ptr<SendState> send;
};

// The message being handled on this thread and its data; a handler may
// dispatch others (a same-thread send, a modal loop) before it reads its own.
struct Current {
  UINT msg = 0;
  const std::any* data = nullptr;
};
thread_local Current t_current;

class CurrentScope {
 public:
  CurrentScope(UINT msg, const std::any* data) : saved_(t_current) { t_current = {msg, data}; }
  ~CurrentScope() { t_current = saved_; }
  CurrentScope(const CurrentScope&) = delete;
  CurrentScope& operator=(const CurrentScope&) = delete;

 private:
  Current saved_;
};

class WindowBridge;

struct Registry {
  std::mutex m;
  std::unordered_map<std::uintptr_t, WindowBridge*> live;
  std::uintptr_t next = 1;
};

Registry& registry() {
  static Registry r;
  return r;
}

HWND ToHandle(std::uintptr_t id) { return reinterpret_cast<HWND>(id); }
std::uintptr_t ToId(HWND h) { return reinterpret_cast<std::uintptr_t>(h); }

// A hidden child of the registered object: it receives the posted messages on
// the object's thread and dies with it, which ends the handle.
class WindowBridge : public QObject {
 public:
  WindowBridge(QObject* target, std::uintptr_t id, MessageHandler h)
      : QObject(target), id_(id), handler_(std::move(h)) {
    setObjectName(QStringLiteral("corvane_window_bridge"));
  }
  ~WindowBridge() override { Unlink(); }

  // Removes the handle from the registry; later messages are dropped.
  void Unlink() {
    std::uintptr_t id = id_.exchange(0);
    if (id == 0) return;
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.m);
    r.live.erase(id);
  }

  std::uintptr_t id() const { return id_.load(); }
  void SetHandler(MessageHandler h) { handler_ = std::move(h); }

  LRESULT Dispatch(UINT msg, WPARAM w, LPARAM l, const std::any* data) {
    if (id_.load() == 0) return 0;
    // A copy: the handler may destroy this window while it runs.
    MessageHandler h = handler_;
    const CurrentScope scope(msg, data);
    return h ? h(msg, w, l) : 0;
  }

  bool event(QEvent* e) override {
    // The sender built the event under the registry lock; taking it here
    // makes that hand-over visible to the thread sanitizer (Qt's own queue
    // lock is not instrumented).
    { std::lock_guard<std::mutex> lock(registry().m); }
    if (e->type() != MessageEventType()) return QObject::event(e);
    auto* me = static_cast<MessageEvent*>(e);
    std::shared_ptr<SendState> send = me->send;
    LRESULT r = Dispatch(me->msg, me->wParam, me->lParam, &me->data);
    if (send) send->finish(r);
    return true;
  }

 private:
  std::atomic<std::uintptr_t> id_;
  MessageHandler handler_;
};

WindowBridge* FindBridge(const QObject* object) {
  if (!object) return nullptr;
  for (QObject* c : object->children()) {
    if (auto* b = dynamic_cast<WindowBridge*>(c)) {
      if (b->id() != 0) return b;
    }
  }
  return nullptr;
}

}  // namespace

HWND RegisterWindow(QObject* object, MessageHandler handler) {
  if (!object) return nullptr;
  if (WindowBridge* b = FindBridge(object)) {
    b->SetHandler(std::move(handler));
    return ToHandle(b->id());
  }
  MessageEventType();
  Registry& r = registry();
  std::uintptr_t id;
  {
    std::lock_guard<std::mutex> lock(r.m);
    id = r.next++;
  }
  auto* bridge = new WindowBridge(object, id, std::move(handler));
  {
    std::lock_guard<std::mutex> lock(r.m);
    r.live[id] = bridge;
  }
  return ToHandle(id);
}

void UnregisterWindow(HWND hwnd) {
  WindowBridge* b = nullptr;
  {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.m);
    auto it = r.live.find(ToId(hwnd));
    if (it == r.live.end()) return;
    b = it->second;
  }
  b->Unlink();
  b->deleteLater();
}

HWND HandleFromObject(const QObject* object) {
  WindowBridge* b = FindBridge(object);
  return b ? ToHandle(b->id()) : nullptr;
}

QObject* ObjectFromHandle(HWND hwnd) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.m);
  auto it = r.live.find(ToId(hwnd));
  return it == r.live.end() ? nullptr : it->second->parent();
}

QWidget* WidgetFromHandle(HWND hwnd) {
  QObject* o = ObjectFromHandle(hwnd);
  return o && o->isWidgetType() ? static_cast<QWidget*>(o) : nullptr;
}

BOOL IsWindow(HWND hwnd) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.m);
  return r.live.count(ToId(hwnd)) ? TRUE : FALSE;
}

BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return PostMessage(hwnd, msg, wParam, lParam, std::any());
}

BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, std::any data) {
  Registry& r = registry();
  // Held across postEvent: the bridge cannot finish dying meanwhile, and once
  // it has, Qt drops whatever was queued for it.
  std::lock_guard<std::mutex> lock(r.m);
  auto it = r.live.find(ToId(hwnd));
  if (it == r.live.end()) return FALSE;
  QCoreApplication::postEvent(it->second, new MessageEvent(msg, wParam, lParam, std::move(data)));
  return TRUE;
}

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return SendMessage(hwnd, msg, wParam, lParam, std::any());
}

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, std::any data) {
  Registry& r = registry();
  std::unique_lock<std::mutex> reg(r.m);
  auto it = r.live.find(ToId(hwnd));
  if (it == r.live.end()) return 0;
  WindowBridge* b = it->second;
  if (b->thread() == QThread::currentThread()) {
    // Same thread: nobody else can delete the bridge while we call it.
    reg.unlock();
    return b->Dispatch(msg, wParam, lParam, &data);
  }
  auto state = std::make_shared<SendState>();
  QCoreApplication::postEvent(b, new MessageEvent(msg, wParam, lParam, std::move(data), state));
  reg.unlock();
  std::unique_lock<std::mutex> lock(state->m);
  state->cv.wait(lock, [&] { return state->done; });
  return state->result;
}

const std::any* CurrentMessageData(UINT msg) {
  const Current& c = t_current;
  return c.msg == msg && c.data && c.data->has_value() ? c.data : nullptr;
}
