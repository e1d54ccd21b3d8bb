#include "dozari_app.h"

#include "platform/base/code_page.h"
#include "platform/base/ini.h"
#include "platform/base/text.h"
#include "platform/ui/locale.h"
#include "platform/ui/prompter.h"
#include "platform/ui/program.h"
#include "setup/file_notices.h"
#include "setup/net_info.h"
#include "setup/texts.h"
#include "setup/wizard_log.h"
#include "dozari_page.h"
#include "setup/box_setup_client.h"
#include "wizard_frame.h"

CDozariApp theApp;

CDozariApp::CDozariApp()
    : m_pUpnpTest(MakeUpnpPortTest()),
      m_random(MakeTimeSeededRandom()),
      m_launch([](const std::string& path) { return StartProgram(path); }) {}

CDozariApp::~CDozariApp() = default;

BOOL CDozariApp::InitInstance() {
  // The files shared with the client, read whole or kept aside; what the
  // start finds is told in one message before the sheet.
  ReadWizardIni(kPropertyIni);
  ReadWizardIni(kConfigureIni);
  if (GetPrivateProfileInt(L"Save", L"FirstDetect", 0, kPropertyIni.name) == 1)
    DetectWizardLanguage(SystemUiLanguageId());
  g_TextMap.m_nLanguage = GetPrivateProfileInt(L"Save", L"Language", 0, kPropertyIni.name);
  LoadLanguageTexts(g_TextMap);
  // Without its texts file the wizard speaks the built-in English.
  if (g_TextMap.m_bBuiltIn) g_TextMap.m_nLanguage = 0;
  // Qt's own buttons (message boxes) in the wizard's language too.
  static const wchar_t* const kQtLanguages[TEXT_LANGUAGES] = {L"English", L"Chinese Simplified",
                                                              L"Chinese Traditional", L"Japanese"};
  const int language = g_TextMap.m_nLanguage;
  UseQtTexts(language >= 0 && language < TEXT_LANGUAGES ? kQtLanguages[language] : L"English");
  // The box's texts (its Wi-Fi names) in the code page the client reads them in.
  std::wstring refused;
  CodePageFit why = CodePageFit::Unknown;
  if (!UseConfiguredCodePage(kConfigureIni.name, &refused, &why))
    NoteFileProblem(why == CodePageFit::NotForTheBox ? L"IDS_CODE_PAGE_NOT_FOR_BOX" : L"IDS_CODE_PAGE_UNKNOWN",
                    {refused, Utf8ToWide(AnsiCodePage())});
  TellFileProblems(nullptr);
  m_settings = LoadDozariSettings();
  // Temporary addresses an earlier run left on the PC's interfaces.
  if (!m_settings.loopbackAdapter) {
    const LeftoverAddresses left = RemoveLeftoverAddresses(HelperFiles(m_settings));
    TellAddressHelper(nullptr, left.late, left.refused);
  }
  m_pClient = new CBoxSetupClient(m_settings);
  RunWizardSheet();
  return FALSE;
}

int CDozariApp::ExitInstance() {
  // Its end takes the search's temporary addresses away: what it could not
  // is told.
  std::shared_ptr<SetupNetInfo> net = m_pClient ? m_pClient->NetInfoShared() : nullptr;
  delete m_pClient;
  m_pClient = nullptr;
  if (net) TellAddressHelper(nullptr, net->HelperRanOutOfTime(), net->HelperRefusedRemoval());
  NoteIfNotSaved(kPropertyIni, WriteWizardIni(kPropertyIni, L"Save", {{L"FirstDetect", L"0"}}));
  TellFileProblems(nullptr);
  return 0;
}

void CDozariApp::PrepareSheet(CWizardFrame& sheet) {
  sheet.m_psh.dwFlags = (sheet.m_psh.dwFlags | PSH_WIZARD) & ~PSH_HASHELP;
}

void CDozariApp::RunWizardSheet() {
  CWizardFrame sheet;
  PrepareSheet(sheet);
  sheet.DoModal();
}
