// The background set-up of the static address and PPPoE pages: with the
// first box the search found, link and log in with the box's factory
// account, then hand the page's setting to the set-up client. It never
// touches a window: the progress is an atomic the page's timer reads, and
// the outcome is posted to the page and kept for a reader after Join.
// Cancel wakes a link or a reply wait in progress (the client's Abort) and
// joins the thread, so nothing of it outlives the page.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "platform/ui/window.h"
#include "setup/box_setup_client.h"

// Outcomes posted to the page (wParam and lParam 0).
constexpr UINT WM_SETUP_LOGIN_FAILED = 2036;
constexpr UINT WM_SETUP_REFUSED = 2037;
constexpr UINT WM_SETUP_ACCEPTED = 2038;

class CSetupWorker {
 public:
  // The page's setting, handed to the logged-in client: true when the box
  // accepted it.
  using Setting = std::function<bool(CBoxSetupClient&)>;

  CSetupWorker() = default;
  ~CSetupWorker() { Cancel(); }
  CSetupWorker(const CSetupWorker&) = delete;
  CSetupWorker& operator=(const CSetupWorker&) = delete;

  // Starts on the client's first box; false (nothing started) when the box
  // list is empty or a worker runs. Each step adds 10 to progress.
  bool Start(CBoxSetupClient& client, HWND notify, std::atomic<int>& progress, Setting setting);
  // Wakes the worker and joins it; nothing is posted after it returns.
  void Cancel();
  // Waits for the worker to end by itself.
  void Join();
  bool Running() const { return m_thread.joinable() && !m_done; }
  // The message the worker posted, 0 while it has none.
  UINT Outcome() const { return m_outcome; }

 private:
  CBoxSetupClient* m_client = nullptr;
  std::thread m_thread;
  std::atomic<bool> m_done{false};
  std::atomic<UINT> m_outcome{0};
};
