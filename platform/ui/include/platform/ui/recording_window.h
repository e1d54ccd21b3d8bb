// A window for tests: records every message it receives and lets a test wait
// for one with a time-out.
#pragma once

#include <QWidget>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/ui/window.h"

class RecordingWindow : public QWidget {
 public:
  struct Message {
    UINT msg = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
  };

  explicit RecordingWindow(QWidget* parent = nullptr);
  ~RecordingWindow() override;

  HWND hwnd() const { return hwnd_; }

  // Runs after a message is recorded (e.g. to free an owned lParam); its
  // result is what SendMessage returns.
  void setHandler(MessageHandler h);

  std::vector<Message> messages() const;
  int count(UINT msg) const;
  void clear();

  // Waits for the first message `msg` not yet returned by an earlier waitFor.
  // On the window's own thread it keeps processing events meanwhile.
  bool waitFor(UINT msg, int timeoutMs, Message* out = nullptr);

 private:
  LRESULT onMessage(UINT msg, WPARAM w, LPARAM l);

  HWND hwnd_ = nullptr;
  mutable std::mutex m_;
  std::condition_variable cv_;
  std::vector<Message> got_;
  std::vector<bool> taken_;
  MessageHandler handler_;
};
