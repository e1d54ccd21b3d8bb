/*
 * Edits how the box joins the network and which ports it uses, and sends both on Finish.
 * OnInitDialog builds the views of all modes in one place, and ShowView shows the one that fits
 * the chosen mode and enables its controls. OnSetActive asks the box for its present mode and
 * address; the port radios come from what the client holds. The Wi-Fi list is a view of the
 * client's scan table: rows carry table indexes, and a typed password is written into the table
 * itself. OnWizardFinish checks all entries first, then builds the network record and sends it,
 * followed by the ports.
 */
#include "network_page.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cstdlib>
#include <cstring>

#include "controls/skin_loader.h"
#include "dlg_input_pwd.h"
#include "net/wire.h"
#include "platform/base/text.h"
#include "platform/ui/commands.h"
#include "setup/ansi_validator.h"
#include "setup/box_setup_client.h"
#include "setup/ip_address_ctrl.h"
#include "setup/report_ctrl.h"
#include "setup/texts.h"

namespace {

// The index is the NET_CHOICE value: OnCommand passes it to ShowView, and OnSetActive uses it to
// pick a radio.
constexpr int kModeIds[4] = {1008, 1009, 1010, 1168};
constexpr const wchar_t* kModeKeys[3] = {L"IDC_RADIO_AUTOMIC", L"IDC_RADIO_STATIC", L"IDC_RADIO_PPPoE"};
constexpr int kAddressIds[4] = {1011, 1012, 1013, 1014};
constexpr int kAddressLabelIds[4] = {1022, 1024, 1026, 1028};
constexpr const wchar_t* kAddressKeys[4] = {L"IDC_STATIC_IPADDRESS", L"IDC_STATIC_SUBNET_MASK",
                                            L"IDC_STATIC_DEFAULT_GATEWAY", L"IDC_STATIC_DNS_SERVER"};
// The order is RTSP, command, A/V, the same as vsEdits in OnInitDialog, so each label lands beside
// its own edit.
constexpr int kPortLabelIds[3] = {1138, 1135, 1136};
constexpr const wchar_t* kPortKeys[3] = {L"IDS_STC_RTSPPORT", L"IDS_STC_COMMANDPORT", L"IDS_STC_AVPORT"};
constexpr const wchar_t* kWifiHeadings = L"WiFi Name,0;WiFi Name,145;Description,220;Conn Status,0;Signal,60";
constexpr int kSignalBitmap = 167;
constexpr int kSignalImageWidth = 36;
constexpr std::size_t kPppoeChars = 29;

QString T(const wchar_t* key) { return QString::fromStdWString(GetText(key)); }

// One entry of the box's Wi-Fi table.
struct WifiEntry {
  // Points into the client's table and owns nothing, so a write through it changes the table, and
  // it is valid only as long as the table is.
  std::uint8_t* p;
  std::string Text(std::size_t off, std::size_t width) const {
    return ReadField(reinterpret_cast<const char*>(p + off), width);
  }
  std::string Strength() const { return Text(0, 8); }
  std::string Name() const { return Text(8, 32); }
  // Anything but "NONE" counts as secured, an empty type included, so in doubt the user is asked
  // for a password.
  bool Secured() const { return Text(40, 48) != "NONE"; }
  std::string Password() const { return Text(WIFI_ENTRY_PASSWORD_OFFSET, WIFI_ENTRY_PASSWORD_FIELD); }
};

// The first byte is the count the box reported; the cap keeps an overlarge one from leading past
// the table.
int WifiCount(const WifiScanTable& t) { return std::min<int>(t[0], static_cast<int>(WIFI_SCAN_MAX_ENTRIES)); }
// The entries follow the count byte without gaps: entry 0 starts at 1, entry 2 at 1 + 2 *
// WIFI_SCAN_ENTRY_SIZE. The caller checks i against WifiCount.
WifiEntry Entry(WifiScanTable& t, int i) { return {t.data() + 1 + static_cast<std::size_t>(i) * WIFI_SCAN_ENTRY_SIZE}; }

// A port typed in an edit: 1 to the box's highest port; false for anything else.
bool ReadPort(const QLineEdit* e, unsigned& port) {
  bool ok = false;
  const unsigned v = e->text().trimmed().toUInt(&ok);
  // toUInt already fails on an empty text, a sign of minus or letters; the range then rules out 0
  // and too high a port. The output is left untouched on failure.
  if (!ok || v < 1 || v > kMaxBoxPort) return false;
  port = v;
  return true;
}

QLineEdit* PortEdit(QWidget* parent, int id) {
  auto* e = new QLineEdit(parent);
  SetControlId(e, id);
  e->setMaxLength(5);
  e->setFixedWidth(64);
  return e;
}

}  // namespace

