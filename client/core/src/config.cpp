#include "core/config.h"

#include <cwchar>

#include "controls/skin_loader.h"
#include "core/file_problems.h"
#include "core/user_data.h"
#include "platform/base/ini.h"
#include "platform/base/paths.h"

namespace {

constexpr const wchar_t* kPropertyIni = L".\\Setup\\property.ini";

// True when the key is present (with any value, empty included).
bool KeyExists(const std::wstring& section, const std::wstring& key, const std::wstring& file) {
  wchar_t a[4] = {}, b[4] = {};
  GetPrivateProfileString(section.c_str(), key.c_str(), L"\x1", a, 4, file.c_str());
  GetPrivateProfileString(section.c_str(), key.c_str(), L"\x2", b, 4, file.c_str());
  return !(a[0] == L'\x1' && a[1] == 0 && b[0] == L'\x2' && b[1] == 0);
}

std::wstring ProgramFolderText() {
  std::wstring folder = ProgramFolder().wstring();
  if (folder.empty() || folder.back() != L'/') folder += L'/';
  return folder;
}

int AsFlag(int v) { return v == 1 ? 1 : 0; }

}  // namespace

TZ_UI_Config::TZ_UI_Config() = default;

std::wstring TZ_UI_Config::File(const std::wstring& file) const {
  return file.empty() ? m_strIniPath : file;
}

HRESULT TZ_UI_Config::GetString(std::wstring section, std::wstring key, std::wstring* out,
                                std::wstring def, std::wstring file) {
  wchar_t buf[255] = {};
  GetPrivateProfileString(section.c_str(), key.c_str(), L"", buf, 255, File(file).c_str());
  if (buf[0] != 0) {
    if (out) *out = buf;
    return S_OK;
  }
  if (out) *out = def;
  return E_FAIL;
}

HRESULT TZ_UI_Config::GetInt(std::wstring section, std::wstring key, int* out, int def,
                             std::wstring file) {
  const std::wstring f = File(file);
  if (!KeyExists(section, key, f)) {
    if (out) *out = def;
    return E_FAIL;
  }
  int v = GetPrivateProfileInt(section.c_str(), key.c_str(), 0, f.c_str());
  if (out) *out = v;
  return S_OK;
}

HRESULT TZ_UI_Config::GetNumber(std::wstring section, std::wstring key, int* out,
                                std::wstring file) {
  wchar_t buf[255] = {};
  GetPrivateProfileString(section.c_str(), key.c_str(), L"", buf, 255, File(file).c_str());
  if (buf[0] == 0) {
    if (out) *out = 0;
    return E_FAIL;
  }
  if (out) *out = static_cast<int>(std::wcstol(buf, nullptr, 10));
  return S_OK;
}

HRESULT TZ_UI_Config::WriteString(std::wstring section, std::wstring key, std::wstring value,
                                  std::wstring file) {
  return WritePrivateProfileString(section.c_str(), key.c_str(), value.c_str(),
                                   File(file).c_str())
             ? S_OK
             : TZ_INI_WRITE_FAILED;
}

HRESULT TZ_UI_Config::WriteInt(std::wstring section, std::wstring key, int value,
                               std::wstring file) {
  return WriteString(std::move(section), std::move(key), std::to_wstring(value), std::move(file));
}

HRESULT TZ_UI_Config::WriteLong(std::wstring section, std::wstring key, long value,
                                std::wstring file) {
  return WriteString(std::move(section), std::move(key), std::to_wstring(value), std::move(file));
}

