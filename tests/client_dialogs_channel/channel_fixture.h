// The Channel page shown in a sheet inside a throw-away program folder, with
// the texts, a scripted prompter and the recording fake of the libraries,
// which keeps every TV command (and the payload of an upload).
#pragma once

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTreeWidget>

#include <memory>
#include <string>
#include <vector>

#include "controls/property_sheet.h"
#include "core/app.h"
#include "core/event_bridge.h"
#include "core/recording_libraries.h"
#include "dialogs/channel_page.h"
#include "dialogs/set_sheet.h"
#include "platform/base/ini.h"
#include "platform/ui/commands.h"
#include "platform/ui/prompter.h"
#include "program_folder.h"

// A sheet that keeps the lock and unlock messages its pages send.
class RecordingSheet : public CPropertySheet {
 public:
  RecordingSheet() : CPropertySheet(QStringLiteral("Settings")) {}
  std::vector<UINT> pageMessages;
  std::vector<WPARAM> lockedFor;  // the page a lock keeps selectable
  LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override {
    if (msg == TZ_UI_MSG_LOCK_PAGES) lockedFor.push_back(w);
    if (msg == TZ_UI_MSG_LOCK_PAGES || msg == TZ_UI_MSG_UNLOCK_PAGES)
      pageMessages.push_back(msg);
    return CPropertySheet::WindowProc(msg, w, l);
  }
};

inline void EnsureApp() {
  static int argc = 1;
  static char name[] = "client_dialogs_channel";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QApplication(argc, argv);
}

constexpr wchar_t kBoxId[] = L"qxV1234567";

class ChannelFixture {
 public:
  ChannelFixture() {
    EnsureApp();
    std::filesystem::copy_file(std::filesystem::path(CORVANE_SOURCE_DIR) / "resources/Setup/Language.ini",
                               folder.setup("Language.ini"));
    std::filesystem::create_directories(BoxDir());
    TZ_UI_Config& cfg = theApp.m_config;
    cfg.m_strlanguage = L"English";
    cfg.m_strIniPath = L".\\setup\\property.ini";
    cfg.m_Language = 0;
    cfg.m_Signal = 0;
    cfg.m_arrChannels.clear();
    cfg.m_arrScanTable.clear();
    cfg.m_strTableFile.clear();
    cfg.m_strTableName.clear();
    cfg.m_nCurChannel = -1;
    cfg.m_nVideoSource = 2;
    theApp.m_strLoginID = kBoxId;
    SetLibraries(&libs);
    SetPrompter(&prompter);
    for (auto& slot : theApp.m_hEventWnd) slot = nullptr;
  }
  ~ChannelFixture() {
    // The page first: the sheet's window is its parent.
    page.reset();
    sheet.reset();
    SetLibraries(nullptr);
    SetPrompter(nullptr);
    theApp.m_strLoginID.clear();
  }

  // The page made and shown in its sheet.
  TZ_UI_Channel_Page& Open() {
    page.reset();
    sheet = std::make_unique<RecordingSheet>();
    page = std::make_unique<TZ_UI_Channel_Page>();
    sheet->AddPage(page.get());
    sheet->Create();
    sheet->SetActivePage(0);
    sheet->show();
    QCoreApplication::processEvents();
    return *page;
  }
  // Sends the page a message as the event bridge's post would arrive.
  void Deliver(UINT msg, WPARAM w = 0, LPARAM l = 0) { SendMessage(page->GetSafeHwnd(), msg, w, l); }
  // A table's bytes as the bridge delivers them: decoded, or no record.
  void DeliverTable(const std::uint8_t* data, std::size_t len, std::uint32_t count) {
    NET_CHANNEL_TABLE t;
    const bool ok = NetReadChannelTable(data, len, count, t);
    SendRecord<TZ_UI_MSG_TV_TABLE_RECEIVED>(page->GetSafeHwnd(), 0, LPARAM(count << 16),
                                            ok ? std::make_shared<const NET_CHANNEL_TABLE>(t) : nullptr);
  }

  template <class T = QWidget>
  T* Ctl(int id) const {
    return FindControlAs<T>(page.get(), id);
  }
  QTreeWidget* List() const { return Ctl<QTreeWidget>(TZ_UI_Channel_Page::IDC_LIST); }
  QStringList Row(int r) const {
    QTreeWidgetItem* it = List()->topLevelItem(r);
    return it ? QStringList{it->text(0), it->text(1), it->text(2)} : QStringList{};
  }
  std::vector<std::string> MessageKeys() const {
    std::vector<std::string> keys;
    for (const PromptRecord& r : prompter.messages()) keys.push_back(r.key);
    return keys;
  }
  std::filesystem::path BoxDir() const { return folder.dir() / "UserData" / "qxV1234567"; }
  std::string IniValue(const std::filesystem::path& file, const char* section, const char* key) const {
    char buf[512] = {};
    GetPrivateProfileString(section, key, "", buf, sizeof buf, file.string().c_str());
    return buf;
  }
  // A table file of n channels {id i + 2, freq 1000 + 8 i, name "N<i>"}.
  std::filesystem::path WriteTable(const char* name, int n, const char* tableName = "Mine",
                                   int skip = -1) const {
    std::string text = "[Table Info]\nCount=" + std::to_string(n) + "\nTable Name=" + tableName + "\n";
    for (int i = 0; i < n; ++i) {
      if (i == skip) continue;
      text += "[C" + std::to_string(i) + "]\nName=N" + std::to_string(i) + "\nId=" + std::to_string(i + 2) +
              "\nFreq=" + std::to_string(1000 + 8 * i) + "\nIs_fav=" + std::to_string(i % 2) + "\n";
    }
    const std::filesystem::path p = BoxDir() / name;
    folder.write(p, text);
    return p;
  }

  ProgramFolderFixture folder;
  ScriptedPrompter prompter;
  RecordingLibraries libs;
  // The TV commands of one type, as sent.
  std::vector<tv_cmd> TvOfType(std::uint32_t type) const {
    std::vector<tv_cmd> out;
    for (const tv_cmd& c : libs.TvCmds())
      if (c.type == type) out.push_back(c);
    return out;
  }
  // The channel tables uploaded (tv_cmd type 5), as the page sent them.
  std::vector<std::vector<std::uint8_t>> Uploads() const {
    std::vector<std::vector<std::uint8_t>> out;
    for (const RecordingLibraries::Call& c : libs.CallsOf("NetSndTVCmd"))
      if (!c.args.empty() && c.args[0] == "5") out.push_back(c.bytes);
    return out;
  }
  std::unique_ptr<RecordingSheet> sheet;
  std::unique_ptr<TZ_UI_Channel_Page> page;
};