// Translates the radio's index to the box's number for the mode; an unknown choice falls back to
// automatic. ChoiceOfRecordMode is its inverse, and a new mode needs a case in both.
std::uint32_t RecordModeOfChoice(int choice) {
  switch (choice) {
    case NET_CHOICE_STATIC: return BOX_NET_MODE_STATIC;
    case NET_CHOICE_PPPOE: return BOX_NET_MODE_PPPOE;
    case NET_CHOICE_WIFI: return BOX_NET_MODE_WIFI;
    default: return BOX_NET_MODE_AUTO;
  }
}

int ChoiceOfRecordMode(std::uint32_t mode) {
  switch (mode) {
    case BOX_NET_MODE_PPPOE: return NET_CHOICE_PPPOE;
    case BOX_NET_MODE_STATIC: return NET_CHOICE_STATIC;
    case BOX_NET_MODE_WIFI: return NET_CHOICE_WIFI;
    // An unknown mode from the box also shows as automatic, so the result is usable as an index
    // into m_modes.
    default: return NET_CHOICE_AUTO;
  }
}

// Picks one of the ten signal pictures: five strengths in steps of 20, each as an open and a
// secured one. A strength of "55" gives 4, or 5 when secured; "100" secured gives 9. Outside 0 to
// 100 the result is -1, meaning no picture. A text without a number reads as 0 and gets the
// weakest.
int WifiSignalImage(const std::string& strength, bool secured) {
  const long s = std::strtol(strength.c_str(), nullptr, 10);
  if (s < 0 || s > 100) return -1;
  const int image = s <= 20 ? 0 : s <= 40 ? 2 : s <= 60 ? 4 : s <= 80 ? 6 : 8;
  return image + (secured ? 1 : 0);
}

// Derives the other two ports from the A/V port the user typed. Normally they lie above it: 8000
// gives RTSP 10000 and command 10200. If either sum would pass kMaxBoxPort, both go below instead,
// so the pair stays on one side; with a highest port of 65535, 64000 gives 62000 and 61800.
void UpnpManualPorts(unsigned avPort, unsigned& rtspPort, unsigned& cmdPort) {
  if (avPort + 2000 > kMaxBoxPort || avPort + 2200 > kMaxBoxPort) {
    rtspPort = avPort - 2000;
    cmdPort = avPort - 2200;
  } else {
    rtspPort = avPort + 2000;
    cmdPort = avPort + 2200;
  }
}

CNetworkPage::CNetworkPage() : CDozariPage(104) {}

