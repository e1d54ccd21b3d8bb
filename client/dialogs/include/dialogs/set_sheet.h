// The settings sheet: which pages it shows follows the main window's state,
// the box kind and the relay channel-map flag (one table, kSheetPages); the
// page list is titled from each page's text key and re-titled on 11024. A
// page may lock the others while it works; 11085 applies the active page and
// closes the sheet with IDOK. OK and Apply store every page the user changed,
// not only the one shown; a page that refuses keeps the sheet open on it.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "controls/my_property_sheet.h"
#include "dialogs/settings_page.h"

// The sheet's own messages (each number means this at the sheet only).
constexpr UINT TZ_UI_MSG_RELOAD_PAGE_TITLES = 11024;
constexpr UINT TZ_UI_MSG_LOCK_PAGES = 11025;    // wParam: the page that stays selectable
constexpr UINT TZ_UI_MSG_UNLOCK_PAGES = 11027;
constexpr UINT TZ_UI_MSG_CLOSE_SETTINGS = 11085;

// The open sheet's window, or null (senders of TZ_UI_MSG_CLOSE_SETTINGS).
extern std::atomic<HWND> g_hSettingsSheet;

class TZ_UI_Save_Page;
class TZ_UI_Video_Page;
class TZ_UI_Connect_Page;
class TZ_UI_MyAccount_Page;

enum class SettingsPageKind { Channel, General, Schedule, Video, Connection, Account };

// The Channel and Schedule pages come from makers: the program's own pages by
// default, another page where a caller puts one in; a null maker puts the
// program's own back.
using SettingsPageMaker = std::function<std::unique_ptr<TZ_UI_SettingsPage>()>;
void SetSettingsPageMaker(SettingsPageKind kind, SettingsPageMaker maker);

// The pages a sheet adds for a main-window state, in order.
std::vector<SettingsPageKind> SheetPagesFor(int uiState, int boxKind, int channelIdMap);
// A page's title key.
const char* SheetPageTitleKey(SettingsPageKind kind);

class TZ_UI_Set_Sheet : public CMyPropertySheet {
 public:
  TZ_UI_Set_Sheet(const std::wstring& caption, QWidget* parent, int firstPage);
  ~TZ_UI_Set_Sheet() override;

  // IDOK, IDCANCEL; a sheet without pages is not shown (IDCANCEL).
  int DoModal();
  void SetButtonTexts();

  BOOL OnInitDialog() override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  BOOL OnNotify(const NMHDR& nm) override;
  void OnCommand(int id) override;
  // OK (closing) and Apply: false when a page refused and is now shown.
  bool ApplyChangedPages(bool closing);

  bool IsLocked(int index) const { return m_mapLockedPages.count(index) != 0; }
  // The page of a kind when the sheet added it, else null.
  CPropertyPage* PageOf(SettingsPageKind kind) const;

  int m_nLastPage = 0;
  // The page the opener asked for; the sheet opens its first page when it
  // holds fewer pages.
  int m_nRequestedPage = 0;
  std::set<int> m_mapLockedPages;

  std::unique_ptr<TZ_UI_SettingsPage> m_pageChannel;
  std::unique_ptr<TZ_UI_Save_Page> m_pageGeneral;
  std::unique_ptr<TZ_UI_SettingsPage> m_pageSchedule;
  std::unique_ptr<TZ_UI_Video_Page> m_pageVideo;
  std::unique_ptr<TZ_UI_Connect_Page> m_pageConnect;
  // Made with the sheet and never added.
  std::unique_ptr<TZ_UI_MyAccount_Page> m_pageAccount;

 protected:
  void done(int result) override;
  void reject() override;

 private:
  void ReloadPageTitles();
  void AddSheetPage(TZ_UI_SettingsPage* page, SettingsPageKind kind);
  std::vector<std::pair<SettingsPageKind, CPropertyPage*>> m_added;
};
