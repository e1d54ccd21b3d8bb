/*
 * Keeps the relay server addresses in an INI file through the Windows profile calls, widening the
 * UTF-8 path first. A save picks a pair of sections by kind and writes main and backup one after
 * the other.
 */
#include "configure.h"

#include "platform/base/ini.h"
#include "platform/base/text.h"

std::wstring ReadServerAddress(const wchar_t* section, const std::string& iniPath) {
  wchar_t buf[32] = {};
  const std::wstring file = Utf8ToWide(iniPath);
  // The size given counts the terminating NUL, so a longer value comes back cut to 31 characters.
  GetPrivateProfileString(section, L"ip", L"0.0.0.0", buf, 32, file.c_str());
  return buf;
}

bool WriteServerAddress(const wchar_t* section, const std::wstring& address,
                        const std::string& iniPath) {
  const std::wstring value = address.substr(0, 63);
  const std::wstring file = Utf8ToWide(iniPath);
  // Left as it is: written into, a damaged file would lose what it holds.
  // The client's start keeps it aside and tells the user.
  if (IniFileDamaged(file)) return false;
  return WritePrivateProfileString(section, L"ip", value.c_str(), file.c_str()) != FALSE;
}

int SaveServerAddresses(const char* mainAddress, const char* backAddress, int kind,
                        const std::string& iniPath) {
  const wchar_t* first = nullptr;
  const wchar_t* second = nullptr;
  if (kind == 1) {
    first = CONFIGURE_SECTION_IP1;
    second = CONFIGURE_SECTION_IP2;
  } else if (kind == 2) {
    first = CONFIGURE_SECTION_P2P;
    second = CONFIGURE_SECTION_P2P2;
  } else {
    return 1;
  }
  // A null address is written as an empty value, and the second write goes ahead whatever the
  // first returned.
  WriteServerAddress(first, AnsiToWide(mainAddress ? mainAddress : ""), iniPath);
  WriteServerAddress(second, AnsiToWide(backAddress ? backAddress : ""), iniPath);
  return 1;
}