// Builds all controls first, then hides the views, fills in the ports and the Wi-Fi list, and
// connects the clicks last. Which view appears is left to OnSetActive or to the user's click.
BOOL CNetworkPage::OnInitDialog() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 12, 16, 8);
  layout->setSpacing(8);

  m_modeHead = new QLabel(this);
  SetControlId(m_modeHead, 1018);
  layout->addWidget(m_modeHead);
  auto* modes = new QWidget(this);  // its own radio group
  auto* modeLayout = new QGridLayout(modes);
  modeLayout->setContentsMargins(12, 0, 0, 0);
  modeLayout->setVerticalSpacing(4);
  for (int i = 0; i < 4; ++i) {
    m_modes[i] = new QRadioButton(modes);
    SetControlId(m_modes[i], kModeIds[i]);
    // Two columns, two rows: index 3 goes to row 1, column 1.
    modeLayout->addWidget(m_modes[i], i / 2, i % 2);
  }
  // This name is the same in each language, so SetTexts handles only the first three radios.
  m_modes[NET_CHOICE_WIFI]->setText(QStringLiteral("WiFi"));
  layout->addWidget(modes);

  // The three mode views share one place.
  auto* views = new QWidget(this);
  // A fixed height keeps the port box below from moving when one view replaces another.
  views->setFixedHeight(168);
  auto* viewLayout = new QVBoxLayout(views);
  viewLayout->setContentsMargins(0, 0, 0, 0);

  m_staticBox = new QGroupBox(views);
  SetControlId(m_staticBox, 1020);
  auto* staticGrid = new QGridLayout(m_staticBox);
  for (int i = 0; i < 4; ++i) {
    m_addressLabels[i] = new QLabel(m_staticBox);
    SetControlId(m_addressLabels[i], kAddressLabelIds[i]);
    m_addresses[i] = new CIPAddressCtrl(m_staticBox, kAddressIds[i]);
    staticGrid->addWidget(m_addressLabels[i], i, 0);
    staticGrid->addWidget(m_addresses[i], i, 1);
  }
  viewLayout->addWidget(m_staticBox);

  m_pppoeBox = new QGroupBox(views);
  SetControlId(m_pppoeBox, 1030);
  auto* pppoeGrid = new QGridLayout(m_pppoeBox);
  m_accountLabel = new QLabel(m_pppoeBox);
  SetControlId(m_accountLabel, 1032);
  m_passwordLabel = new QLabel(m_pppoeBox);
  SetControlId(m_passwordLabel, 1034);
  m_account = new QLineEdit(m_pppoeBox);
  SetControlId(m_account, 1015);
  m_password = new QLineEdit(m_pppoeBox);
  SetControlId(m_password, 1016);
  m_password->setEchoMode(QLineEdit::Password);
  // 29 characters, and never more than the record's field holds.
  for (QLineEdit* e : {m_account, m_password}) {
    e->setMaxLength(static_cast<int>(kPppoeChars));
    e->setValidator(new CAnsiFieldValidator(NET_SETTING_TEXT_FIELD - 1, e));
  }
  pppoeGrid->addWidget(m_accountLabel, 0, 0);
  pppoeGrid->addWidget(m_account, 0, 1);
  pppoeGrid->addWidget(m_passwordLabel, 1, 0);
  pppoeGrid->addWidget(m_password, 1, 1);
  pppoeGrid->setRowStretch(2, 1);
  viewLayout->addWidget(m_pppoeBox);

  m_wifiBox = new QGroupBox(QStringLiteral("WiFi"), views);
  SetControlId(m_wifiBox, 1169);
  auto* wifiLayout = new QVBoxLayout(m_wifiBox);
  m_wifi = new CReportCtrl(m_wifiBox, 1170);
  m_wifi->horizontalHeader()->hide();
  m_wifi->verticalHeader()->setDefaultSectionSize(22);
  wifiLayout->addWidget(m_wifi);
  viewLayout->addWidget(m_wifiBox);
  layout->addWidget(views);

  m_portBox = new QGroupBox(this);
  SetControlId(m_portBox, 1140);
  auto* portGrid = new QGridLayout(m_portBox);
  m_upnpAuto = new QRadioButton(m_portBox);
  SetControlId(m_upnpAuto, 1143);
  m_upnpManual = new QRadioButton(m_portBox);
  SetControlId(m_upnpManual, 1144);
  m_virtual = new QRadioButton(m_portBox);
  SetControlId(m_virtual, 1142);
  m_manualAv = PortEdit(m_portBox, 1145);
  m_manualAvLabel = new QLabel(QStringLiteral("AV"), m_portBox);
  SetControlId(m_manualAvLabel, 1146);
  m_rtspPort = PortEdit(m_portBox, 1139);
  m_cmdPort = PortEdit(m_portBox, 1095);
  m_avPort = PortEdit(m_portBox, 1137);
  // Admits digits only; the real limits are applied by ReadPort at Finish, where 0 and 99999 are
  // refused.
  for (QLineEdit* e : {m_cmdPort, m_avPort}) e->setValidator(new QIntValidator(0, 99999, e));
  portGrid->addWidget(m_upnpAuto, 0, 0, 1, 4);
  auto* manualRow = new QHBoxLayout;
  manualRow->addWidget(m_upnpManual);
  manualRow->addWidget(m_manualAv);
  manualRow->addWidget(m_manualAvLabel);
  manualRow->addStretch(1);
  portGrid->addLayout(manualRow, 1, 0, 1, 4);
  portGrid->addWidget(m_virtual, 2, 0, 1, 4);
  auto* vsRow = new QHBoxLayout;
  vsRow->setContentsMargins(22, 0, 0, 0);
  QLineEdit* vsEdits[3] = {m_rtspPort, m_cmdPort, m_avPort};
  for (int i = 0; i < 3; ++i) {
    m_portLabels[i] = new QLabel(m_portBox);
    SetControlId(m_portLabels[i], kPortLabelIds[i]);
    vsRow->addWidget(m_portLabels[i]);
    vsRow->addWidget(vsEdits[i]);
    vsRow->addSpacing(8);
  }
  vsRow->addStretch(1);
  portGrid->addLayout(vsRow, 3, 0, 1, 4);
  layout->addWidget(m_portBox);
  layout->addStretch(1);

  // 1. Every view hidden.
  for (int i = 0; i < 4; ++i) {
    // If the box does not answer in OnSetActive, this state stays until the user picks a mode.
    m_addresses[i]->setEnabled(false);
    m_addressLabels[i]->setEnabled(false);
  }
  m_staticBox->hide();
  for (QWidget* w : std::initializer_list<QWidget*>{m_account, m_password, m_accountLabel, m_passwordLabel})
    w->setEnabled(false);
  m_pppoeBox->hide();
  m_wifi->setEnabled(false);
  m_wifiBox->hide();
  // 2. The ports the box announced.
  if (const CBoxSetupClient* client = Client()) {
    m_cmdPort->setText(QString::number(client->m_nCmdPort));
    m_avPort->setText(QString::number(client->m_nAVPort));
    m_rtspPort->setText(QString::number(client->m_nRtspPort));
    // The manual edit starts with the announced A/V port, the one port from which UpnpManualPorts
    // derives the others.
    m_manualAv->setText(QString::number(client->m_nAVPort));
  }
  // 3., 4.
  m_manualAv->setMaxLength(5);
  PortRadiosFromMode();
  // 5., 6.
  FillWifiList();

  RouteCommands(this, [this](int id) { OnCommand(id); });
  // Connected after the list is filled, and on cell clicks only, so a selection made by the
  // program does not ask for a password.
  connect(m_wifi, &QTableWidget::cellClicked, this, [this] { OnWifiClicked(); });
  CPropertyPage::OnInitDialog();
  return TRUE;
}

