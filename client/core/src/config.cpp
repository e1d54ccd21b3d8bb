#include "core/config.h"

#include <cerrno>
#include <cwchar>
#include <optional>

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
  std::wstring folder = WideFromPath(ProgramFolder());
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
  const std::wstring f = File(file);
  if (WritePrivateProfileString(section.c_str(), key.c_str(), value.c_str(), f.c_str())) return S_OK;
  // A refused value is the caller's to handle; a file that would not take
  // it is the user's to hear of.
  if (const int why = IniWriteError(); why != EINVAL) TellIfNotSaved(nullptr, ResolvePath(f), false, why);
  return TZ_INI_WRITE_FAILED;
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
  Never,       // written by Save only
};

// What Save writes for a key; always into the store's file.
enum class Saved {
  Member,  // the member as it is
  Flag,    // 1 when the member is not 0, else 0
  One,     // always 1, and the member becomes 1
  Zero,    // always 0, and the member becomes 0
  No,      // others write it
};

struct IntKey {
  const wchar_t* section;
  const wchar_t* key;
  int def;
  int TZ_UI_Config::*member;
  Read from;
  Saved saved;
};

struct TextKey {
  const wchar_t* section;
  const wchar_t* key;
  const wchar_t* def;
  std::wstring TZ_UI_Config::*member;
  bool inProgramFolder;  // the default is a name inside the program's folder
};

// Every setting Load reads and Save writes, with its one default.
using C = TZ_UI_Config;
constexpr IntKey kIntKeys[] = {
    {L"Channel", L"CountryID", 39, &C::m_CountryID, Read::Store, Saved::Member},
    {L"Channel", L"TV Mode", 0, &C::m_TVMode, Read::Store, Saved::Member},
    {L"Channel", L"Signal", 1, &C::m_Signal, Read::Store, Saved::Member},
    {L"Channel", L"CurChannel", -1, &C::m_nCurChannel, Read::Store, Saved::Member},
    {L"Save", L"snap format", 1, &C::m_snapformat, Read::Store, Saved::Member},
    {L"Save", L"jpeg quality", 1, &C::m_jpegquality, Read::Store, Saved::Member},
    {L"Save", L"Language", 0, &C::m_Language, Read::Store, Saved::Member},
    // A first start is over once anything was saved.
    {L"Save", L"firstsetup", 1, &C::m_firstsetup, Read::Store, Saved::One},
    {L"Save", L"FirstDetect", 1, &C::m_FirstDetect, Read::Store, Saved::Zero},
    {L"Save", L"videodecode ", 0, &C::m_videodecode, Read::Store, Saved::Member},
    {L"Save", L"download_playback", 0, &C::m_download_playback, Read::Store, Saved::Member},
    {L"Save", L"videomode", 0, &C::m_videomode, Read::Store, Saved::Member},
    {L"Save", L"BuffOn", 0, &C::m_BuffOn, Read::Store, Saved::No},
    {L"Save", L"CurrAspect", 0, &C::m_CurrAspect, Read::Store, Saved::Member},
    {L"Save", L"IsStartBuffOn", 0, &C::m_IsStartBuffOn, Read::Store, Saved::Member},
    {L"Video_setting", L"video_quality", 0, &C::m_video_quality, Read::Never, Saved::Member},
    {L"Remoter_setting", L"cv", 1, &C::m_cv, Read::Store, Saved::Member},
    {L"Remoter_setting", L"sv", 0, &C::m_sv, Read::Store, Saved::Member},
    {L"Remoter_setting", L"ntsc", 0, &C::m_ntsc, Read::Store, Saved::Member},
    {L"Remoter_setting", L"pal", 1, &C::m_pal, Read::Store, Saved::Member},
    {L"Remoter_setting", L"mute", 0, &C::m_mute, Read::Store, Saved::Member},
    {L"AudioVideo", L"Select", 0, &C::m_Select, Read::Store, Saved::Member},
    {L"Connect_setting", L"AutoLogin", 0, &C::m_AutoLogin, Read::Store, Saved::Member},
    {L"Connect_setting", L"FullscreenWhenStart", 0, &C::m_FullscreenWhenStart, Read::Store,
     Saved::Member},
    {L"Connect_setting", L"StartupUPnP", 0, &C::m_StartupUPnP, Read::Store, Saved::Member},
    {L"Connect_setting", L"LanSearch", 0, &C::m_LanSearch, Read::Store, Saved::Member},
    {L"Connect_setting", L"DLink", 0, &C::m_DLink, Read::Store, Saved::Member},
    {L"Connect_setting", L"CustomRTSPPORT", 0, &C::m_CustomRTSPPORT, Read::Store, Saved::Member},
    {L"Connect_setting", L"CustomCMDPORT", 0, &C::m_CustomCMDPORT, Read::Store, Saved::Member},
    {L"Connect_setting", L"CustomAVPORT", 0, &C::m_CustomAVPORT, Read::Store, Saved::Member},
    {L"Connect_setting", L"RememberLastVideosize", 0, &C::m_RememberLastVideosize, Read::Store,
     Saved::Member},
    {L"Video Quality", L"Lock", 1, &C::m_Lock, Read::DirectFlag, Saved::Flag},
    {L"Video Quality", L"FrameRate", 30, &C::m_FrameRate, Read::Direct, Saved::Member},
    {L"Video Quality", L"BitsRate", 0, &C::m_BitsRate, Read::Direct, Saved::Member},
    {L"Video Quality", L"BufferTime", 0, &C::m_BufferTime, Read::Direct, Saved::Member},
    {L"Last Source", L"Source", 0, &C::m_nVideoSource, Read::Direct, Saved::Member},
    {L"TopMost", L"Switch", 0, &C::m_TopMost, Read::Direct, Saved::Member},
    {L"OSD", L"Enable", 0, &C::m_OSDEnable, Read::Direct, Saved::Member},
    {L"Volume", L"Value", 500, &C::m_Volume, Read::Direct, Saved::Member},
    {L"AfterDownload", L"AutoDel", 0, &C::m_AutoDel, Read::DirectFlag, Saved::Member},
    {L"AfterDownload", L"AutoLogout", 0, &C::m_AutoLogout, Read::DirectFlag, Saved::Member},
    {L"AfterRecord", L"Logout", 0, &C::m_Logout, Read::DirectFlag, Saved::Member},
};

