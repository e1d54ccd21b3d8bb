// The Channel page's Load and Save menus: tables from the box, from a file,
// to the box and to a file. The box's replies are read here too.
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>

#include <cstring>
#include <optional>

#include "core/app.h"
#include "core/box_text_told.h"
#include "core/channel_table.h"
#include "core/event_bridge.h"
#include "core/lang_text.h"
#include "core/right_panel.h"
#include "core/tv_pane.h"
#include "core/user_data.h"
#include "net/event_records.h"
#include "dialogs/channel_page.h"
#include "dialogs/dialog_helpers.h"
#include "platform/base/text.h"
#include "platform/ui/commands.h"
#include "platform/ui/prompter.h"

namespace {

// Both the open and the save dialog use this list, in which ";;" parts one filter from the next.
constexpr wchar_t kTableFilter[] = L"frequence table file (*.tlb);;All files (*.*)";
constexpr wchar_t kPlayerCaption[] = L"Duvuriz Player";

TZ_UI_Config& Cfg() { return theApp.m_config; }

// The chosen entry is identified by the command id kept in its data, and the untranslated text key
// stays on the action as a property. The menu belongs to the parent, but OnLoadButton and
// OnSaveButton delete it as soon as it has closed.
QMenu* TableMenu(QWidget* parent, std::initializer_list<std::pair<UINT, const char*>> items) {
  auto* menu = new QMenu(parent);
  for (auto [id, key] : items) {
    QAction* a = menu->addAction(QString::fromStdWString(LangText(key)));
    a->setData(static_cast<int>(id));
    a->setProperty("textKey", QByteArray(key));
  }
  return menu;
}

}  // namespace

// Packs a table for sending: a 4-byte count, 32 bytes of name, then 40 bytes a record, so two
// channels make 36 + 80 = 116 bytes. An empty result means refusal, either for more than
// kMaxUploadChannels records or for a name that does not fit. No records at all still gives a
// 36-byte table with a count of 0.
std::vector<std::uint8_t> BuildChannelUpload(const std::wstring& tableName, const std::string& boxTableName,
                                             const std::vector<TZ_UI_FRQ_TABLE_ITEM2>& records) {
  if (records.size() > size_t(kMaxUploadChannels)) return {};
  char name[32];
  if (!CopyChannelName(name, tableName, boxTableName).Fits()) return {};
  std::vector<std::uint8_t> out(36 + 40 * records.size(), 0);
  WireWriter w(out.data(), out.size());
  w.U32(static_cast<std::uint32_t>(records.size()));
  w.Bytes(name, sizeof name);
  for (const TZ_UI_FRQ_TABLE_ITEM2& r : records) WriteChannelRecord(w, r);
  return out;
}

namespace {
// Keeps the name twice, as text to show and as the box's own bytes, since BuildChannelUpload takes
// both forms.
void ToBoxChannelTable(const NET_CHANNEL_TABLE& t, BoxChannelTable& out) {
  out.name = PeerTextShown(t.name);
  out.boxName = t.name;
  out.channels.clear();
  for (const NET_CHANNEL_RECORD& r : t.channels) out.channels.emplace_back(r.id, r.freq);
}
}  // namespace

// Reads the raw reply, whose channel count comes from lParam. The result is written only after the
// table has parsed, so on false it is left as it was.
bool ReadBoxChannelTable(const std::uint8_t* data, std::size_t len, std::uint32_t lParam, BoxChannelTable& out) {
  NET_CHANNEL_TABLE t;
  if (!data || !NetReadChannelTable(data, len, NetChannelCount(lParam), t)) return false;
  ToBoxChannelTable(t, out);
  return true;
}

// Takes a table already parsed. Only null is refused; a table with no channels is passed on as
// valid.
bool ReadBoxChannelTable(const NET_CHANNEL_TABLE* table, BoxChannelTable& out) {
  if (!table) return false;
  ToBoxChannelTable(*table, out);
  return true;
}

void TZ_UI_Channel_Page::OnLoadButton() {
  EndNameEdit();
  QMenu* menu = TableMenu(this, {{ID_LOAD_FROM_BOX, "TZ_S_SET_CHN_MENU_LOAD_FROM_BOX"},
                                 {ID_LOAD_FROM_FILE, "TZ_S_SET_CHN_MENU_LOAD_FROM_FILE"}});
  QWidget* b = FindControl(this, IDC_LOAD);
  // The menu opens at the button's top right corner, and an id of 0 means nothing was chosen.
  const int id = CurrentPrompter().PopupMenu(this, menu, b->mapToGlobal(QPoint(b->width(), 0)));
  delete menu;
  if (id) OnCommand(static_cast<UINT>(id));
}