void CNetworkPage::FillWifiList() {
  m_wifi->SetHeadings(QString::fromWCharArray(kWifiHeadings));
  // The signal pictures: ten of 36 pixels from one strip, magenta clear.
  std::vector<QPixmap> images;
  const QImage strip = LoadProgramBitmap(kSignalBitmap);
  // Without the strip the loop does not run, and the list works with an empty set of pictures.
  // Picture i begins at pixel i * 36, so picture 5 begins at 180.
  for (int i = 0; !strip.isNull() && i < 10; ++i) {
    QPixmap pic = QPixmap::fromImage(strip.copy(i * kSignalImageWidth, 0, kSignalImageWidth, strip.height()));
    pic.setMask(pic.createMaskFromColor(QColor(0xFF, 0x00, 0xFF)));
    images.push_back(pic);
  }
  m_wifi->SetImageList(images);
  if (CBoxSetupClient* client = Client()) {
    WifiScanTable& table = client->m_WifiTable;
    for (int i = 0; i < WifiCount(table); ++i) {
      const WifiEntry e = Entry(table, i);
      // Each goes in at the top: the list shows the table the other way round.
      const int row = m_wifi->InsertItem(0, QString());
      m_wifi->AttachRowRecord(row);
      // The name on one line; the entry itself goes back to the box whole.
      m_wifi->SetItemText(row, 1, QString::fromStdWString(PeerTextShown(e.Name())));
      m_wifi->SetItemText(row, 2,
                          T(e.Secured() ? L"IDS_TIPS_WIFI_TYPE_WIFI_SECRET" : L"IDS_TIPS_WIFI_TYPE_WIFI_NO_SECRET"));
      m_wifi->SetItemText(row, 3, QString());
      // Rows run opposite to the table, so the row number cannot serve as the index. With three
      // entries the top row carries 2 and the bottom row 0; SelectedWifiEntry reads this value
      // back.
      m_wifi->SetItemData(row, static_cast<std::uintptr_t>(i));
      const int image = WifiSignalImage(e.Strength(), e.Secured());
      // A strength out of range leaves the cell without a picture.
      if (image >= 0) m_wifi->SetItemImage(row, 4, image);
    }
  }
  m_wifi->SetCheckboxStyle(0);
}

