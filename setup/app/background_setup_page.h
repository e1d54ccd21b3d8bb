// What the static address and PPPoE pages share: Finish (after the page's
// own checks) searches the LAN with every button off; the first box found
// gets the page's setting from a worker thread, which logs in with the
// box's factory account; a progress bar follows it all and each outcome
// ends in a message that offers Finish again, or ends the wizard.
#pragma once

#include <atomic>

#include "dozari_page.h"
#include "setup/setup_worker.h"
#include "setup/text_progress_ctrl.h"


constexpr UINT_PTR IDT_SETUP_PROGRESS = 1;
constexpr int kSetupProgressMax = 150;

class CBackgroundSetupPage : public CDozariPage {
  Q_OBJECT
 public:
  explicit CBackgroundSetupPage(UINT nIDTemplate);
  ~CBackgroundSetupPage() override;

  BOOL OnSetActive() override;
  // Cancel: a worker in progress is woken and joined.
  void OnReset() override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

  std::atomic<int> m_nProgress{0};
  CTextProgressCtrl* m_progress = nullptr;
  CSetupWorker m_worker;

 protected:
  virtual void SetTexts() = 0;
  // What the worker hands to the logged-in client.
  virtual CSetupWorker::Setting Setting() = 0;
  // The progress bar (range 0 to 150) and its 200 ms timer.
  CTextProgressCtrl* MakeProgress(int id);
  // After the page's checks: every button off and a new search.
  void StartSearch();
};
