#include "dozari_app.h"

#include "platform/base/ini.h"
#include "platform/ui/locale.h"
#include "setup/texts.h"
#include "setup/wizard_log.h"

CDozariApp theApp;

namespace {
constexpr const wchar_t* kPropertyIni = L".\\Setup\\Property.ini";
}

BOOL CDozariApp::InitInstance() {
  if (GetPrivateProfileInt(L"Save", L"FirstDetect", 0, kPropertyIni) == 1)
    DetectWizardLanguage(SystemUiLanguageId());
  g_TextMap.m_nLanguage = GetPrivateProfileInt(L"Save", L"Language", 0, kPropertyIni);
  LoadLanguageTexts(g_TextMap);
  m_settings = LoadDozariSettings();
  m_pClient = new CBoxSetupClient(m_settings);
  RunWizardSheet();
  return FALSE;
}

int CDozariApp::ExitInstance() {
  delete m_pClient;
  m_pClient = nullptr;
  WritePrivateProfileString(L"Save", L"FirstDetect", L"0", kPropertyIni);
  return 0;
}

void CDozariApp::RunWizardSheet() {
  // The wizard sheet and its pages come with the property-sheet base; until
  // then the program settles its language and texts, makes its client and
  // ends.
}