// Covers the mode and the PPPoE texts only. Addresses, ports and port radios are read straight
// from their controls in OnWizardFinish.
void CNetworkPage::DoDataExchange(CDataExchange* pDX) {
  DDX_Radio(pDX, {m_modes[0], m_modes[1], m_modes[2], m_modes[3]}, m_nMode);
  DDX_Text(pDX, m_account, m_strAccount);
  DDX_Text(pDX, m_password, m_strPassword);
}

void CNetworkPage::SetTexts() {
  m_modeHead->setText(T(L"IDC_STC_CONNECT_MODE"));
  for (int i = 0; i < 3; ++i) m_modes[i]->setText(T(kModeKeys[i]));
  m_staticBox->setTitle(T(L"IDC_STATIC_STATIC_SET"));
  for (int i = 0; i < 4; ++i) {
    m_addressLabels[i]->setText(T(kAddressKeys[i]));
    m_addresses[i]->SetRangeNote(T(L"IDS_IP_PART_RANGE"));
  }
  m_pppoeBox->setTitle(T(L"IDC_STATIC_PPPoE"));
  m_accountLabel->setText(T(L"IDC_STATIC_ACCOUNT"));
  m_passwordLabel->setText(T(L"IDC_STATIC_PPPoE_PWD"));
  m_portBox->setTitle(T(L"IDS_STC_PORTFORWARD"));
  m_upnpAuto->setText(T(L"IDS_RADIO_PORT_UPNP"));
  m_upnpManual->setText(T(L"IDS_RADIO__UPNP_CUSTOMIZE"));
  m_virtual->setText(T(L"IDS_RADIO_PORT_VS"));
  for (int i = 0; i < 3; ++i) m_portLabels[i]->setText(T(kPortKeys[i]));
}