namespace {

// Where a key is read from and how its value is kept.
enum class Read {
  Store,       // the store's file (m_strIniPath)
  Direct,      // .\Setup\property.ini by its own name, as the rest of the program reads it
  DirectFlag,  // likewise, kept as 1 only for a stored 1
};

struct IntKey {
  const wchar_t* section;
  const wchar_t* key;
  int def;
  int TZ_UI_Config::*member;
  Read from;
};

struct TextKey {
  const wchar_t* section;
  const wchar_t* key;
  const wchar_t* def;
  std::wstring TZ_UI_Config::*member;
  bool inProgramFolder;  // the default is a name inside the program's folder
};

// The defaults of every setting Load reads, in the order it reads them.
using C = TZ_UI_Config;
constexpr IntKey kIntKeys[] = {
    {L"Channel", L"CountryID", 39, &C::m_CountryID, Read::Store},
    {L"Channel", L"TV Mode", 0, &C::m_TVMode, Read::Store},
    {L"Channel", L"Signal", 1, &C::m_Signal, Read::Store},
    {L"Channel", L"CurChannel", -1, &C::m_nCurChannel, Read::Store},
    {L"Save", L"snap format", 1, &C::m_snapformat, Read::Store},
    {L"Save", L"jpeg quality", 1, &C::m_jpegquality, Read::Store},
    {L"Save", L"Language", 0, &C::m_Language, Read::Store},
    {L"Save", L"firstsetup", 1, &C::m_firstsetup, Read::Store},
    {L"Save", L"FirstDetect", 1, &C::m_FirstDetect, Read::Store},
    {L"Save", L"videodecode ", 0, &C::m_videodecode, Read::Store},
    {L"Save", L"download_playback", 0, &C::m_download_playback, Read::Store},
    {L"Save", L"videomode", 0, &C::m_videomode, Read::Store},
    {L"Save", L"BuffOn", 0, &C::m_BuffOn, Read::Store},
    {L"Save", L"CurrAspect", 0, &C::m_CurrAspect, Read::Store},
    {L"Save", L"IsStartBuffOn", 0, &C::m_IsStartBuffOn, Read::Store},
    {L"Remoter_setting", L"cv", 1, &C::m_cv, Read::Store},
    {L"Remoter_setting", L"sv", 0, &C::m_sv, Read::Store},
    {L"Remoter_setting", L"ntsc", 0, &C::m_ntsc, Read::Store},
    {L"Remoter_setting", L"pal", 1, &C::m_pal, Read::Store},
    {L"Remoter_setting", L"mute", 0, &C::m_mute, Read::Store},
    {L"AudioVideo", L"Select", 0, &C::m_Select, Read::Store},
    {L"Connect_setting", L"AutoLogin", 0, &C::m_AutoLogin, Read::Store},
    {L"Connect_setting", L"FullscreenWhenStart", 0, &C::m_FullscreenWhenStart, Read::Store},
    {L"Connect_setting", L"StartupUPnP", 0, &C::m_StartupUPnP, Read::Store},
    {L"Connect_setting", L"LanSearch", 0, &C::m_LanSearch, Read::Store},
    {L"Connect_setting", L"DLink", 0, &C::m_DLink, Read::Store},
    {L"Connect_setting", L"CustomRTSPPORT", 0, &C::m_CustomRTSPPORT, Read::Store},
    {L"Connect_setting", L"CustomCMDPORT", 0, &C::m_CustomCMDPORT, Read::Store},
    {L"Connect_setting", L"CustomAVPORT", 0, &C::m_CustomAVPORT, Read::Store},
    {L"Connect_setting", L"RememberLastVideosize", 0, &C::m_RememberLastVideosize, Read::Store},
    {L"Video Quality", L"Lock", 1, &C::m_Lock, Read::DirectFlag},
    {L"Video Quality", L"FrameRate", 30, &C::m_FrameRate, Read::Direct},
    {L"Video Quality", L"BitsRate", 0, &C::m_BitsRate, Read::Direct},
    {L"Video Quality", L"Resolv", 0, &C::m_Resolv, Read::Direct},
    {L"Video Quality", L"BufferTime", 0, &C::m_BufferTime, Read::Direct},
    {L"Last Source", L"Source", 0, &C::m_nVideoSource, Read::Direct},
    {L"TopMost", L"Switch", 0, &C::m_TopMost, Read::Direct},
    {L"OSD", L"Enable", 0, &C::m_OSDEnable, Read::Direct},
    {L"Volume", L"Value", 500, &C::m_Volume, Read::Direct},
    {L"AfterDownload", L"AutoDel", 0, &C::m_AutoDel, Read::DirectFlag},
    {L"AfterDownload", L"AutoLogout", 0, &C::m_AutoLogout, Read::DirectFlag},
    {L"AfterRecord", L"Logout", 0, &C::m_Logout, Read::DirectFlag},
};

constexpr TextKey kTextKeys[] = {
    {L"Save", L"Snap Path", L"snap", &C::m_SnapPath, true},
    {L"Save", L"Record Path", L"record", &C::m_RecordPath, true},
    {L"Save", L"strlanguage", L"English", &C::m_strlanguage, false},
    {L"Connect_setting", L"CustomIP", L"", &C::m_CustomIP, false},
    {L"Remember User", L"ID", L"", &C::m_ID, false},
};

// The four picture values, per video standard.
constexpr int kPictureDefault = 32;

}  // namespace

