// The login page (103): each time it is shown it searches the PC's networks
// for boxes and lists them (full ID, address, MAC); Next logs in to the
// chosen box and, by the start page's task, reads what the next page needs
// and goes there. A double click on a box hands it to the client program:
// its ID becomes the client's remembered box and the client starts; the
// wizard stays open.
#pragma once

#include "dozari_page.h"
#include "platform/ui/window.h"

class CTextProgressCtrl;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

// The progress bar's timer.
constexpr UINT_PTR IDT_LOGIN_PROGRESS = 1;

class CLoginPage : public CDozariPage {
  Q_OBJECT
 public:
  CLoginPage();
  ~CLoginPage() override;

  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  LRESULT OnWizardNext() override;
  LRESULT OnWizardBack() override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

  void SetTexts();
  // Clears the list and starts a new search; every wizard button is off
  // until it ends.
  void StartBoxSearch();
  // The set-up client's boxes, in the order they answered; the first selected.
  void FillBoxList();
  // Hands the selected box to the client program.
  void OnDoubleClick();

  int m_nProgress = 0;  // 0 to 100
  QTableWidget* m_list = nullptr;          // 1036
  QPushButton* m_search = nullptr;         // 1037
  CTextProgressCtrl* m_progress = nullptr; // 1039

 private:
  QLabel* m_listLabel = nullptr;      // 1062
  QLabel* m_progressLabel = nullptr;  // 1063
  QPlainTextEdit* m_info = nullptr;   // 1129
};
