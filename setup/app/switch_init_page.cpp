/*
 * Shows the task radios and, for the chosen task, its text, picture and Next caption. The radios
 * feed m_nChoice through DoDataExchange(), and UpdateSwitchTexts() redraws the page from m_nChoice
 * and m_nUpnpState; a radio click, a language change, page activation and the UPnP test go through
 * that call. Next either jumps to another page of the frame or runs the port test in place. The
 * test result stays in m_nUpnpState until the page is activated again or the test is rerun.
 */
#include "switch_init_page.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <string>

#include "controls/skin_loader.h"
#include "dozari_app.h"
#include "platform/ui/commands.h"
#include "setup/box_setup_client.h"
#include "setup/file_notices.h"
#include "setup/texts.h"
#include "setup/upnp_port_test.h"
#include "wizard_frame.h"

namespace {

// The four tables for radios and pictures are indexed by SetupChoice: CHOICE_UPNP (2) is radio
// 1127, picture 1128, bitmap 148 and the text IDS_RADIO_UPNP. A new order must be made in all
// four.
constexpr int kRadioIds[5] = {1117, 1118, 1127, 1151, 1160};
constexpr int kPictureIds[5] = {1120, 1121, 1128, 1155, 1161};
constexpr int kPictureBitmaps[5] = {152, 147, 148, 155, 157};
constexpr const wchar_t* kRadioKeys[5] = {L"IDS_RADIO_SETUP", L"IDS_RADIO_GUIDE", L"IDS_RADIO_UPNP",
                                         L"IDS_OPEN_HELP_SET", L"IDS_STC_SW_INFO_CABLE_SET"};
// The position in this list is the language index kept in g_TextMap and configure.ini.
constexpr const wchar_t* kLanguages[3] = {L"English", L"Chinese Simplified", L"Chinese Traditional"};

QString T(const wchar_t* key) { return QString::fromStdWString(GetText(key)); }

}  // namespace

// Scales r to 0 to 100000, then wraps and shifts it: 0 gives 5000, 16384 gives 50001 and so 55001,
// 32767 gives 100000, which wraps to 40000 and so 45000. Because of the wrap, ports 5000 to 45000
// are reached from two stretches of r.
int UpnpTestPort(int r) { return static_cast<int>(r / 32767.0 * 100000.0) % 60000 + 5000; }

// None of the results is 3, so a finished test cannot read as UPNP_NOT_TESTED; codes without a
// case count as failed.
int UpnpTestResult(int code) {
  switch (code) {
    case UPNPR_OK: return 1;
    case UPNPR_NO_ROUTER: return 0;
    case UPNPR_PORT_IN_USE: return 2;
    default: return -1;
  }
}

CSwitchInitPage::CSwitchInitPage() : CDozariPage(145) {}

