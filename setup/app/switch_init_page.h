// The start page (145): the user picks the wizard's task, reads what it
// does beside its picture, and Next starts it: the login page for set-up,
// remote assistance and the cable region, the PC test page for the guide;
// the UPnP test runs here and its result shows in the information text.
// The guide and the cable region are not offered (their radios stay
// hidden), nor is the language list.
#pragma once

#include "dozari_page.h"

class QAbstractButton;
class QComboBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QRadioButton;

// The start page's choices (the set-up client's m_nSetupChoice).
enum SetupChoice { CHOICE_SETUP = 0, CHOICE_GUIDE = 1, CHOICE_UPNP = 2, CHOICE_ASSIST = 3, CHOICE_REGION = 4 };

// The UPnP test state: 3 not tested, else the last result (-1 failed,
// 0 no router, 1 mapped, 2 port refused).
constexpr int UPNP_NOT_TESTED = 3;

// The test's port from a random value of 0 to 32767: 5000 to 64999.
int UpnpTestPort(int r);
// The test result of a UPnP result code.
int UpnpTestResult(int code);

class CSwitchInitPage : public CDozariPage {
  Q_OBJECT
 public:
  CSwitchInitPage();

  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  LRESULT OnWizardNext() override;
  void DoDataExchange(CDataExchange* pDX) override;

  // The captions, the chosen task's text, picture and colours, and the
  // Next button's label.
  void UpdateSwitchTexts();
  // Language list: the new language for the texts, kept in configure.ini.
  void OnLanguageChanged(int selection);
  // Maps a UDP port on the router and removes it again.
  int RunUpnpTest();

  int m_nChoice = CHOICE_SETUP;
  int m_nUpnpState = UPNP_NOT_TESTED;

  QRadioButton* m_radios[5] = {};  // 1117, 1118, 1127, 1151, 1160
  QComboBox* m_language = nullptr;  // 1123
  QPlainTextEdit* m_info = nullptr; // 1129
  QLabel* m_note = nullptr;         // 1133
  QLabel* m_pictures[5] = {};       // 1120, 1121, 1128, 1155, 1161

 private:
  void OnCommand(int id);
  QColor InfoColour() const;

  QGroupBox* m_switchPane = nullptr;  // 1119
  QGroupBox* m_langPane = nullptr;    // 1122
  QLabel* m_langLabel = nullptr;      // 1134
};