void TZ_UI_Config::LoadPictureValues(bool ntsc) {
  const wchar_t* s = L"Video_setting";
  if (ntsc) {
    GetInt(s, L"brightness_n", &m_brightness, kPictureDefault);
    GetInt(s, L"contrast_n", &m_contrast, kPictureDefault);
    GetInt(s, L"hue_n", &m_hue, kPictureDefault);
    GetInt(s, L"saturation_n", &m_saturation, kPictureDefault);
  } else {
    GetInt(s, L"brightness_p", &m_brightness, kPictureDefault);
    GetInt(s, L"contrast_p", &m_contrast, kPictureDefault);
    GetInt(s, L"hue_p", &m_hue, kPictureDefault);
    GetInt(s, L"saturation_p", &m_saturation, kPictureDefault);
  }
  m_bPictureNTSC = ntsc ? 1 : 0;
}

int TZ_UI_Config::Load() {
  // A file that is not settings text any more is kept aside, not written
  // over by the first save; the settings start from their defaults.
  if (IniFileDamaged(m_strIniPath)) KeepDamagedFile(ResolvePath(m_strIniPath), "TZ_S_SETTINGS_DAMAGED");

  // Program bitmap 183, drawn into the program folder with the skin.
  m_skin.m_extImages[SKIN_EXT_KEYPAD] = LoadSkinImageFile(".\\res\\183.bmp");

  const std::wstring folder = ProgramFolderText();
  for (const TextKey& k : kTextKeys)
    GetString(k.section, k.key, &(this->*k.member),
              k.inProgramFolder ? folder + k.def : std::wstring(k.def));
  for (const IntKey& k : kIntKeys) {
    int& out = this->*k.member;
    if (k.from == Read::Store) {
      GetInt(k.section, k.key, &out, k.def);
      continue;
    }
    GetInt(k.section, k.key, &out, k.def, kPropertyIni);
    if (k.from == Read::DirectFlag) out = AsFlag(out);
  }

  LookupCountry(m_CountryID, &m_nMinFreq, &m_nMaxFreq);
  if (m_strlanguage.empty()) m_strlanguage = L"English";
  m_bBuffState = m_BuffOn;
  LoadPictureValues(true);
  m_nSelectedSource = m_nVideoSource;
  // An ID handed over by the setup wizard joins the remembered logins; load
  // them first so the next save of the record loses none.
  if (!m_ID.empty()) m_userRecord.Load();
  m_schedule.Load();

  m_bLoaded = true;
  return 0;
}

