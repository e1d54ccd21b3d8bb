// .\configure.ini: relay server addresses, each under the key "ip".
//   MainQhubIP / BackQhubIP  main and backup server of the relay lookup
//   IP1 / IP2                first and second relay server
//   p2p / p2p2               first and second server of the relay link
// A missing value reads as "0.0.0.0".
#pragma once

#include <string>

constexpr const wchar_t* CONFIGURE_SECTION_MAIN_QHUB = L"MainQhubIP";
constexpr const wchar_t* CONFIGURE_SECTION_BACK_QHUB = L"BackQhubIP";
constexpr const wchar_t* CONFIGURE_SECTION_IP1 = L"IP1";
constexpr const wchar_t* CONFIGURE_SECTION_IP2 = L"IP2";
constexpr const wchar_t* CONFIGURE_SECTION_P2P = L"p2p";
constexpr const wchar_t* CONFIGURE_SECTION_P2P2 = L"p2p2";

// One address (at most 31 characters as read); "0.0.0.0" when missing.
std::wstring ReadServerAddress(const wchar_t* section, const std::string& iniPath = ".\\configure.ini");
// Writes one address (at most 63 characters); false when the write failed
// or the file is not INI text (damaged: it is left as it is).
bool WriteServerAddress(const wchar_t* section, const std::wstring& address,
                        const std::string& iniPath = ".\\configure.ini");

// kind 1 writes IP1 := main, IP2 := backup; kind 2 writes p2p := main,
// p2p2 := backup; other kinds write nothing. Returns 1.
int SaveServerAddresses(const char* mainAddress, const char* backAddress, int kind,
                        const std::string& iniPath = ".\\configure.ini");