// Sets the port radios from the client: mode 1 is UPnP, with kind 1 automatic and kind 0 manual,
// and mode 2 is the virtual server. Any other combination leaves radios and edits as they are.
// Only the edits that belong to the chosen radio are enabled.
void CNetworkPage::PortRadiosFromMode() {
  const CBoxSetupClient* client = Client();
  if (!client) return;
  const bool upnp = client->m_nPortMode == 1;
  if (upnp && (client->m_nUpnpKind == 1 || client->m_nUpnpKind == 0)) {
    const bool automatic = client->m_nUpnpKind == 1;
    (automatic ? m_upnpAuto : m_upnpManual)->setChecked(true);
    m_manualAv->setEnabled(!automatic);
    for (QLineEdit* e : {m_rtspPort, m_avPort, m_cmdPort}) e->setEnabled(false);
  } else if (client->m_nPortMode == 2) {
    m_virtual->setChecked(true);
    m_manualAv->setEnabled(false);
    for (QLineEdit* e : {m_rtspPort, m_avPort, m_cmdPort}) e->setEnabled(true);
  }
}

// Only disables what the checked radio does not use and enables nothing, so the caller has to
// enable the edits first, as ShowView does.
void CNetworkPage::PortRule() {
  if (m_upnpAuto->isChecked()) {
    for (QLineEdit* e : {m_manualAv, m_rtspPort, m_avPort, m_cmdPort}) e->setEnabled(false);
  } else if (m_upnpManual->isChecked()) {
    for (QLineEdit* e : {m_rtspPort, m_avPort, m_cmdPort}) e->setEnabled(false);
  } else if (m_virtual->isChecked()) {
    m_manualAv->setEnabled(false);
  }
}

// Switches to the view of a NET_CHOICE value. Hidden views are also disabled. The port controls
// are first enabled as the mode allows and then narrowed by PortRule; in the reverse order the
// edits of unchecked radios would open again.
void CNetworkPage::ShowView(int choice) {
  const bool isStatic = choice == NET_CHOICE_STATIC, isPppoe = choice == NET_CHOICE_PPPOE,
             isWifi = choice == NET_CHOICE_WIFI;
  m_staticBox->setVisible(isStatic);
  for (int i = 0; i < 4; ++i) {
    m_addresses[i]->setEnabled(isStatic);
    m_addressLabels[i]->setEnabled(isStatic);
  }
  m_pppoeBox->setVisible(isPppoe);
  for (QWidget* w : std::initializer_list<QWidget*>{m_account, m_password, m_accountLabel, m_passwordLabel})
    w->setEnabled(isPppoe);
  m_wifiBox->setVisible(isWifi);
  m_wifi->setEnabled(isWifi);
  // PPPoE offers UPnP only.
  for (QWidget* w : std::initializer_list<QWidget*>{m_upnpAuto, m_upnpManual, m_manualAv}) w->setEnabled(true);
  for (QWidget* w : std::initializer_list<QWidget*>{m_virtual, m_rtspPort, m_cmdPort, m_avPort}) w->setEnabled(!isPppoe);
  PortRule();
  const CBoxSetupClient* client = Client();
  // Comes last, so the empty Wi-Fi view is already in place when the message opens.
  if (isWifi && (!client || WifiCount(client->m_WifiTable) == 0))
    Message("IDS_TIPS_WARN_SEARCH_NO_NETWORK", kCaptionDozari, MB_OK);
}

BOOL CNetworkPage::OnSetActive() {
  PostWizButtons(PSWIZB_FINISH);
  SetTexts();
  PortRadiosFromMode();
  CBoxSetupClient* client = Client();
  // Asks the box on each entry. If it fails, the mode and the view stay as they were and the user
  // can still choose.
  if (client && client->GetBoxInfo()) {
    const BoxInfoBlock& info = client->m_BoxInfo;
    const int choice = ChoiceOfRecordMode(WireLoadU32(info.data() + BOX_INFO_NET_MODE_OFFSET));
    m_modes[choice]->setChecked(true);
    // Kept in step with the radio by hand, because setting the radio does not run DoDataExchange.
    m_nMode = choice;
    if (choice == NET_CHOICE_STATIC) {
      // Same order as m_addresses: address, mask, gateway, DNS. Each field is 16 bytes, enough for
      // the longest dotted address of 15 characters and a terminator.
      const std::size_t offsets[4] = {BOX_INFO_ADDRESS_OFFSET, BOX_INFO_MASK_OFFSET, BOX_INFO_GATEWAY_OFFSET,
                                      BOX_INFO_DNS_OFFSET};
      for (int i = 0; i < 4; ++i)
        m_addresses[i]->SetText(QString::fromStdString(
            ReadField(reinterpret_cast<const char*>(info.data() + offsets[i]), 16)).trimmed());
    }
    ShowView(choice);
  }
  return CPropertyPage::OnSetActive();
}

