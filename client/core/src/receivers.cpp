#include "core/receivers.h"

#include <QObject>
#include <QString>

#include "core/app.h"

namespace {

std::atomic<HWND>& Slot(TZ_UI_Receiver r) { return theApp.m_hEventWnd[static_cast<int>(r)]; }

// Empties the slot only when it still holds `h`.
void ClearIfStill(TZ_UI_Receiver r, HWND h) {
  if (!h) return;
  HWND expected = h;
  Slot(r).compare_exchange_strong(expected, nullptr);
}

// A child of the receiving window: it dies with the window and lets go of the
// receiver then. One per window and receiver.
class ReceiverGuard : public QObject {
 public:
  ReceiverGuard(QObject* window, TZ_UI_Receiver r, HWND h) : QObject(window), r_(r), h_(h) {
    setObjectName(Name(r));
  }
  ~ReceiverGuard() override { ClearIfStill(r_, h_); }
  static QString Name(TZ_UI_Receiver r) {
    return QStringLiteral("corvane_receiver_guard_%1").arg(static_cast<int>(r));
  }
  void SetHandle(HWND h) { h_ = h; }

 private:
  TZ_UI_Receiver r_;
  HWND h_;
};

}  // namespace

HWND ReceiverWindow(TZ_UI_Receiver r) { return Slot(r).load(); }

HWND RegisterReceiver(TZ_UI_Receiver r, QObject* window) {
  const HWND h = HandleFromObject(window);
  if (!h) return nullptr;
  auto* guard = window->findChild<ReceiverGuard*>(ReceiverGuard::Name(r), Qt::FindDirectChildrenOnly);
  if (guard)
    guard->SetHandle(h);
  else
    new ReceiverGuard(window, r, h);
  Slot(r) = h;
  return h;
}

void ClearReceiver(TZ_UI_Receiver r, const QObject* window) {
  ClearIfStill(r, HandleFromObject(window));
}

void ClearAllReceivers() {
  for (auto& slot : theApp.m_hEventWnd) slot = nullptr;
}