BOOL CSwitchInitPage::OnInitDialog() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 14, 16, 10);

  m_switchPane = new QGroupBox(this);
  SetControlId(m_switchPane, 1119);
  auto* choices = new QVBoxLayout(m_switchPane);
  for (int i = 0; i < 5; ++i) {
    m_radios[i] = new QRadioButton(m_switchPane);
    SetControlId(m_radios[i], kRadioIds[i]);
    choices->addWidget(m_radios[i]);
  }
  // The guide and the cable region are not offered.
  m_radios[CHOICE_GUIDE]->hide();
  m_radios[CHOICE_GUIDE]->setEnabled(false);
  m_radios[CHOICE_REGION]->hide();
  layout->addWidget(m_switchPane);

  m_langPane = new QGroupBox(this);
  SetControlId(m_langPane, 1122);
  auto* lang = new QHBoxLayout(m_langPane);
  m_langLabel = new QLabel(m_langPane);
  SetControlId(m_langLabel, 1134);
  m_language = new QComboBox(m_langPane);
  SetControlId(m_language, 1123);
  lang->addWidget(m_langLabel);
  lang->addWidget(m_language, 1);
  m_langPane->hide();
  m_language->setEnabled(false);
  layout->addWidget(m_langPane);

  auto* task = new QHBoxLayout;
  task->setSpacing(12);
  for (int i = 0; i < 5; ++i) {
    m_pictures[i] = new QLabel(this);
    SetControlId(m_pictures[i], kPictureIds[i]);
    const QImage img = LoadProgramBitmap(kPictureBitmaps[i]);
    if (!img.isNull()) m_pictures[i]->setPixmap(QPixmap::fromImage(img));
    m_pictures[i]->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    m_pictures[i]->hide();
    task->addWidget(m_pictures[i]);
  }
  m_info = new QPlainTextEdit(this);
  SetControlId(m_info, 1129);
  m_info->setReadOnly(true);
  m_info->setFrameShape(QFrame::NoFrame);
  task->addWidget(m_info, 1);
  m_info->setFixedHeight(150);
  layout->addLayout(task);

  m_note = new QLabel(this);
  SetControlId(m_note, 1133);
  m_note->setWordWrap(true);
  m_note->hide();
  layout->addWidget(m_note);
  layout->addStretch(1);

  for (const wchar_t* name : kLanguages) m_language->addItem(QString::fromWCharArray(name));
  // A language index outside the list selects no entry.
  m_language->setCurrentIndex(g_TextMap.m_nLanguage >= 0 && g_TextMap.m_nLanguage < 3 ? g_TextMap.m_nLanguage
                                                                                       : -1);
  // Connected after the list is filled and set, so that building the page does not run
  // OnLanguageChanged(), which writes configure.ini.
  connect(m_language, &QComboBox::currentIndexChanged, this, [this](int i) { OnLanguageChanged(i); });
  RouteCommands(this, [this](int id) { OnCommand(id); });

  CPropertyPage::OnInitDialog();
  UpdateSwitchTexts();
  return TRUE;
}

void CSwitchInitPage::DoDataExchange(CDataExchange* pDX) {
  // The hidden radios stay in the group so that the index of the checked one equals its
  // SetupChoice.
  DDX_Radio(pDX, {m_radios[0], m_radios[1], m_radios[2], m_radios[3], m_radios[4]}, m_nChoice);
}

BOOL CSwitchInitPage::OnSetActive() {
  // Drops an earlier test result, so a return to the page shows the description of the test again.
  m_nUpnpState = UPNP_NOT_TESTED;
  UpdateSwitchTexts();
  PostWizButtons(PSWIZB_NEXT);
  return CPropertyPage::OnSetActive();
}

// Switching tasks leaves m_nUpnpState alone: going from the UPnP choice to another and back shows
// the last result again.
void CSwitchInitPage::OnCommand(int id) {
  for (int radio : kRadioIds)
    if (id == radio) {
      UpdateData(TRUE);
      UpdateSwitchTexts();
    }
}

