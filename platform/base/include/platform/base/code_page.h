// The code page of the texts a box sends and takes (channel, table and
// Wi-Fi names, its files' names, the login's texts), as the user names it
// in configure.ini beside the programs:
//
//   [Box Texts]
//   CodePage=GBK
//
// any byte code page iconv knows in which ASCII is one byte and itself
// (GBK, BIG5, SHIFT_JIS, CP932, EUC-KR, ISO-8859-x, WINDOWS-125x, UTF-8, ...;
// text.h JudgeCodePage). Empty or absent: the character set of the user's
// locale.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/text.h"

// Reads the key from `configureIni` (a Windows-style path) and makes that
// code page the ANSI one (text.h). False when the key names one this system
// does not know, or one a box cannot speak (UTF-16, EBCDIC, ...): `refused`
// gets the name, `why` which of the two, and the locale's is used.
bool UseConfiguredCodePage(std::wstring_view configureIni, std::wstring* refused, CodePageFit* why = nullptr);