int TZ_UI_Config::Save() {
  // A store that was never loaded holds only its constructor's values; saving
  // it would replace the user's settings.
  if (!m_bLoaded) return 0;
  // One rewrite of the file for all the keys below, not one per key.
  IniBatch batch(m_strIniPath);

  const wchar_t* vs = L"Video_setting";
  if (m_bPictureNTSC) {
    WriteInt(vs, L"brightness_n", m_brightness);
    WriteInt(vs, L"contrast_n", m_contrast);
    WriteInt(vs, L"hue_n", m_hue);
    WriteInt(vs, L"saturation_n", m_saturation);
  } else {
    WriteInt(vs, L"brightness_p", m_brightness);
    WriteInt(vs, L"contrast_p", m_contrast);
    WriteInt(vs, L"hue_p", m_hue);
    WriteInt(vs, L"saturation_p", m_saturation);
  }
  WriteInt(vs, L"video_quality", m_video_quality);
  WriteInt(vs, L"auto", 1);
  WriteInt(vs, L"manual", 0);

  WriteInt(L"Video Quality", L"Lock", m_Lock ? 1 : 0);
  WriteInt(L"Video Quality", L"FrameRate", m_FrameRate);
  WriteInt(L"Video Quality", L"BitsRate", m_BitsRate);
  WriteInt(L"Video Quality", L"BufferTime", m_BufferTime);

  WriteInt(L"Remoter_setting", L"cv", m_cv);
  WriteInt(L"Remoter_setting", L"sv", m_sv);
  WriteInt(L"Remoter_setting", L"ntsc", m_ntsc);
  WriteInt(L"Remoter_setting", L"pal", m_pal);
  WriteInt(L"Remoter_setting", L"mute", m_mute);

  const std::wstring history = GetHistoryIniPath(m_userRecord.m_current.m_strID);
  if (!history.empty()) {
    wchar_t table[512] = {};
    GetPrivateProfileString(L"Channel Table", L"Table", L"", table, 512, history.c_str());
    if (table[0] != 0 && !m_arrChannels.empty()) {
      m_strTableFile = table;
      SaveChannelTable(m_strTableFile);
    }
  }

  WriteInt(L"Channel", L"CountryID", m_CountryID);
  WriteInt(L"Channel", L"TV Mode", m_TVMode);
  WriteInt(L"Channel", L"Signal", m_Signal);
  WriteInt(L"Channel", L"CurChannel", m_nCurChannel);

  WriteString(L"Save", L"Snap Path", m_SnapPath);
  WriteString(L"Save", L"Record Path", m_RecordPath);
  WriteString(L"Save", L"strlanguage", m_strlanguage);

  // The ID the setup wizard handed over stays until a login took it over
  // (the login empties m_ID); a login that failed keeps it for the next start.
  WriteString(L"Remember User", L"ID", m_ID);

  WriteInt(L"Save", L"snap format", m_snapformat);
  WriteInt(L"Save", L"jpeg quality", m_jpegquality);
  WriteInt(L"Save", L"Language", m_Language);
  m_firstsetup = 1;
  WriteInt(L"Save", L"firstsetup", 1);
  m_FirstDetect = 0;
  WriteInt(L"Save", L"FirstDetect", 0);
  WriteInt(L"Save", L"videodecode ", m_videodecode);
  WriteInt(L"Save", L"download_playback", m_download_playback);
  WriteInt(L"Save", L"videomode", m_videomode);
  WriteInt(L"Save", L"CurrAspect", m_CurrAspect);
  WriteInt(L"Save", L"IsStartBuffOn", m_IsStartBuffOn);

  WriteInt(L"AudioVideo", L"Select", m_Select);
  WriteInt(L"Connect_setting", L"AutoLogin", m_AutoLogin);
  WriteInt(L"Connect_setting", L"FullscreenWhenStart", m_FullscreenWhenStart);
  WriteInt(L"Connect_setting", L"StartupUPnP", m_StartupUPnP);
  WriteInt(L"Connect_setting", L"LanSearch", m_LanSearch);
  WriteInt(L"Connect_setting", L"DLink", m_DLink);
  WriteString(L"Connect_setting", L"CustomIP", m_CustomIP);
  WriteInt(L"Connect_setting", L"CustomRTSPPORT", m_CustomRTSPPORT);
  WriteInt(L"Connect_setting", L"CustomCMDPORT", m_CustomCMDPORT);
  WriteInt(L"Connect_setting", L"CustomAVPORT", m_CustomAVPORT);
  WriteInt(L"Connect_setting", L"RememberLastVideosize", m_RememberLastVideosize);

  WriteInt(L"Last Source", L"Source", m_nVideoSource);
  WriteInt(L"TopMost", L"Switch", m_TopMost);
  WriteInt(L"OSD", L"Enable", m_OSDEnable);
  WriteInt(L"Volume", L"Value", m_Volume);
  WriteInt(L"AfterDownload", L"AutoDel", m_AutoDel);
  WriteInt(L"AfterDownload", L"AutoLogout", m_AutoLogout);
  WriteInt(L"AfterRecord", L"Logout", m_Logout);
  return 0;
}

void TZ_UI_Config::SetBoxAddress(const std::wstring& s) {
  std::lock_guard<std::mutex> lock(textLock_);
  m_strBoxAddress = s;
}

std::wstring TZ_UI_Config::BoxAddress() const {
  std::lock_guard<std::mutex> lock(textLock_);
  return m_strBoxAddress;
}

void TZ_UI_Config::SetCurChannelName(const std::wstring& s) {
  std::lock_guard<std::mutex> lock(textLock_);
  m_strCurChannelName = s;
}

std::wstring TZ_UI_Config::CurChannelName() const {
  std::lock_guard<std::mutex> lock(textLock_);
  return m_strCurChannelName;
}