// All saved as they are. The ID the setup wizard handed over stays until a
// login took it over (the login empties m_ID); a login that failed keeps it
// for the next start.
constexpr TextKey kTextKeys[] = {
    {L"Save", L"Snap Path", L"snap", &C::m_SnapPath, true},
    {L"Save", L"Record Path", L"record", &C::m_RecordPath, true},
    {L"Save", L"strlanguage", L"English", &C::m_strlanguage, false},
    {L"Connect_setting", L"CustomIP", L"", &C::m_CustomIP, false},
    {L"Remember User", L"ID", L"", &C::m_ID, false},
};

// The four picture values, per video standard.
constexpr int kPictureDefault = 32;
constexpr const wchar_t* kPictureSection = L"Video_setting";

const IntKey* FindKey(int TZ_UI_Config::*member) {
  for (const IntKey& k : kIntKeys)
    if (k.member == member) return &k;
  return nullptr;
}

}  // namespace

const wchar_t* const TZ_UI_Config::kPictureKeys[2][4] = {
    {L"brightness_p", L"contrast_p", L"hue_p", L"saturation_p"},
    {L"brightness_n", L"contrast_n", L"hue_n", L"saturation_n"},
};

void TZ_UI_Config::LoadPictureValues(bool ntsc) {
  int* values[4] = {&m_brightness, &m_contrast, &m_hue, &m_saturation};
  for (int i = 0; i < 4; ++i)
    GetInt(kPictureSection, kPictureKeys[ntsc ? 1 : 0][i], values[i], kPictureDefault);
  m_bPictureNTSC = ntsc ? 1 : 0;
}

