/*
 * Warns the user when a box name or password cannot be used as typed. The fit's verdict picks one
 * of two messages, a character that cannot be written or too many bytes, and each quotes the ANSI
 * code page in use. A verdict other than Unwritable is told as too long, so callers must pass only
 * a fit that was refused.
 */
#include "core/box_text_told.h"

#include "core/lang_text.h"
#include "platform/ui/prompter.h"

namespace {

std::wstring CodePageName() { return Utf8ToWide(AnsiCodePage()); }

bool Unwritable(const BoxTextFit& fit) { return fit.verdict == BoxTextFit::Verdict::Unwritable; }

}  // namespace

const char* BoxNameRefusalKey(const BoxTextFit& fit) {
  return Unwritable(fit) ? "TZ_S_BOX_NAME_UNWRITABLE" : "TZ_S_BOX_NAME_TOO_LONG";
}

std::wstring BoxNameRefusalText(const std::wstring& name, const BoxTextFit& fit) {
  if (Unwritable(fit))
    return LangTextWith(BoxNameRefusalKey(fit),
                        {name, std::wstring(1, fit.unwritable), CodePageName()});
  return LangTextWith(BoxNameRefusalKey(fit), {name, std::to_wstring(fit.bytes.size()),
                                               CodePageName(), std::to_wstring(fit.maxBytes)});
}

void TellBoxNameRefused(QWidget* parent, const std::wstring& name, const BoxTextFit& fit) {
  ShowMessage(parent, BoxNameRefusalText(name, fit), L"Message", MB_ICONWARNING,
              BoxNameRefusalKey(fit));
}

// Unlike the name's message, this one shows neither the text nor the offending character.
void TellBoxPasswordRefused(QWidget* parent, const BoxTextFit& fit) {
  if (Unwritable(fit)) {
    ShowMessage(parent, LangTextWith("TZ_S_BOX_PASSWORD_UNWRITABLE", {CodePageName()}), L"Message",
                MB_ICONWARNING, "TZ_S_BOX_PASSWORD_UNWRITABLE");
    return;
  }
  ShowMessage(
      parent,
      LangTextWith("TZ_S_BOX_PASSWORD_TOO_LONG", {std::to_wstring(fit.bytes.size()), CodePageName(),
                                                  std::to_wstring(fit.maxBytes)}),
      L"Message", MB_ICONWARNING, "TZ_S_BOX_PASSWORD_TOO_LONG");
}

// Empty when the bytes read well in the code page in use; otherwise starts with a blank line, to
// follow another message.
std::wstring OtherCodePageHint(const std::string& boxBytes) {
  std::wstring read;
  if (TryAnsiToWide(boxBytes, read)) return {};
  return L"\n\n" + LangTextWith("TZ_S_BOX_NAME_OTHER_CODE_PAGE", {CodePageName()});
}
