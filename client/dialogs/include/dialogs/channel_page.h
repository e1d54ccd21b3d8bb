// The Channel page of the settings sheet: the country (which fixes the band
// the box scans) and the kind of signal, a channel scan watched as the
// channels arrive, tuning by a row click, renaming in place, deleting, and
// whole channel tables moved between the box, its table file and files the
// user picks. The tables themselves are the settings store's; the page
// keeps the right panel, the on-screen display and the box's table file in
// step with them.
#pragma once

#include <QIcon>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/channel_items.h"
#include "core/channel_table.h"
#include "dialogs/settings_page.h"
#include "net/requests.h"

struct NET_CHANNEL_TABLE;

class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class TZ_UI_EditName;
class TZ_UI_TextStatic2;

// The most channels an upload carries (a 10,000-byte payload), and so the
// most a scan keeps.
constexpr int kMaxUploadChannels = kMaxTableChannels;
constexpr std::size_t kUploadBufferBytes = 10000;

// The upload payload: count (u32), the table name (32 bytes: the box's own
// bytes while the name shows them, else at most 31 of text), then the
// 40-byte records. Empty when there are more records than an upload
// carries, or the name does not fit (FitChannelName). The count is the
// number of records.
std::vector<std::uint8_t> BuildChannelUpload(const std::wstring& tableName, const std::string& boxTableName,
                                             const std::vector<TZ_UI_FRQ_TABLE_ITEM2>& records);

// A table the box sent, as the page reads it: the name up to its first NUL
// within 32 bytes, and each record's id and frequency.
struct BoxChannelTable {
  std::wstring name;
  std::string boxName;  // the name's bytes as the box sent them
  std::vector<std::pair<int, int>> channels;  // {id, freq}
};
// Reads a table's bytes (lParam: count << 16 | status); false for a table
// that does not hold its records.
bool ReadBoxChannelTable(const std::uint8_t* data, std::size_t len, std::uint32_t lParam, BoxChannelTable& out);
// The table TZ_UI_MSG_TV_TABLE_RECEIVED carries, decoded by the bridge;
// false without one.
bool ReadBoxChannelTable(const NET_CHANNEL_TABLE* table, BoxChannelTable& out);

class TZ_UI_Channel_Page : public TZ_UI_SettingsPage {
 public:
  static constexpr UINT kTemplateId = 3000;
  // Control ids.
  enum : int {
    IDC_FRAME = 3101, IDC_BAR = 1363, IDC_HEADING = 1335, IDC_LBL_COUNTRY = 3102,
    IDC_COUNTRY = 3112, IDC_LBL_SIGNAL = 3103, IDC_CABLE = 3110, IDC_AIR = 3118,
    IDC_FREQ = 3111, IDC_LBL_HIGH = 3104, IDC_HIGH = 3113, IDC_MHZ_HIGH = 1331,
    IDC_LBL_LOW = 3105, IDC_LOW = 3114, IDC_MHZ_LOW = 1332, IDC_LIST = 3115,
    IDC_LOAD = 3108, IDC_SAVE = 3109, IDC_DELETE = 3106, IDC_SCAN = 3107,
    IDC_RENAME = 3116, IDC_FAVORITE = 3117, IDC_NAME = 3119,
  };
  // Menu commands.
  static constexpr UINT ID_LOAD_FROM_BOX = 32771;
  static constexpr UINT ID_LOAD_FROM_FILE = 32772;
  static constexpr UINT ID_UPLOAD_TO_BOX = 32937;
  static constexpr UINT ID_SAVE_TO_FILE = 32938;
  static constexpr int kMaxNameChars = 12;

  TZ_UI_Channel_Page();
  ~TZ_UI_Channel_Page() override;

  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  void OnOK() override;
  BOOL OnApply() override;
  // OK and Apply store a scan's channels as the table.
  bool ApplyChanges(bool closing) override;
  // A scan runs: the sheet refuses to close.
  bool Scanning() const override { return m_bScanning != 0; }

  void OnSignal(int signal);
  void OnScan();
  void OnDelete();
  void OnCountryChange();
  void OnClickChannelList(int row);
  void OnDblClkChannelList(int row, int column);
  void EndNameEdit();
  void OnScanFound(std::uint32_t freq, std::uint32_t number);
  void OnScanDone();
  void OnTvSettingOK();
  void OnTvSettingFailed();
  void OnSetChannelFailed();
  void OnPermissionDenied();

  void FillChannelList();
  void FillCountryList();
  void ShowSignalMode();
  // The band fields show the band of the country chosen in the list.
  void ShowSelectedBand();
  void SetTexts();
  void StoreTableFile();
  void TuneFirstChannel();

  // Channel-table transfer.
  void OnLoadButton();
  void OnSaveButton();
  void OnCommand(UINT id);
  void OnLoadFromBox();
  void OnLoadFromFile();
  void UploadTableToBox();
  void SaveTableToFile();
  void OnTableFromBox(const BoxChannelTable& table);
  void OnTableEmpty();

  int m_bScanning = 0;
  std::vector<int> m_arrSavedEnable;
  TZ_UI_TextStatic2* m_stHeading = nullptr;
  // Image 1 of bitmap 168 (white is transparent): every row's mark.
  QIcon m_imgRowMark;
  QTreeWidget* m_lstChannels = nullptr;
  QComboBox* m_cbCountry = nullptr;
  QLineEdit* m_cbHigh = nullptr;
  QLineEdit* m_cbLow = nullptr;
  TZ_UI_EditName* m_pEditName = nullptr;
  bool m_bEditing = false;
  int m_nEditRow = -1;
  int m_nPendingCountry = -1;
  bool m_bPendingCountry = false;
  // A load from the box is waiting for its answer (busy cursor shown).
  bool m_bLoading = false;
  // A scan's channels. The scan fills this copy, and the page shows and
  // edits it; the table itself changes only when OK or Apply stores it, so
  // a quit, Cancel or a lost link during or after a scan keeps the table
  // the program had.
  struct ScanResult {
    std::vector<TZ_UI_FRQ_TABLE_ITEM> channels;
    std::vector<TZ_UI_FRQ_TABLE_ITEM2> records;
  };
  std::optional<ScanResult> m_scanned;

 protected:
  // The box's replies and the page's own messages; the sheet's base shows
  // the refused-permission text after the page has handled it.
  LRESULT OnPageMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
  // Enter and Esc in the rename end it here, and go no further: the sheet
  // would take them as OK and Cancel.
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  // The channels the list shows: a scan's, or the table's.
  std::vector<TZ_UI_FRQ_TABLE_ITEM>& ShownChannels();
  // A finished scan becomes the table: stored, shown by the right panel,
  // its first channel tuned.
  void StoreScan();
  // Writes what the list shows into a table file.
  int SaveShownTable(const std::wstring& path);
  void SaveAndDisableControls();
  void RestoreControls();
  void EnableSheetOkCancel(bool on);
  void SendToSheet(UINT msg, WPARAM wParam, LPARAM lParam);
  void LockOtherPages();
  bool SendTv(tv_cmd& cmd);
  // Marks channel `index` in the right panel and tunes it.
  void MarkAndTune(int index);
  void TuneChannel(int id, int freq);
  void ShowHeading();
  void SelectStoredCountry();
  std::wstring HistoryPath() const;
  void BusyCursor(bool on);
};
