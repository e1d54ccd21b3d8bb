// The wizard's message log, MessageZira.log in the current folder, and the
// first-run language detection that writes it.
#pragma once

#include "platform/base/wintypes.h"

// Appends the 8-bit text unchanged; the first call of a run deletes the
// old log first.
void WriteLog(const char* text);
// Tests: the next call is the first of a run again.
void RestartLogForTests();

// The language of a system language identifier, as the first run chooses
// it: [Save] Language and strlanguage in .\Setup\property.ini (a write that
// fails is noted, setup/file_notices.h), and the two log lines.
void DetectWizardLanguage(WORD langId);