void TZ_UI_Channel_Page::OnSaveButton() {
  EndNameEdit();
  QMenu* menu = TableMenu(this, {{ID_UPLOAD_TO_BOX, "IDS_UPLOAD_TV_TABLE"}, {ID_SAVE_TO_FILE, "IDS_SAVE_TO_FILE"}});
  QWidget* b = FindControl(this, IDC_SAVE);
  const int id = CurrentPrompter().PopupMenu(this, menu, b->mapToGlobal(QPoint(b->width(), 0)));
  delete menu;
  if (id) OnCommand(static_cast<UINT>(id));
}

void TZ_UI_Channel_Page::OnCommand(UINT id) {
  switch (id) {
    case ID_LOAD_FROM_BOX: OnLoadFromBox(); break;
    case ID_LOAD_FROM_FILE: OnLoadFromFile(); break;
    case ID_UPLOAD_TO_BOX: UploadTableToBox(); break;
    case ID_SAVE_TO_FILE: SaveTableToFile(); break;
    default: break;
  }
}

// The busy cursor set here outlasts the call: OnTableEmpty or OnTableFromBox ends it when the
// reply arrives. A command that was not sent gets no reply, so the cursor is put back at once.
void TZ_UI_Channel_Page::OnLoadFromBox() {
  BusyCursor(true);
  tv_cmd cmd;
  cmd.type = 3;
  if (!SendTv(cmd)) BusyCursor(false);
}

void TZ_UI_Channel_Page::OnTableEmpty() {
  BusyCursor(false);
  Message("TZ_S_EXTRA_LOAD_CHN_FAIL", MB_ICONINFORMATION);
}

// Replaces the configured table, stores it, refills the lists and, with video source 2, tunes
// again. A table with no channels clears both lists and stops there: nothing is stored or tuned.
// Both exits end the cursor that OnLoadFromBox started.
void TZ_UI_Channel_Page::OnTableFromBox(const BoxChannelTable& table) {
  TZ_UI_Config& cfg = Cfg();
  // The box's table replaces a scan not stored yet.
  m_scanned.reset();
  cfg.m_strTableName = table.name;
  cfg.m_boxTableName = table.boxName;
  cfg.m_arrChannels.clear();
  cfg.m_arrScanTable.clear();
  if (table.channels.empty()) {
    FillChannelList();
    BusyCursor(false);
    return;
  }
  // The box's own names are not used: every channel is named by its number.
  for (auto [id, freq] : table.channels) {
    const std::wstring name = L"C" + std::to_wstring(id);
    // The two tables grow together, so an index means the same channel in both; id 7 becomes "C7".
    cfg.m_arrChannels.push_back({0, name, id, freq});
    TZ_UI_FRQ_TABLE_ITEM2 s;
    s.id = id;
    s.freq = freq;
    CopyChannelName(s.name, name);
    cfg.m_arrScanTable.push_back(s);
  }
  if (theApp.m_pRightPanel) theApp.m_pRightPanel->FillChannelLists();
  StoreTableFile();
  FillChannelList();
  if (cfg.m_nVideoSource == 2) {
    int last = 0;
    if (const std::wstring history = HistoryPath(); !history.empty())
      cfg.GetInt(L"Last Channel", L"channel", &last, 0, history);
    // The last channel is looked up by its id, 0 if none was recorded. When the new table lacks
    // it, the first channel is taken and the pane's selection follows. Index 0 exists because an
    // empty table has already returned.
    int index = FindChannelIndexById(cfg, last);
    if (index < 0) {
      index = 0;
      if (theApp.m_pRightPanel) theApp.m_pRightPanel->m_tvPane->m_nSelIndex = 0;
    }
    const TZ_UI_FRQ_TABLE_ITEM& c = cfg.m_arrChannels[index];
    TuneChannel(c.id, c.freq);
    cfg.SetCurChannelName(L"C" + std::to_wstring(c.id));
  }
  BusyCursor(false);
}

