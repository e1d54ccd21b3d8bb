// The network page (104): the box's network access (automatic address,
// static address, PPPoE or one of the Wi-Fi networks the box found) and
// its port forwarding (UPnP automatic, UPnP with an A/V port of the user's
// choice, or a virtual server with three ports). It opens on the box's
// current mode and offers Finish only: every entry is checked first, then
// the network setting and the ports go to the box and the wizard ends.
#pragma once

#include <cstdint>
#include <string>

#include "dozari_page.h"

class CIPAddressCtrl;
class CReportCtrl;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QWidget;

// The page's mode choice (radio index), and the record's mode for it.
enum NetModeChoice { NET_CHOICE_AUTO = 0, NET_CHOICE_STATIC = 1, NET_CHOICE_PPPOE = 2, NET_CHOICE_WIFI = 3 };
std::uint32_t RecordModeOfChoice(int choice);
// The choice showing a mode the box reports; a mode outside 0 to 3 shows
// the automatic choice.
int ChoiceOfRecordMode(std::uint32_t mode);

// The signal picture of a Wi-Fi entry (0 to 9; -1 for none): one picture
// per fifth of 0 to 100, the secured form one further.
int WifiSignalImage(const std::string& strength, bool secured);

// The highest port the box takes.
constexpr unsigned kMaxBoxPort = 65335;
// RTSP and command ports beside a UPnP A/V port m: m + 2000 and m + 2200,
// or m - 2000 and m - 2200 when either would pass the highest port.
void UpnpManualPorts(unsigned avPort, unsigned& rtspPort, unsigned& cmdPort);

class CNetworkPage : public CDozariPage {
  Q_OBJECT
 public:
  CNetworkPage();

  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  BOOL OnWizardFinish() override;
  void DoDataExchange(CDataExchange* pDX) override;

  void SetTexts();
  // The view of a mode choice, then the port rule.
  void ShowView(int choice);
  // The port radios from the login's port mode and UPnP kind.
  void PortRadiosFromMode();
  // A click in the Wi-Fi list: the password of a secured network.
  void OnWifiClicked();

  int m_nMode = NET_CHOICE_AUTO;
  std::wstring m_strAccount, m_strPassword;  // PPPoE

  QRadioButton* m_modes[4] = {};      // 1008, 1009, 1010, 1168
  CIPAddressCtrl* m_addresses[4] = {};  // 1011 to 1014
  QLineEdit* m_account = nullptr;     // 1015
  QLineEdit* m_password = nullptr;    // 1016
  CReportCtrl* m_wifi = nullptr;      // 1170
  QRadioButton* m_upnpAuto = nullptr;   // 1143
  QRadioButton* m_upnpManual = nullptr; // 1144
  QRadioButton* m_virtual = nullptr;    // 1142
  QLineEdit* m_manualAv = nullptr;    // 1145
  QLineEdit* m_rtspPort = nullptr;    // 1139
  QLineEdit* m_cmdPort = nullptr;     // 1095
  QLineEdit* m_avPort = nullptr;      // 1137

 private:
  void OnCommand(int id);
  void FillWifiList();
  void PortRule();
  // Asks for a secured network's password; false when the user cancelled.
  bool AskWifiPassword(int entry);
  // The chosen Wi-Fi entry's index in the table, -1 when no row is selected.
  int SelectedWifiEntry() const;
  bool Refuse(const char* key, UINT type = MB_ICONINFORMATION);

  QLabel* m_modeHead = nullptr;       // 1018
  QGroupBox* m_staticBox = nullptr;   // 1020
  QLabel* m_addressLabels[4] = {};    // 1022, 1024, 1026, 1028
  QGroupBox* m_pppoeBox = nullptr;    // 1030
  QLabel* m_accountLabel = nullptr;   // 1032
  QLabel* m_passwordLabel = nullptr;  // 1034
  QGroupBox* m_wifiBox = nullptr;     // 1169
  QGroupBox* m_portBox = nullptr;     // 1140
  QLabel* m_manualAvLabel = nullptr;  // 1146
  QLabel* m_portLabels[3] = {};       // 1138, 1135, 1136
};
