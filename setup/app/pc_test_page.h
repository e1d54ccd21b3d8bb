// The PC test page (132): is the PC on the Internet, do the relay servers
// answer, what connection it has and, behind a router, does UPnP let
// datagrams in; then it leads on: to the PPPoE page for a PC that dials
// itself, to the static address page for a fixed public address, or it says
// what is missing. The test runs on its worker (CPCTest) each time the page
// is shown and again on button 1046; the page shows its step, progress and
// result. Back returns to the start page. Cancelling the wizard mid-test
// stops the worker, which takes its mapping off the router first.
#pragma once

#include <functional>
#include <memory>

#include "controls/property_sheet.h"
#include "setup/pc_test.h"

class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class CTextProgressCtrl;

class CPCTestPage : public CPropertyPage {
  Q_OBJECT
 public:
  // The worker of the program's settings and the PC's network.
  CPCTestPage();
  // A given worker (tests).
  explicit CPCTestPage(std::unique_ptr<CPCTest> test);
  ~CPCTestPage() override;

  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  LRESULT OnWizardBack() override;
  BOOL OnQueryCancel() override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

  CPCTest& Test() { return *m_test; }

  static constexpr UINT_PTR kTimerId = 1;
  static constexpr UINT kTimerMs = 200;
  static constexpr int kStartPage = 0, kPPPoEPage = 6, kStaticIpPage = 7;

 private:
  void SetTexts();
  void ClearResults();
  void StartTest();
  void ShowState();
  void PostWizButtons(DWORD mask);
  void Back() { PostWizButtons(PSWIZB_BACK); }
  int Message(const char* key, UINT type = MB_OK);
  void Lead(int note, int page);

  std::unique_ptr<CPCTest> m_test;
  QGroupBox* m_group = nullptr;          // 1068
  QPushButton* m_start = nullptr;        // 1046
  QLabel* m_step = nullptr;              // 1091
  CTextProgressCtrl* m_progress = nullptr;  // 1087
  QLabel* m_heading = nullptr;           // 1092
  QPlainTextEdit* m_result = nullptr;    // 1089
};
