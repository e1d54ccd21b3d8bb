#include "core/config.h"

#include <cwchar>

#include "controls/skin_loader.h"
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

void TZ_UI_Config::LoadPictureValues(bool ntsc) {
  const wchar_t* s = L"Video_setting";
  if (ntsc) {
    GetInt(s, L"brightness_n", &m_brightness, 32);
    GetInt(s, L"contrast_n", &m_contrast, 32);
    GetInt(s, L"hue_n", &m_hue, 32);
    GetInt(s, L"saturation_n", &m_saturation, 32);
  } else {
    GetInt(s, L"brightness_p", &m_brightness, 32);
    GetInt(s, L"contrast_p", &m_contrast, 32);
    GetInt(s, L"hue_p", &m_hue, 32);
    GetInt(s, L"saturation_p", &m_saturation, 32);
  }
  m_bPictureNTSC = ntsc ? 1 : 0;
}

int TZ_UI_Config::Load() {
  // Program bitmap 183, drawn into the program folder with the skin.
  m_skin.m_extImages[SKIN_EXT_KEYPAD] = LoadSkinImageFile(".\\res\\183.bmp");

  GetInt(L"Channel", L"CountryID", &m_CountryID, 39);
  LookupCountry(m_CountryID, &m_nMinFreq, &m_nMaxFreq);
  GetInt(L"Channel", L"TV Mode", &m_TVMode, 0);
  GetInt(L"Channel", L"Signal", &m_Signal, 1);
  GetInt(L"Channel", L"CurChannel", &m_nCurChannel, -1);

  const std::wstring folder = ProgramFolderText();
  GetString(L"Save", L"Snap Path", &m_SnapPath, folder + L"snap");
  GetString(L"Save", L"Record Path", &m_RecordPath, folder + L"record");
  GetString(L"Save", L"strlanguage", &m_strlanguage, L"English");
  if (m_strlanguage.empty()) m_strlanguage = L"English";
  GetInt(L"Save", L"snap format", &m_snapformat, 1);
  GetInt(L"Save", L"jpeg quality", &m_jpegquality, 1);
  GetInt(L"Save", L"Language", &m_Language, 0);
  GetInt(L"Save", L"firstsetup", &m_firstsetup, 1);
  GetInt(L"Save", L"FirstDetect", &m_FirstDetect, 1);
  GetInt(L"Save", L"videodecode ", &m_videodecode, 0);
  GetInt(L"Save", L"download_playback", &m_download_playback, 0);
  GetInt(L"Save", L"videomode", &m_videomode, 0);
  GetInt(L"Save", L"BuffOn", &m_BuffOn, 0);
  m_bBuffState = m_BuffOn;
  GetInt(L"Save", L"CurrAspect", &m_CurrAspect, 0);
  GetInt(L"Save", L"IsStartBuffOn", &m_IsStartBuffOn, 0);

  LoadPictureValues(true);

  GetInt(L"Remoter_setting", L"cv", &m_cv, 1);
  GetInt(L"Remoter_setting", L"sv", &m_sv, 0);
  GetInt(L"Remoter_setting", L"ntsc", &m_ntsc, 0);
  GetInt(L"Remoter_setting", L"pal", &m_pal, 1);
  GetInt(L"Remoter_setting", L"mute", &m_mute, 0);
  GetInt(L"AudioVideo", L"Select", &m_Select, 0);
  GetInt(L"Connect_setting", L"AutoLogin", &m_AutoLogin, 0);
  GetInt(L"Connect_setting", L"FullscreenWhenStart", &m_FullscreenWhenStart, 0);
  GetInt(L"Connect_setting", L"StartupUPnP", &m_StartupUPnP, 0);
  GetInt(L"Connect_setting", L"LanSearch", &m_LanSearch, 0);
  GetInt(L"Connect_setting", L"DLink", &m_DLink, 0);
  GetString(L"Connect_setting", L"CustomIP", &m_CustomIP, L"");
  GetInt(L"Connect_setting", L"CustomRTSPPORT", &m_CustomRTSPPORT, 0);
  GetInt(L"Connect_setting", L"CustomCMDPORT", &m_CustomCMDPORT, 0);
  GetInt(L"Connect_setting", L"CustomAVPORT", &m_CustomAVPORT, 0);
  GetInt(L"Connect_setting", L"RememberLastVideosize", &m_RememberLastVideosize, 0);
  GetString(L"Remember User", L"ID", &m_ID, L"");
  // An ID handed over by the setup wizard joins the remembered logins; load
  // them first so the next save of the record loses none.
  if (!m_ID.empty()) m_userRecord.Load();

  m_schedule.Load();

  // These read the file by its own name, as the rest of the program does.
  const std::wstring ini = kPropertyIni;
  int v = 0;
  GetInt(L"Video Quality", L"Lock", &v, 1, ini);
  m_Lock = AsFlag(v);
  GetInt(L"Video Quality", L"FrameRate", &m_FrameRate, 30, ini);
  GetInt(L"Video Quality", L"BitsRate", &m_BitsRate, 0, ini);
  GetInt(L"Video Quality", L"Resolv", &m_Resolv, 0, ini);
  GetInt(L"Video Quality", L"BufferTime", &m_BufferTime, 0, ini);
  GetInt(L"Last Source", L"Source", &m_nVideoSource, 0, ini);
  m_nSelectedSource = m_nVideoSource;
  GetInt(L"TopMost", L"Switch", &m_TopMost, 0, ini);
  GetInt(L"OSD", L"Enable", &m_OSDEnable, 0, ini);
  GetInt(L"Volume", L"Value", &m_Volume, 500, ini);
  GetInt(L"AfterDownload", L"AutoDel", &v, 0, ini);
  m_AutoDel = AsFlag(v);
  GetInt(L"AfterDownload", L"AutoLogout", &v, 0, ini);
  m_AutoLogout = AsFlag(v);
  GetInt(L"AfterRecord", L"Logout", &v, 0, ini);
  m_Logout = AsFlag(v);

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

  m_ID.clear();
  WriteString(L"Remember User", L"ID", L"");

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
