/*
 * Gives a widget a window handle, records each message sent to it and passes it on to an optional
 * handler. waitFor() takes messages from the record one by one, while messages() and count() still
 * see the taken ones. got_ and taken_ must stay equally long, one flag to a message, and m_ guards
 * both and the handler.
 */
#include "platform/ui/recording_window.h"

#include <QCoreApplication>
#include <QThread>

#include <chrono>

RecordingWindow::RecordingWindow(QWidget* parent) : QWidget(parent) {
  hwnd_ = RegisterWindow(this, [this](UINT m, WPARAM w, LPARAM l) { return onMessage(m, w, l); });
}

RecordingWindow::~RecordingWindow() { UnregisterWindow(hwnd_); }

void RecordingWindow::setHandler(MessageHandler h) {
  std::lock_guard<std::mutex> lock(m_);
  handler_ = std::move(h);
}

LRESULT RecordingWindow::onMessage(UINT msg, WPARAM w, LPARAM l) {
  MessageHandler h;
  {
    std::lock_guard<std::mutex> lock(m_);
    got_.push_back({msg, w, l});
    taken_.push_back(false);
    // Copied so that it runs unlocked: a handler that calls count() or setHandler() would
    // otherwise deadlock.
    h = handler_;
  }
  cv_.notify_all();
  return h ? h(msg, w, l) : 0;
}

std::vector<RecordingWindow::Message> RecordingWindow::messages() const {
  std::lock_guard<std::mutex> lock(m_);
  return got_;
}

int RecordingWindow::count(UINT msg) const {
  std::lock_guard<std::mutex> lock(m_);
  int n = 0;
  for (const Message& m : got_) n += m.msg == msg ? 1 : 0;
  return n;
}

void RecordingWindow::clear() {
  std::lock_guard<std::mutex> lock(m_);
  got_.clear();
  taken_.clear();
}

bool RecordingWindow::waitFor(UINT msg, int timeoutMs, Message* out) {
  using namespace std::chrono;
  const auto deadline = steady_clock::now() + milliseconds(timeoutMs);
  const bool ownThread = thread() == QThread::currentThread();
  for (;;) {
    // Sleeping on the window's own thread would hold up its events, so they are run here, before
    // the lock that onMessage() needs.
    if (ownThread) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    std::unique_lock<std::mutex> lock(m_);
    for (size_t i = 0; i < got_.size(); ++i) {
      if (!taken_[i] && got_[i].msg == msg) {
        taken_[i] = true;
        if (out) *out = got_[i];
        return true;
      }
    }
    // Checked after the search, so a timeout of 0 still looks once.
    if (steady_clock::now() >= deadline) return false;
    cv_.wait_for(lock, milliseconds(ownThread ? 2 : 50));
  }
}
