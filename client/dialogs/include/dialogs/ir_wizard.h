// The IR learning wizard: a two-page wizard on the skinned property sheet.
// The type page starts a new profile, continues the stored one, uploads a
// .rpl file to the box or downloads the box's table into one; the learn
// page runs learning on the remote pad and logs each key's result.
//
// State shared with the pad lives in the settings store:
//   m_nIRLearnState  1 while a wizard is open (a second one is not opened)
//   m_nIRLearnKey    what the type page chose for the learn page: 0 a new
//                    profile, 1 the stored one (-1 before any choice)
//   m_nIRPendingKey  0 while the box learns a key, 1 after its answer or a
//                    key sent (-1 before any)
#pragma once

#include <QFont>
#include <QPointer>

#include <string>
#include <vector>

#include "controls/property_sheet.h"

class QListWidget;
class QPushButton;
class QRadioButton;

// 1 while learning runs.
extern int g_bIRLearning;

class CIRTypeSelPage : public CPropertyPage {
 public:
  static constexpr UINT kTemplate = 247;
  static constexpr int kFirstRadio = 35002;  // New, Modify, Upload, Download

  CIRTypeSelPage();
  ~CIRTypeSelPage() override;

  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  LRESULT OnWizardNext() override;
  void OnCancel() override;
  void DoDataExchange(CDataExchange* pDX) override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

  void OnUploadOK();
  void OnUploadFailed();
  void OnIRTableFailed();
  void OnIRTableDownloaded(const std::vector<std::uint8_t>& table);
  // Ends the wizard from the page.
  void CloseWizard();

  int m_nType = 0;
  bool m_bWaitCursor = false;
  std::wstring m_strFileTitle;
  std::wstring m_strFilePath;
  std::wstring m_strSavePath;
  std::wstring m_strSetName;
  std::wstring m_strAVName;
  std::wstring m_strCAMName;
  QFont m_font;
  QRadioButton* m_radios[4] = {};

 private:
  void Upload();
  void Download();
  void EndWaitCursor();
};

class CIRLearPage : public CPropertyPage {
 public:
  static constexpr UINT kTemplate = 246;
  static constexpr int kLearnButton = 35000;
  static constexpr int kLogList = 35001;
  static constexpr UINT_PTR kButtonTimer = 1;     // one second: the Stop button's state
  static constexpr UINT_PTR kReadTableTimer = 2;  // the pause before reading the table back

  CIRLearPage();
  ~CIRLearPage() override;

  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  void OnCancel() override;
  BOOL OnWizardFinish() override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

  void ToggleLearning();
  void OnTimer(UINT_PTR id);
  void OnIRTableReceived(const std::vector<std::uint8_t>& table);
  void ReadIRTableFromBox();
  void AddLogLine(const std::wstring& text);
  // A close while learning: the box stops learning, so does the pad.
  void StopLearningOnClose();

  QListWidget* m_list = nullptr;
  QPushButton* m_btnLearn = nullptr;
  QFont m_font;
  UINT_PTR m_nTimer = 0;

 private:
  void SendLearnCommand(std::uint32_t type);
  void SetLearnControls(bool learning);
};

class CWizardFrame : public CPropertySheet {
 public:
  explicit CWizardFrame(QWidget* parent);
  ~CWizardFrame() override;
  BOOL OnInitDialog() override;
  void done(int r) override;

  CIRTypeSelPage m_typePage;
  CIRLearPage m_learnPage;

 protected:
  void reject() override;
};

// The pad's Setting button: runs the wizard unless one is open.
void OpenIRWizard();
