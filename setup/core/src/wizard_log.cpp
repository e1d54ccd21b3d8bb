/*
 * Writes the wizard's messages to one shared log, and saves the interface language classified from
 * a language ID to the ini before logging it.
 */
#include "setup/wizard_log.h"

#include "platform/base/log.h"
#include "platform/ui/locale.h"
#include "setup/file_notices.h"

namespace {
RunLog g_log("MessageZira.log");
}

void WriteLog(const char* text) { g_log.Write(text); }

void RestartLogForTests() { g_log.Restart(); }

void DetectWizardLanguage(WORD langId) {
  WriteLog("Start detecting system language:......\n");
  const UiLanguageChoice choice = ClassifyUiLanguage(langId);
  // Nothing branches on the save's outcome here, so the choice is logged below either way.
  NoteIfNotSaved(kPropertyIni,
                 WriteWizardIni(kPropertyIni, L"Save", {{L"Language", choice.language}, {L"strlanguage", choice.name}}));
  WriteLog(choice.logLine);
}