void CNetworkPage::OnCommand(int id) {
  for (int i = 0; i < 4; ++i)
    if (id == kModeIds[i]) {
      // Brings m_nMode and the PPPoE texts up to date before the view changes.
      UpdateData(TRUE);
      ShowView(i);
      return;
    }
  switch (id) {
    case 1143:
      for (QLineEdit* e : {m_manualAv, m_rtspPort, m_avPort, m_cmdPort}) e->setEnabled(false);
      break;
    case 1144:
      m_manualAv->setEnabled(true);
      for (QLineEdit* e : {m_rtspPort, m_avPort, m_cmdPort}) e->setEnabled(false);
      break;
    // Unlike PortRule, the port cases enable as well as disable, because the edits may still be
    // closed from the radio chosen before.
    case 1142:
      m_manualAv->setEnabled(false);
      for (QLineEdit* e : {m_rtspPort, m_avPort, m_cmdPort}) e->setEnabled(true);
      break;
    default:
      break;
  }
}

int CNetworkPage::SelectedWifiEntry() const {
  const QList<QTableWidgetItem*> selected = m_wifi->selectedItems();
  if (selected.isEmpty()) return -1;
  // Gives the index in the scan table, not the row. Callers still check it against WifiCount.
  return static_cast<int>(m_wifi->GetItemData(selected.first()->row()));
}

// Asks for the password of one entry and stores it in the client's table. False means a bad index,
// no client or a cancelled dialog; the entry then keeps the password it had.
bool CNetworkPage::AskWifiPassword(int entry) {
  CBoxSetupClient* client = Client();
  if (!client || entry < 0 || entry >= WifiCount(client->m_WifiTable)) return false;
  CDlgInputPwd dlg(this);
  if (CurrentPrompter().RunModal(&dlg) != IDOK) return false;
  // The dialog took only what fits the entry's field.
  const WifiEntry e = Entry(client->m_WifiTable, entry);
  // Written into the entry in place, so the pointer that OnWizardFinish puts into the setting sees
  // the new password without a further copy.
  CopyToField(reinterpret_cast<char*>(e.p + WIFI_ENTRY_PASSWORD_OFFSET), WIFI_ENTRY_PASSWORD_FIELD,
              WideToAnsi(dlg.m_strPassword));
  return true;
}

void CNetworkPage::OnWifiClicked() {
  const int entry = SelectedWifiEntry();
  CBoxSetupClient* client = Client();
  if (entry < 0 || !client || entry >= WifiCount(client->m_WifiTable)) return;
  // Each click on a secured network asks again, which is how a mistyped password is replaced. Open
  // networks need no question.
  if (Entry(client->m_WifiTable, entry).Secured()) AskWifiPassword(entry);
}

// The result is always false, so a failed check can show its message and return in one statement.
bool CNetworkPage::Refuse(const char* key, UINT type) {
  Message(key, kCaptionDozari, type);
  return false;
}

