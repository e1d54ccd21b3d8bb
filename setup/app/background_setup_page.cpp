/*
 * Drives a background set-up from window messages. StartSearch turns the buttons off and starts
 * the client's search; the search's end starts the worker, and the worker's result arrives as one
 * of three messages, each of which joins the worker before anything is shown. Progress is kept in
 * one atomic count, which a timer copies to the bar.
 */
#include "background_setup_page.h"

#include <algorithm>

#include "platform/ui/timers.h"
#include "setup/box_setup_client.h"
#include "setup/text_progress_ctrl.h"
#include "wizard_frame.h"

CBackgroundSetupPage::CBackgroundSetupPage(UINT nIDTemplate) : CDozariPage(nIDTemplate) {}

CBackgroundSetupPage::~CBackgroundSetupPage() {
  m_worker.Cancel();
  if (GetSafeHwnd()) KillTimer(GetSafeHwnd(), IDT_SETUP_PROGRESS);
}

CTextProgressCtrl* CBackgroundSetupPage::MakeProgress(int id) {
  m_progress = new CTextProgressCtrl(this, id);
  m_progress->setFixedHeight(20);
  m_progress->SetRange(0, kSetupProgressMax);
  SetTimer(GetSafeHwnd(), IDT_SETUP_PROGRESS, 200);
  return m_progress;
}

BOOL CBackgroundSetupPage::OnSetActive() {
  SetTexts();
  PostWizButtons(PSWIZB_FINISH);
  return CPropertyPage::OnSetActive();
}

void CBackgroundSetupPage::OnReset() { m_worker.Cancel(); }

void CBackgroundSetupPage::StartSearch() {
  // No button stays on, so a second search cannot be started from the page; the outcomes handled
  // in WindowProc bring Finish back.
  PostWizButtons(0);
  if (CBoxSetupClient* client = Client()) {
    client->ClearBoxes();
    client->StartSearch(GetSafeHwnd());
  }
}

LRESULT CBackgroundSetupPage::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  CBoxSetupClient* client = Client();
  // After Cancel a late search or worker report has nobody left to tell.
  const bool late = Frame() && Frame()->Ended();
  // The range test needs the worker's result messages numbered in a row, with
  // WM_SETUP_LOGIN_FAILED first and WM_SETUP_ACCEPTED last.
  if (late && (msg == WM_SEARCH_DONE || (msg >= WM_SETUP_LOGIN_FAILED && msg <= WM_SETUP_ACCEPTED))) {
    m_worker.Join();
    return 0;
  }
  switch (msg) {
    case WM_TIMER:
      // Search steps of 10 may pass the end of the bar: a count of 160 is shown as 150.
      if (wParam == IDT_SETUP_PROGRESS && m_progress)
        m_progress->SetProgress(std::min<int>(m_nProgress, kSetupProgressMax));
      return 0;
    case WM_SEARCH_PROGRESS:
      m_nProgress += 10;
      return 0;
    case WM_SEARCH_DONE:
      TellAddressHelper();
      if (!client || client->m_nBoxCount == 0) {
        Message("IDS_SEARCH_COMPLETE");
        PostWizButtons(PSWIZB_FINISH);
        return 0;
      }
      // Setting() is asked here, when the search has ended, not when Finish was pressed.
      m_worker.Start(*client, GetSafeHwnd(), m_nProgress, Setting());
      return 0;
    case WM_SETUP_LOGIN_FAILED:
      m_worker.Join();
      if (client && client->m_bPeerChanged)
        Message("IDS_BOX_MAC_CHANGED", kCaptionGuide, MB_ICONWARNING);
      else
        Message("IDS_DEVICE_LOGIN_FAIL", kCaptionGuide, MB_ICONINFORMATION);
      PostWizButtons(PSWIZB_FINISH);
      return 0;
    case WM_SETUP_REFUSED:
      m_worker.Join();
      Message("IDS_SET_FAIL_RETRY", kCaptionGuide, MB_ICONINFORMATION);
      PostWizButtons(PSWIZB_FINISH);
      return 0;
    case WM_SETUP_ACCEPTED:
      m_worker.Join();
      m_nProgress = kSetupProgressMax;
      // Yes ends the wizard after a second message; No closes the client and leaves the page open
      // with Finish on.
      if (Message("IDS_SET_OK_EXIT_PROMPT", kCaptionGuide, MB_YESNO) == IDYES) {
        Message("IDS_SET_OK_EXIT_PPPOE");
        if (CWizardFrame* f = Frame()) f->EndDialog(ID_WIZFINISH);
      } else {
        if (client) client->Close();
        PostWizButtons(PSWIZB_FINISH);
      }
      return 0;
    default:
      return CDozariPage::WindowProc(msg, wParam, lParam);
  }
}
