/*
 * Applies the code page named in the settings; a refusal hands back the name and the reason where
 * asked.
 */
#include "platform/base/code_page.h"

#include "platform/base/ini.h"

bool UseConfiguredCodePage(std::wstring_view configureIni, std::wstring* refused, CodePageFit* why) {
  const std::wstring name = IniReadString(L"Box Texts", L"CodePage", L"", configureIni);
  if (ChooseAnsiCodePage(WideToUtf8(name))) return true;
  if (refused) *refused = name;
  if (why) *why = JudgeCodePage(WideToUtf8(name));
  return false;
}