void TZ_UI_Channel_Page::OnLoadFromFile() {
  EndNameEdit();
  const std::optional<std::wstring> path =
      CurrentPrompter().OpenFile(this, L"", HostFolder(GetUserDataFolder(theApp.m_strLoginID)), kTableFilter);
  if (!path) return;
  // A damaged file counts as unreadable: nothing is replaced.
  if (Cfg().LoadChannelTable(*path) != 0) {
    Message("TZ_S_SET_CHN_TABLE_EMPTY", MB_ICONWARNING);
    return;
  }
  m_scanned.reset();  // the file's table replaces a scan not stored yet
  FillChannelList();
  StoreTableFile();
  TuneFirstChannel();
}

// Sends the stored table file, not the list on screen. Reading that file fills the configuration's
// own scan table and names, so these are saved first, copied out as the upload's data and put back
// before any outcome is handled.
void TZ_UI_Channel_Page::UploadTableToBox() {
  TZ_UI_Config& cfg = Cfg();
  if (const std::wstring history = HistoryPath(); !history.empty()) {
    std::wstring recorded;
    cfg.GetString(L"Channel Table", L"Table", &recorded, L"", history);
    if (!recorded.empty()) cfg.m_strTableFile = recorded;
  }
  const std::wstring& file = cfg.m_strTableFile;
  // -1 stands for no file or no count. Any count below 1 skips the reading and sets read to 1,
  // which ends in the "table empty" message below.
  int count = -1;
  if (!file.empty()) cfg.GetInt(L"Table Info", L"Count", &count, -1, file);
  if (count > kMaxUploadChannels) {
    ShowMessage(this, LangText("TZ_S_SET_CHN_TABLE_TOO_BIG"), kPlayerCaption, MB_ICONWARNING,
                "TZ_S_SET_CHN_TABLE_TOO_BIG");
    return;
  }
  // The file is read aside, so the scan table stays parallel to the channels.
  const std::vector<TZ_UI_FRQ_TABLE_ITEM2> keptScan = cfg.m_arrScanTable;
  const std::wstring keptName = cfg.m_strTableName;
  const std::string keptBoxName = cfg.m_boxTableName;
  std::vector<std::uint8_t> buffer(kUploadBufferBytes, 0);
  ChannelNameRefusal refused;
  const int read = count < 1 ? 1 : cfg.ReadScanTableFile(file, buffer.data(), buffer.size(), &refused);
  const std::vector<TZ_UI_FRQ_TABLE_ITEM2> records = cfg.m_arrScanTable;
  const std::wstring name = cfg.m_strTableName;
  const std::string boxName = cfg.m_boxTableName;
  cfg.m_arrScanTable = keptScan;
  cfg.m_strTableName = keptName;
  cfg.m_boxTableName = keptBoxName;
  if (read == TZ_TABLE_NAME_REFUSED) {
    // Nothing goes: a name the box cannot take whole is never cut nor sent with a '?'.
    TellBoxNameRefused(this, refused.name, refused.fit);
    return;
  }
  if (read != 0) {
    ShowMessage(this, LangText("TZ_S_SET_CHN_TABLE_EMPTY"), kPlayerCaption, MB_ICONWARNING,
                "TZ_S_SET_CHN_TABLE_EMPTY");
    return;
  }
  const std::vector<std::uint8_t> payload = BuildChannelUpload(name, boxName, records);
  if (payload.empty()) return;  // the file's reading refused it first
  tv_cmd cmd;
  cmd.type = 5;
  // The command points into payload, which must stay alive until SendTv returns.
  cmd.table_data = payload.data();
  cmd.table_len = static_cast<std::uint32_t>(payload.size());
  SendTv(cmd);
}

void TZ_UI_Channel_Page::SaveTableToFile() {
  EndNameEdit();
  // The dialog adds ".tlb" to a bare name before it asks about replacing.
  const std::wstring folder = HostFolder(GetUserDataFolder(theApp.m_strLoginID));
  const std::optional<std::wstring> path =
      CurrentPrompter().SaveFile(this, L"", folder + L"MyTV_Freq.tlb", kTableFilter, L"tlb");
  if (!path) return;
  if (SaveShownTable(*path) != 0)
    ShowMessage(this, LangText("hr"), kPlayerCaption, MB_ICONWARNING, "hr");
}
