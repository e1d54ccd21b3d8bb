// The wizard in the language and look the pictures and the look check ask
// for (tests/look): its own style, as its start sets it, and the column of
// Dozari.ini named by look::Language.
#pragma once

#include <QApplication>

#include "look_shot.h"
#include "setup/texts.h"
#include "wizard_style.h"

inline void UseWizardShotLook() {
  ApplyWizardStyle(*qApp);
  static const char* const kColumns[] = {"eng", "chs", "cht", "jpn"};
  const QString column = look::Language(QStringLiteral("eng"));
  g_TextMap.m_nLanguage = 0;
  for (int i = 0; i < 4; ++i)
    if (column == QLatin1String(kColumns[i])) g_TextMap.m_nLanguage = i;
}
