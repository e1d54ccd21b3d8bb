// The settings store: every setting of .\Setup\property.ini as a field, the
// box state copied out of library events, the skin layout, the channel
// tables, the infra-red key mappings, the PC schedule and the remembered
// logins. Windows read and write the fields directly on the UI thread.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "controls/skin_layout.h"
#include "core/channel_items.h"
#include "core/remoter_mapping.h"
#include "core/schedule_table.h"
#include "core/user_record.h"
#include "platform/base/wintypes.h"

// Result of a failed INI write.
constexpr HRESULT TZ_INI_WRITE_FAILED = 221;

// The picture size the box streams, as its code says: the size class (0
// QCIF, 1 CIF, 2 half D1, 3 DCIF, 4 D1) and the standard (1 NTSC, a
// 525-line box, whose codes are the class plus 5).
struct TZ_UI_Resolution {
  int index = 0;
  int ntsc = 0;

  static bool IsBoxCode(int code) { return code >= 0 && code <= 9; }
  // 0..4 PAL, 5..9 NTSC; any other code: CIF, NTSC.
  static TZ_UI_Resolution FromBoxCode(int code);
  int BoxCode() const { return index + (ntsc ? 5 : 0); }
  friend bool operator==(const TZ_UI_Resolution&, const TZ_UI_Resolution&) = default;
};

class TZ_UI_Config {
 public:
  TZ_UI_Config();
  TZ_UI_Config(const TZ_UI_Config&) = delete;
  TZ_UI_Config& operator=(const TZ_UI_Config&) = delete;

  int Load();
  int Save();

  // INI access; an empty file name means m_strIniPath.
  HRESULT GetString(std::wstring section, std::wstring key, std::wstring* out,
                    std::wstring def, std::wstring file = L"");
  // Absence is decided by the key's existence: a stored 65535 is a value.
  HRESULT GetInt(std::wstring section, std::wstring key, int* out, int def,
                 std::wstring file = L"");
  HRESULT GetNumber(std::wstring section, std::wstring key, int* out, std::wstring file = L"");
  HRESULT WriteString(std::wstring section, std::wstring key, std::wstring value,
                      std::wstring file = L"");
  HRESULT WriteInt(std::wstring section, std::wstring key, int value, std::wstring file = L"");
  HRESULT WriteLong(std::wstring section, std::wstring key, long value, std::wstring file = L"");

  // Re-reads the four picture values of one video standard (the login does
  // this once the box's standard is known); Save writes them back under that
  // standard.
  void LoadPictureValues(bool ntsc);
  // [Video_setting] names of the four picture values (brightness, contrast,
  // hue, saturation): [0] PAL, [1] NTSC.
  static const wchar_t* const kPictureKeys[2][4];

  // The value the file holds now for a member Load reads, or its default;
  // the member is left as it is.
  int StoredInt(int TZ_UI_Config::*member);

  // What a login asks for when no picture size was remembered.
  static constexpr int kResolvDefault = 1;
  // [Video Quality] Resolv: the size class the box last ran, which a login
  // asks for when the last size is remembered; RememberResolution writes
  // m_resolution's there.
  int RememberedResolution();
  void RememberResolution();

  // Channel-table files (.tlb). Load replaces both tables (0 done, 1 no
  // entries, 220 an entry unreadable: tables kept as they were);
  // ReadScanTableFile replaces only the scan table and copies element i to
  // upload + 36 + 40 * i, never past uploadLen, or, when the table's name
  // or a channel's cannot go to the box, changes nothing and gives 222 and
  // the name in `refused`; Save writes both (0, 220 the table info failed,
  // 221 an entry failed).
  int LoadChannelTable(const std::wstring& path);
  int ReadScanTableFile(const std::wstring& path, unsigned char* upload, size_t uploadLen = 10000,
                        ChannelNameRefusal* refused = nullptr);
  // A failed save is told to the user (core/file_problems.h).
  int SaveChannelTable(const std::wstring& path);
  // The write itself, all of the table or none of it.
  int WriteChannelTable(const std::wstring& path);

  // The two strings the event bridge replaces from library threads.
  void SetBoxAddress(const std::wstring& s);
  std::wstring BoxAddress() const;
  void SetCurChannelName(const std::wstring& s);
  std::wstring CurChannelName() const;

