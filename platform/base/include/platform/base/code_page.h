// The code page of the texts a box sends and takes (channel, table and
// Wi-Fi names, its files' names, the login's texts), as the user names it
// in configure.ini beside the programs:
//
//   [Box Texts]
//   CodePage=GBK
//
// any name iconv knows (GBK, BIG5, SHIFT_JIS, EUC-KR, UTF-8, ...). Empty or
// absent: the character set of the user's locale.
#pragma once

#include <string>
#include <string_view>

// Reads the key from `configureIni` (a Windows-style path) and makes that
// code page the ANSI one (text.h). False when the key names one this system
// does not know: `refused` gets the name, and the locale's is used.
bool UseConfiguredCodePage(std::wstring_view configureIni, std::wstring* refused);
