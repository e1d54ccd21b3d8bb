#include "setup/wizard_log.h"

#include "platform/base/ini.h"
#include "platform/base/log.h"
#include "platform/ui/locale.h"

namespace {
RunLog g_log("MessageZira.log");
}

void WriteLog(const char* text) { g_log.Write(text); }

void RestartLogForTests() { g_log.Restart(); }

void DetectWizardLanguage(WORD langId) {
  WriteLog("Start detecting system language:......\n");
  const UiLanguageChoice choice = ClassifyUiLanguage(langId);
  WritePrivateProfileString(L"Save", L"Language", choice.language, L".\\Setup\\property.ini");
  WritePrivateProfileString(L"Save", L"strlanguage", choice.name, L".\\Setup\\property.ini");
  WriteLog(choice.logLine);
}