TZ_UI_Resolution TZ_UI_Resolution::FromBoxCode(int code) {
  if (code >= 5 && code <= 9) return {code - 5, 1};
  if (code >= 0 && code <= 4) return {code, 0};
  return {1, 1};
}

int TZ_UI_Config::RememberedResolution() {
  int v = kResolvDefault;
  GetInt(L"Video Quality", L"Resolv", &v, kResolvDefault, kPropertyIni);
  return v;
}

void TZ_UI_Config::RememberResolution() { WriteInt(L"Video Quality", L"Resolv", m_resolution.index); }

int TZ_UI_Config::StoredInt(int TZ_UI_Config::*member) {
  const IntKey* k = FindKey(member);
  if (!k) return this->*member;
  int out = k->def;
  if (k->from == Read::Store) GetInt(k->section, k->key, &out, k->def);
  else if (k->from != Read::Never) GetInt(k->section, k->key, &out, k->def, kPropertyIni);
  return k->from == Read::DirectFlag ? AsFlag(out) : out;
}

int TZ_UI_Config::Load() {
  // A file that is not settings text any more is kept aside, not written
  // over by the first save; the settings start from their defaults.
  ReadKeptIni(ResolvePath(m_strIniPath), "TZ_S_SETTINGS_DAMAGED");

  // Program bitmap 183, drawn into the program folder with the skin.
  m_skin.m_extImages[SKIN_EXT_KEYPAD] = LoadSkinImageFile(".\\res\\183.bmp");

  const std::wstring folder = ProgramFolderText();
  for (const TextKey& k : kTextKeys)
    GetString(k.section, k.key, &(this->*k.member),
              k.inProgramFolder ? folder + k.def : std::wstring(k.def));
  for (const IntKey& k : kIntKeys)
    if (k.from != Read::Never) this->*k.member = StoredInt(k.member);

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
  // Each file is replaced whole or not at all: a failed save leaves it as it
  // was, and the user hears why, of every file in one notice, once the
  // writing is over.
  FileNoticeScope notice;
  bool written = false;
  int why = 0;
  {
    // One rewrite of the file for all the keys below, not one per key.
    IniBatch batch(m_strIniPath);

    const int values[4] = {m_brightness, m_contrast, m_hue, m_saturation};
    for (int i = 0; i < 4; ++i)
      WriteInt(kPictureSection, kPictureKeys[m_bPictureNTSC ? 1 : 0][i], values[i]);
    WriteInt(kPictureSection, L"auto", 1);
    WriteInt(kPictureSection, L"manual", 0);

    const std::wstring history = GetHistoryIniPath(m_userRecord.m_current.m_strID);
    if (!history.empty()) {
      wchar_t name[512] = {};
      GetPrivateProfileString(L"Channel Table", L"Table", L"", name, 512, history.c_str());
      if (name[0] != 0 && !m_arrChannels.empty()) {
        m_strTableFile = name;
        SaveChannelTable(m_strTableFile);
      }
    }

    for (const TextKey& k : kTextKeys) WriteString(k.section, k.key, this->*k.member);
    for (const IntKey& k : kIntKeys) {
      int& member = this->*k.member;
      switch (k.saved) {
        case Saved::Member: WriteInt(k.section, k.key, member); break;
        case Saved::Flag: WriteInt(k.section, k.key, member ? 1 : 0); break;
        case Saved::One: WriteInt(k.section, k.key, member = 1); break;
        case Saved::Zero: WriteInt(k.section, k.key, member = 0); break;
        case Saved::No: break;
      }
    }
    written = batch.Commit();
    why = IniWriteError();
  }
  TellIfNotSaved(nullptr, ResolvePath(m_strIniPath), written, why);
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