void CSwitchInitPage::UpdateSwitchTexts() {
  UpdateData(TRUE);
  m_switchPane->setTitle(T(L"IDS_STC_SWITCH_PANE"));
  for (int i = 0; i < 5; ++i) m_radios[i]->setText(T(kRadioKeys[i]));
  m_langPane->setTitle(T(L"IDS_STC_LANG_PANE"));
  m_langLabel->setText(T(L"IDS_STATIC_LANSELEC"));
  // Without a valid choice just the captions are renewed; the text, the pictures and the Next
  // button keep their state.
  if (m_nChoice < CHOICE_SETUP || m_nChoice > CHOICE_REGION) return;

  QString info;
  const QString crlf = QStringLiteral("\r\n");
  switch (m_nChoice) {
    case CHOICE_SETUP:
      info = T(L"IDS_STC_SW_INFO_SETUP_BEGIN") + crlf + crlf + T(L"IDS_STC_SW_INFO_SETUP1") + crlf +
             T(L"IDS_STC_SW_INFO_SETUP2");
      break;
    case CHOICE_GUIDE:
      info = T(L"IDS_STC_SW_INFO_GUIDE_BEGIN") + crlf + crlf + T(L"IDS_STC_SW_INFO_GUIDE1") + crlf +
             T(L"IDS_STC_SW_INFO_GUIDE2");
      break;
    case CHOICE_UPNP:
      switch (m_nUpnpState) {
        case -1: info = T(L"IDS_STC_SW_INFO_UPNP_RET1"); break;
        case 0: info = T(L"IDS_STC_SW_INFO_UPNP_RET2"); break;
        case 1: info = T(L"IDS_STC_SW_INFO_UPNP_RET3"); break;
        case 2: info = T(L"IDS_STC_SW_INFO_UPNP_RET4"); break;
        default:
          m_nUpnpState = UPNP_NOT_TESTED;
          info = T(L"IDS_STC_SW_INFO_UPNP_BEGIN") + crlf + crlf + T(L"IDS_STC_SW_INFO_UPNP1") + crlf +
                 T(L"IDS_STC_SW_INFO_UPNP2");
          break;
      }
      break;
    case CHOICE_ASSIST:
      info = T(L"IDS_STC_SW_INFO_ASSISTANT1") + crlf + crlf + T(L"IDS_STC_SW_INFO_ASSISTANT2");
      break;
    default:
      info = T(L"IDS_STC_SW_INFO_CABLE_SEL");
      break;
  }
  m_info->setPlainText(info);
  for (int i = 0; i < 5; ++i) m_pictures[i]->setVisible(i == m_nChoice);
  m_note->setVisible(m_nChoice == CHOICE_GUIDE);
  if (m_nChoice == CHOICE_GUIDE) m_note->setText(T(L"IDS_STC_SW_INFO_GUIDE_NOTE"));
  SetInfoColours(m_info, InfoColour());
  SetInfoColours(m_note, kInfoRed);

  if (CWizardFrame* f = Frame())
    if (QPushButton* next = f->GetButton(ID_WIZNEXT))
      next->setText(T(m_nChoice == CHOICE_UPNP ? L"IDS_TEST" : L"IDS_WIZNEXT"));
}

QColor CSwitchInitPage::InfoColour() const {
  if (m_nChoice != CHOICE_UPNP) return kInfoBlue;
  switch (m_nUpnpState) {
    case 1: return kInfoGreen;
    case -1:
    case 0:
    case 2: return kInfoRed;
    default: return kInfoBlue;
  }
}

void CSwitchInitPage::OnLanguageChanged(int selection) {
  // An emptied selection (-1) counts as 0, English.
  const int language = selection < 0 ? 0 : selection;
  g_TextMap.m_nLanguage = language;
  NoteIfNotSaved(kConfigureIni, WriteWizardIni(kConfigureIni, L"Option", {{L"Language", std::to_wstring(language)}}));
  // SetFrameTexts() gives Next its plain caption, so UpdateSwitchTexts() must follow to bring back
  // the test caption when UPnP is chosen.
  if (CWizardFrame* f = Frame()) f->SetFrameTexts();
  UpdateSwitchTexts();
  TellFileProblems(this);
}

// Returns -1 for every choice, which by the MFC convention keeps the sheet from moving on by
// itself; a page change here comes from JumpTo().
LRESULT CSwitchInitPage::OnWizardNext() {
  UpdateData(TRUE);
  if (CBoxSetupClient* client = Client()) client->m_nSetupChoice = m_nChoice;
  CWizardFrame* f = Frame();
  switch (m_nChoice) {
    case CHOICE_GUIDE:
      if (f) JumpTo(&f->m_PCTestPage);
      break;
    case CHOICE_UPNP: {
      // The old result is cleared first, so the information text is set back to the description
      // before the new test runs.
      m_nUpnpState = UPNP_NOT_TESTED;
      UpdateSwitchTexts();
      CWaitCursor wait;
      m_nUpnpState = RunUpnpTest();
      UpdateSwitchTexts();
      break;
    }
    default:
      if (f) JumpTo(&f->m_LoginPage);
      break;
  }
  return -1;
}

// Without a random source r is 0 and the port 5000; without a test object the code stays
// UPNPR_NO_ROUTER, so the result is 0, shown as no router.
int CSwitchInitPage::RunUpnpTest() {
  const int r = theApp.m_random ? theApp.m_random() : 0;
  const int port = UpnpTestPort(r);
  int code = UPNPR_NO_ROUTER;
  if (theApp.m_pUpnpTest) code = theApp.m_pUpnpTest->TestUdpPort(static_cast<std::uint16_t>(port), L"Test_UDP_Port");
  return UpnpTestResult(code);
}
