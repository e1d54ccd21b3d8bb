/*
 * Maps the system locale to a language identifier, that identifier to the first-run language
 * choice, and a language name to Qt's translator and default locale. The first two are plain
 * lookups that keep no state. UseQtTexts keeps its translator between calls, and the default
 * locale it sets does not affect SystemUiLanguageId, which asks for the system locale.
 */
#include "platform/ui/locale.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <memory>

WORD SystemUiLanguageId() {
  const QLocale loc = QLocale::system();
  if (loc.language() == QLocale::Chinese) {
    switch (loc.territory()) {
      case QLocale::Taiwan: return 0x0404;
      case QLocale::HongKong: return 0x0C04;
      case QLocale::Macao: return 0x1404;
      case QLocale::Singapore: return 0x1004;
      case QLocale::China: return 0x0804;
      // Elsewhere the script decides: Traditional Chinese in Malaysia gives 0x0404, Simplified
      // gives 0x0804. For the territories above, the script is not looked at.
      default: return loc.script() == QLocale::TraditionalChineseScript ? 0x0404 : 0x0804;
    }
  }
  if (loc.language() == QLocale::English) {
    switch (loc.territory()) {
      case QLocale::UnitedStates: return 0x0409;
      case QLocale::UnitedKingdom: return 0x0809;
      case QLocale::Australia: return 0x0C09;
      case QLocale::Canada: return 0x1009;
      case QLocale::NewZealand: return 0x1409;
      case QLocale::Ireland: return 0x1809;
      case QLocale::SouthAfrica: return 0x1C09;
      case QLocale::Jamaica: return 0x2009;
      case QLocale::Belize: return 0x2809;
      case QLocale::TrinidadAndTobago: return 0x2C09;
      case QLocale::Zimbabwe: return 0x3009;
      case QLocale::Philippines: return 0x3409;
      // English of another territory, such as India. ClassifyUiLanguage does not list 0x0009, so
      // it picks English with the "Default" line, as it does for the 0 returned below.
      default: return 0x0009;
    }
  }
  return 0;
}

UiLanguageChoice ClassifyUiLanguage(WORD id) {
  switch (id) {
    case 0x0404:
    case 0x0C04:
      return {L"2", L"Chinese Traditional", "system language:Chinese Traditional......\n"};
    case 0x0804:
    case 0x1004:
    case 0x1404:
      return {L"1", L"Chinese Simplified", "system language:Chinese Simplified......\n"};
    case 0x0409: case 0x0809: case 0x0C09: case 0x1009: case 0x1409: case 0x1809: case 0x1C09:
    case 0x2009: case 0x2409: case 0x2809: case 0x2C09: case 0x3009: case 0x3409:
      return {L"0", L"English", "system language:English......\n"};
    default:
      return {L"0", L"English", "Default system language:English......\n"};
  }
}

bool UseQtTexts(const std::wstring& languageName) {
  static std::unique_ptr<QTranslator> installed;
  // The earlier translator goes first, so every return below that installs nothing leaves Qt's
  // built-in English texts showing.
  if (installed) {
    QCoreApplication::removeTranslator(installed.get());
    installed.reset();
  }
  struct Catalogue {
    const wchar_t* name;
    const char* locale;     // dates, month and day names, number forms
    const char* catalogue;  // Qt's texts; none for its own English
  };
  static const Catalogue kCatalogues[] = {{L"English", "en_US", nullptr},
                                          {L"Chinese Simplified", "zh_CN", "zh_CN"},
                                          {L"Chinese Traditional", "zh_TW", "zh_TW"},
                                          {L"Japanese", "ja_JP", "ja"},
                                          {L"Korean", "ko_KR", "ko"}};
  const Catalogue* chosen = nullptr;
  for (const Catalogue& c : kCatalogues)
    if (languageName == c.name) chosen = &c;
  // The calendar's and the file dialogs' dates follow the program's
  // language, never the system's: an unknown language shows Qt's English
  // texts, so English dates go with them.
  QLocale::setDefault(QLocale(QLatin1String(chosen ? chosen->locale : kCatalogues[0].locale)));
  // Names must match the table exactly, including case: "english" ends here, with en_US already
  // set as the default locale.
  if (!chosen) return false;
  if (!chosen->catalogue) return true;
  auto t = std::make_unique<QTranslator>();
  // For Japanese this loads "qtbase_ja" from Qt's translations folder. When that fails, the texts
  // stay English but the default locale remains ja_JP.
  if (!t->load(QStringLiteral("qtbase_") + QLatin1String(chosen->catalogue),
               QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    return false;
  QCoreApplication::installTranslator(t.get());
  // Qt does not take ownership of an installed translator, so the static pointer must keep it
  // alive until the next call removes it.
  installed = std::move(t);
  return true;
}