  std::wstring m_strIniPath = L".\\Setup\\property.ini";
  std::wstring m_ID;
  int m_Lock = 1;
  int m_nBitRate = 0;
  int m_CurrAspect = 0;
  int m_TopMost = 0;
  int m_bFavoritesOnly = 0;
  int m_OSDEnable = 0;
  std::wstring m_strCurChannelName;
  int m_nBoxCountry = 0;
  std::wstring m_strBoxAddress = L"0.0.0.0";
  SkinLayout m_skin;
  int m_nSelectedSource = -1;
  int m_nUploadBytes = 0;
  std::wstring m_strTableFile;
  std::vector<TZ_UI_FRQ_TABLE_ITEM> m_arrChannels;
  std::vector<TZ_UI_FRQ_TABLE_ITEM2> m_arrScanTable;
  int m_TVMode = 0;
  int m_CountryID = 0;
  int m_Signal = 0;
  int m_nMaxFreq = 0;
  int m_nMinFreq = 0;
  int m_nCurChannel = 0;
  int m_nPrevChannel = 0;
  std::wstring m_SnapPath;
  std::wstring m_RecordPath;
  int m_snapformat = 0;
  int m_jpegquality = 0;
  int m_Language = 0;
  std::wstring m_strlanguage;
  int m_firstsetup = 1;
  int m_FirstDetect = 1;
  int m_videodecode = 0;
  int m_download_playback = 0;
  int m_videomode = 0;
  int m_BuffOn = 0;
  int m_bBuffState = 0;
  int m_brightness = 0;
  int m_contrast = 0;
  int m_hue = 0;
  int m_saturation = 0;
  int m_video_quality = 0;
  int m_nAVFormatFlag = 1;
  int m_FrameRate = 0;
  int m_BitsRate = 0;
  int m_BufferTime = 0;
  int m_nAVFormatValue = 0;
  int m_nVideoOption = 0;
  int m_Select = 0;
  int m_nPortMapMode = 0;
  int m_nBoxRtspPort = 0;
  int m_nBoxAVPort = 0;
  int m_nBoxCmdPort = 0;
  int m_AutoLogin = 0;
  int m_FullscreenWhenStart = 0;
  int m_StartupUPnP = 0;
  int m_nUPnPState = 0;
  int m_nUserMask = 0;
  int m_cv = 0;
  int m_sv = 0;
  int m_ntsc = 0;
  int m_pal = 0;
  int m_mute = 0;
  TZ_UI_RemoterMapping m_remoterA;
  TZ_UI_RemoterMapping m_remoterB;
  TZ_ScheduleTable m_schedule;
  TZ_UI_UserRecord m_userRecord;
  int m_nUserType = 0;
  int m_bScheduleRecording = 0;
  // The resolution of the live stream: decoded once from the box's code (its
  // login reply, then each change its stream reports); the player, the status
  // line and the Video page read it here.
  TZ_UI_Resolution m_resolution;
  int m_nVideoSource = 0;
  int m_Volume = 0;
  int m_LanSearch = 0;
  int m_DLink = 0;
  std::wstring m_CustomIP;
  int m_CustomRTSPPORT = 0;
  int m_CustomCMDPORT = 0;
  int m_CustomAVPORT = 0;
  int m_RememberLastVideosize = 0;
  int m_bVideoPageShown = 0;
  int m_nIRLearnState = 0;
  int m_nIRLearnKey = -1;
  int m_nIRPendingKey = -1;
  int m_nBoxKind = -1;
  int m_bRelayID = 0;
  int m_nSignalState = -1;
  int m_IsStartBuffOn = 0;
  std::wstring m_strTableName;
  // The bytes the box named its table with, kept beside m_strTableName as a
  // channel keeps its box's name (TZ_UI_FRQ_TABLE_ITEM::boxName).
  std::string m_boxTableName;
  int m_bTransferActive = 0;
  int m_nBoxVersionClass = 0;
  int m_nPendingChannelId = -1;
  int m_AutoDel = 0;
  int m_AutoLogout = 0;
  int m_Logout = 0;
  int m_bDeleteAfterDownload = 0;

  // Box state the settings dialogs keep here as well.
  int m_bChannelIdMap = 0;  // relay ID whose channel ids are mapped
  int m_bAutoBitRate = 0;
  int m_nAudioRate = 0;
  int m_nAudioRateNew = 0;
  int m_bAudioMono = 0;

  // The standard the four picture values were read for (1 NTSC, 0 PAL).
  int m_bPictureNTSC = 1;
  // True once Load has filled the store; a store that was never loaded is
  // not saved over the user's file.
  bool m_bLoaded = false;

 private:
  std::wstring File(const std::wstring& file) const;
  mutable std::mutex textLock_;
};
