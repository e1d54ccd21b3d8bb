// Tells the user why a text cannot go to the box (FitBoxText's verdict,
// platform/base/text.h): which text, what the box's code page makes of it
// and what its field holds, in bytes as the box counts. Told before
// anything is sent; nothing is.
#pragma once

#include <string>

#include "platform/base/text.h"

class QWidget;

// The key and the words for a name, which the words show.
const char* BoxNameRefusalKey(const BoxTextFit& fit);
std::wstring BoxNameRefusalText(const std::wstring& name, const BoxTextFit& fit);
void TellBoxNameRefused(QWidget* parent, const std::wstring& name, const BoxTextFit& fit);
// A password, which the words never show.
void TellBoxPasswordRefused(QWidget* parent, const BoxTextFit& fit);
// For a message about a name the box sent: when its bytes do not read in
// the code page in use, a line that names that code page and the setting
// ([Box Texts] CodePage) under which another would read them; else nothing.
std::wstring OtherCodePageHint(const std::string& boxBytes);