BOOL CNetworkPage::OnWizardFinish() {
  UpdateData(TRUE);
  CWaitCursor wait;
  CBoxSetupClient* client = Client();
  if (!client) return FALSE;
  // Ends the wait cursor before the message; the FALSE it returns keeps the page open.
  auto refuse = [&](const char* key) {
    wait.Restore();
    return Refuse(key) ? TRUE : FALSE;
  };

  // Everything is checked before anything goes out, so a refused entry
  // never leaves the box half set.
  BoxNetSetting setting;
  setting.mode = RecordModeOfChoice(m_nMode);
  switch (m_nMode) {
    case NET_CHOICE_STATIC: {
      // Stops at the first address that is not filled in; nothing is put into the setting before
      // all four are complete.
      for (CIPAddressCtrl* a : m_addresses)
        if (!a->IsComplete()) return refuse("IDS_FILL_IP_FULL");
      setting.address = m_addresses[0]->GetText().toStdString();
      setting.mask = m_addresses[1]->GetText().toStdString();
      setting.gateway = m_addresses[2]->GetText().toStdString();
      setting.dns = m_addresses[3]->GetText().toStdString();
      break;
    }
    case NET_CHOICE_PPPOE:
      if (m_strAccount.empty() || m_strPassword.empty()) return refuse("IDS_FILL_ACCOUNT_PWD_FULL");
      setting.account = WideToAnsi(m_strAccount);
      setting.password = WideToAnsi(m_strPassword);
      break;
    case NET_CHOICE_WIFI: {
      const int entry = SelectedWifiEntry();
      if (entry < 0 || entry >= WifiCount(client->m_WifiTable)) {
        wait.Restore();
        ShowMessage(this, L"选择不能为空", L"", MB_OK);
        return FALSE;
      }
      // A secured network needs its password before the box is told to use it.
      WifiEntry e = Entry(client->m_WifiTable, entry);
      // A password typed at the click, or already held in the entry, is used as it is. The
      // question comes only when there is none, and cancelling it stops the Finish.
      if (e.Secured() && e.Password().empty()) {
        wait.Restore();
        if (!AskWifiPassword(entry)) return FALSE;
      }
      // A pointer into the client's table, not a copy, so the table must not change before the
      // record is built below.
      setting.wifiEntry = e.p;
      break;
    }
    default:
      break;
  }

  // The ports, each into the set-port field of its meaning. The box reads
  // one layout for this command, whoever sends it: (port-mapping mode,
  // command port, RTSP port, A/V port, UPnP-automatic flag), as ruling 24
  // settles it.
  unsigned rtsp = 0, av = 0, cmd = 0, portMode = 1, upnpAuto = 0;
  // Automatic UPnP sends the ports the client holds; the disabled edits are not read.
  if (m_upnpAuto->isChecked()) {
    rtsp = client->m_nRtspPort;
    av = client->m_nAVPort;
    cmd = client->m_nCmdPort;
    upnpAuto = 1;
  } else if (m_upnpManual->isChecked()) {
    if (!ReadPort(m_manualAv, av)) return refuse("IDS_TRANSPORT_PORT_TIP");
    // From here on the two derived ports replace whatever their edits show: 8000 typed goes out as
    // A/V 8000, RTSP 10000 and command 10200.
    UpnpManualPorts(av, rtsp, cmd);
  } else {
    if (!ReadPort(m_cmdPort, cmd) || !ReadPort(m_avPort, av) || !ReadPort(m_rtspPort, rtsp))
      return refuse("IDS_TRANSPORT_PORT_TIP");
    // Typed ports must differ in pairs. The manual branch needs no such test, as its ports lie
    // 2000 and 2200 away from the A/V port.
    if (cmd == av || cmd == rtsp || av == rtsp) return refuse("IDS_TRANSPORT_PORT_SAME");
    portMode = 2;
  }

  BoxNetSettingRecord record;
  const bool built = SetupNetSettingRecord(setting, record);
  // A record that could not be built is not sent, and the user is then told to try again.
  const bool sent = built && client->SendBoxNetSetting(record.data());
  client->SendSetPort(portMode, cmd, rtsp, av, upnpAuto);
  wait.Restore();
  return SentOrRetry(sent);
}
