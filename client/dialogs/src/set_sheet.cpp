/*
 * Builds the settings dialog as a tabbed sheet whose pages depend on what the program is doing
 * when the sheet is constructed. Tables map the UI state to rows of pages, the constructor adds
 * the pages whose condition holds, and OnInitDialog then sets the button texts and titles and
 * publishes the window handle in a global. Other code steers the open sheet by messages that
 * reload titles, lock pages or close it. OK and Apply both run one pass over the changed pages,
 * and only OK ends the dialog afterwards.
 */
#include "dialogs/set_sheet.h"

#include <QPushButton>
#include <QTabBar>

#include <map>

#include "core/app.h"
#include "core/file_problems.h"
#include "core/lang_text.h"
#include "core/ui_state.h"
#include "dialogs/account_page.h"
#include "dialogs/channel_page.h"
#include "dialogs/connect_page.h"
#include "dialogs/save_page.h"
#include "dialogs/schedule_page.h"
#include "dialogs/video_page.h"

// Null while no sheet is open. OnInitDialog stores the handle, and each closing path clears it by
// compare-exchange, so a sheet going away cannot wipe the handle of another one stored since.
std::atomic<HWND> g_hSettingsSheet{nullptr};

namespace {

// The program's own Channel and Schedule pages; tests may put others in.
std::map<SettingsPageKind, SettingsPageMaker> DefaultMakers() {
  return {
      {SettingsPageKind::Channel, [] { return std::make_unique<TZ_UI_Channel_Page>(); }},
      {SettingsPageKind::Schedule, [] { return std::make_unique<TZ_UI_Schedule_Page>(); }},
  };
}

// Built on first use and shared by SetSettingsPageMaker and the constructor. The constructor reads
// it once, so a changed maker affects only sheets made afterwards.
std::map<SettingsPageKind, SettingsPageMaker>& Makers() {
  static std::map<SettingsPageKind, SettingsPageMaker> makers = DefaultMakers();
  return makers;
}

// Which pages a state shows. A row's condition decides a page by box kind
// and the relay channel-map flag; the Account page is in no row.
struct SheetRow {
  SettingsPageKind kind;
  bool (*shown)(int boxKind, int channelIdMap);
};
bool Always(int, int) { return true; }
bool ChannelShown(int boxKind, int map) { return boxKind != 3 && !map; }
bool ScheduleShown(int, int map) { return !map; }

// Row order is tab order, and a hidden row shifts later tabs down. With box kind 3 and map 0,
// Channel drops out and Video moves from index 2 to 1; with map 1 only General, Video and
// Connection remain.
const SheetRow kTvRows[] = {{SettingsPageKind::General, Always},
                            {SettingsPageKind::Channel, ChannelShown},
                            {SettingsPageKind::Video, Always},
                            {SettingsPageKind::Connection, Always},
                            {SettingsPageKind::Schedule, ScheduleShown}};
const SheetRow kAnalogueRows[] = {{SettingsPageKind::General, Always},
                                  {SettingsPageKind::Video, Always},
                                  {SettingsPageKind::Connection, Always},
                                  {SettingsPageKind::Schedule, Always}};
const SheetRow kGeneralRow[] = {{SettingsPageKind::General, Always}};
const SheetRow kLocalFileRows[] = {{SettingsPageKind::General, Always},
                                   {SettingsPageKind::Connection, Always}};

// One table entry: the states that share a set of rows. The rows are held as a bare pointer, which
// loses the array length, so count must travel with it.
struct StateRows {
  std::initializer_list<int> states;
  const SheetRow* rows;
  std::size_t count;
};
// Takes the array by reference so the length comes from its type; passing a pointer would not
// compile.
template <std::size_t N>
constexpr std::size_t Count(const SheetRow (&)[N]) { return N; }

const StateRows kSheetPages[] = {
    {{UI_STATE_INIT, UI_STATE_LOGIN}, kGeneralRow, Count(kGeneralRow)},
    {{UI_STATE_TV_PLAY}, kTvRows, Count(kTvRows)},
    {{UI_STATE_CV_PLAY, UI_STATE_SV_PLAY, UI_STATE_Real_SV_PLAY}, kAnalogueRows, Count(kAnalogueRows)},
    {{UI_STATE_FILE_PLAY, UI_STATE_FILE_PAUSE, UI_STATE_FILE_STOP}, kGeneralRow, Count(kGeneralRow)},
    {{UI_STATE_FILE_PLAY_L, UI_STATE_FILE_PAUSE_L, UI_STATE_FILE_STOP_L}, kLocalFileRows,
     Count(kLocalFileRows)},
};

}  // namespace

// An empty maker restores the built-in one. A kind with no built-in maker is erased instead, and
// the sheet then gets no page from the map for it.
void SetSettingsPageMaker(SettingsPageKind kind, SettingsPageMaker maker) {
  if (maker) {
    Makers()[kind] = std::move(maker);
    return;
  }
  auto defaults = DefaultMakers();
  if (auto it = defaults.find(kind); it != defaults.end()) Makers()[kind] = std::move(it->second);
  else Makers().erase(kind);
}

// A state found in no table entry gives an empty list, which leaves the sheet without pages and
// makes DoModal return at once.
std::vector<SettingsPageKind> SheetPagesFor(int uiState, int boxKind, int channelIdMap) {
  std::vector<SettingsPageKind> out;
  for (const StateRows& s : kSheetPages) {
    bool match = false;
    for (int st : s.states) match = match || st == uiState;
    if (!match) continue;
    for (std::size_t i = 0; i < s.count; ++i)
      if (s.rows[i].shown(boxKind, channelIdMap)) out.push_back(s.rows[i].kind);
  }
  return out;
}

const char* SheetPageTitleKey(SettingsPageKind kind) {
  switch (kind) {
    case SettingsPageKind::Channel: return "TZ_S_SET_CHN_TITLE";
    case SettingsPageKind::General: return "TZ_S_SET_SAVE_TITLE";
    case SettingsPageKind::Schedule: return "TZ_S_SET_SCHEDULE_TITLE";
    case SettingsPageKind::Video: return "TZ_S_SET_VIDEO_TITLE";
    case SettingsPageKind::Connection: return "TZ_S_SET_CONNECT_TITLE";
    case SettingsPageKind::Account: return "TZ_S_SET_L_MYACOUNT_TITLE";
  }
  return "";
}

TZ_UI_Set_Sheet::TZ_UI_Set_Sheet(const std::wstring& caption, QWidget* parent, int firstPage)
    : CMyPropertySheet(QString::fromStdWString(caption), parent, UINT(firstPage)) {
  m_nRequestedPage = firstPage;
  setObjectName(QStringLiteral("TZ_UI_Set_Sheet"));
  m_psh.dwFlags &= ~PSH_HASHELP;
  // Gives null for a kind without a maker; AddSheetPage skips null, so the sheet opens without
  // that page.
  auto make = [](SettingsPageKind kind) -> std::unique_ptr<TZ_UI_SettingsPage> {
    const auto it = Makers().find(kind);
    return it == Makers().end() ? nullptr : it->second();
  };
  m_pageChannel = make(SettingsPageKind::Channel);
  m_pageGeneral = std::make_unique<TZ_UI_Save_Page>();
  m_pageSchedule = make(SettingsPageKind::Schedule);
  m_pageVideo = std::make_unique<TZ_UI_Video_Page>();
  m_pageConnect = std::make_unique<TZ_UI_Connect_Page>();
  m_pageAccount = std::make_unique<TZ_UI_MyAccount_Page>();

  const TZ_UI_Config& cfg = theApp.m_config;
  for (SettingsPageKind kind : SheetPagesFor(theApp.m_nUIState, cfg.m_nBoxKind, cfg.m_bChannelIdMap)) {
    switch (kind) {
      case SettingsPageKind::Channel: AddSheetPage(m_pageChannel.get(), kind); break;
      case SettingsPageKind::General: AddSheetPage(m_pageGeneral.get(), kind); break;
      case SettingsPageKind::Schedule: AddSheetPage(m_pageSchedule.get(), kind); break;
      case SettingsPageKind::Video: AddSheetPage(m_pageVideo.get(), kind); break;
      case SettingsPageKind::Connection: AddSheetPage(m_pageConnect.get(), kind); break;
      case SettingsPageKind::Account: break;
    }
  }
  for (auto& [kind, page] : m_added) AddPageTitle(page->m_psp.pszTitle);
  // A start index that names no added page opens the first.
  m_nFirstPage = firstPage < 0 || firstPage >= GetPageCount() ? 0 : firstPage;
  // With three pages, a start index of 2 is kept, while -1 or 3 becomes 0.
  m_nCurPage = m_nFirstPage;
  SetActivePage(m_nFirstPage);
}

TZ_UI_Set_Sheet::~TZ_UI_Set_Sheet() {
  HWND self = GetSafeHwnd();
  g_hSettingsSheet.compare_exchange_strong(self, nullptr);
  // The pages go before the base; the base must not reach them.
  m_pages.clear();
}

// The sheet receives a borrowed pointer; the m_page members own the pages. Flags and title are set
// before AddPage so that the page is complete when it is handed over.
void TZ_UI_Set_Sheet::AddSheetPage(TZ_UI_SettingsPage* page, SettingsPageKind kind) {
  if (!page) return;
  page->m_psp.dwFlags &= ~PSP_HASHELP;
  page->m_psp.dwFlags |= PSP_USETITLE;
  // The header title holds the text key, not readable text. ReloadPageTitles looks the title up
  // again from it.
  page->m_psp.pszHeaderTitle = SheetPageTitleKey(kind);
  page->m_psp.pszTitle = LangText(SheetPageTitleKey(kind));
  AddPage(page);
  m_added.emplace_back(kind, page);
}

CPropertyPage* TZ_UI_Set_Sheet::PageOf(SettingsPageKind kind) const {
  for (const auto& [k, page] : m_added)
    if (k == kind) return page;
  return nullptr;
}

// With no pages nothing is shown, and the caller gets the same result as for a cancelled dialog.
int TZ_UI_Set_Sheet::DoModal() {
  if (GetPageCount() == 0) return IDCANCEL;
  return CMyPropertySheet::DoModal();
}

void TZ_UI_Set_Sheet::SetButtonTexts() {
  const std::pair<int, const char*> texts[] = {
      {IDOK, "TZ_S_SET_OK"}, {IDCANCEL, "TZ_S_SET_CANCEL"}, {ID_APPLY_NOW, "TZ_S_SET_APPLY"}};
  for (const auto& [id, key] : texts)
    if (QPushButton* b = GetButton(id)) b->setText(QString::fromStdWString(LangText(key)));
}

BOOL TZ_UI_Set_Sheet::OnInitDialog() {
  CMyPropertySheet::OnInitDialog();
  SetButtonTexts();
  resize(kSheetSize);
  if (QPushButton* help = GetButton(IDHELP)) help->hide();
  SendMessage(GetSafeHwnd(), TZ_UI_MSG_RELOAD_PAGE_TITLES, 0, 0);
  // Stored last, so whoever reads the handle finds a sheet whose buttons and titles are already
  // set.
  g_hSettingsSheet.store(GetSafeHwnd());
  return TRUE;
}

void TZ_UI_Set_Sheet::ReloadPageTitles() {
  // The constructor has already filled the title list; without clearing it, each reload would
  // append a second set.
  ClearPageTitles();
  for (int i = 0; i < GetPageCount(); ++i) {
    CPropertyPage* page = GetPage(i);
    std::wstring text = LangText(page->m_psp.pszHeaderTitle.c_str());
    // Caps a title at 254 characters: one of 300 loses its last 46.
    if (text.size() > 254) text.resize(254);
    page->m_psp.pszTitle = text;
    AddPageTitle(text);
    if (QTabBar* tabs = GetTabControl()) tabs->setTabText(i, QString::fromStdWString(text));
  }
  RebuildPageList();
  update();
}

LRESULT TZ_UI_Set_Sheet::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case TZ_UI_MSG_RELOAD_PAGE_TITLES:
      ReloadPageTitles();
      return 0;
    case TZ_UI_MSG_LOCK_PAGES:
      // wParam is the index of the page left open: with five pages and wParam 2, pages 0, 1, 3 and
      // 4 are locked.
      for (int i = 0; i < GetPageCount(); ++i)
        if (i != int(wParam)) m_mapLockedPages.insert(i);
      return 0;
    case TZ_UI_MSG_UNLOCK_PAGES:
      m_mapLockedPages.clear();
      return 0;
    case TZ_UI_MSG_CLOSE_SETTINGS: {
      HWND self = GetSafeHwnd();
      g_hSettingsSheet.compare_exchange_strong(self, nullptr);
      FileNoticeScope notice(this);
      // Only the page shown gets OnOK. This path does not go through ApplyChangedPages, so edits
      // on other pages are not applied here.
      if (CPropertyPage* active = GetActivePage()) active->OnOK();
      EndDialog(IDOK);
      return 0;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDHELP) return 0;
      break;
    default:
      break;
  }
  return CMyPropertySheet::WindowProc(msg, wParam, lParam);
}

void TZ_UI_Set_Sheet::OnCommand(int id) {
  // One OK or Apply is one action: every file its pages fail to save is
  // told in one notice once all of them are done.
  switch (id) {
    case IDHELP: return;
    case IDOK: {
      bool applied = false;
      {
        // The inner block ends the notice scope before EndDialog, while the sheet is still open.
        FileNoticeScope notice(this);
        applied = ApplyChangedPages(true);
      }
      if (applied) EndDialog(IDOK);
      return;
    }
    case ID_APPLY_NOW: {
      FileNoticeScope notice(this);
      ApplyChangedPages(false);
      return;
    }
    default: CMyPropertySheet::OnCommand(id); return;
  }
}

// Returns false when a page refuses, which keeps the sheet open on OK. Pages applied before the
// refusal are not rolled back. If the page shown refuses OnKillActive, nothing is applied at all.
bool TZ_UI_Set_Sheet::ApplyChangedPages(bool closing) {
  CPropertyPage* active = GetActivePage();
  if (active && !active->OnKillActive()) return false;
  // Every page the user changed applies, in page order; OK also applies the
  // page shown. The first page that refuses stops the rest and is shown.
  for (int i = 0; i < GetPageCount(); ++i) {
    auto* page = dynamic_cast<TZ_UI_SettingsPage*>(GetPage(i));
    if (!page || !page->IsCreated()) continue;
    // On OK the page shown is applied even when unmodified; on Apply an unmodified page is always
    // passed over.
    if (!page->IsModified() && !(closing && page == active)) continue;
    if (!page->ApplyChanges(closing)) {
      SetActivePage(i);
      return false;
    }
  }
  return true;
}

BOOL TZ_UI_Set_Sheet::OnNotify(const NMHDR& nm) {
  if (nm.code == TCN_SELCHANGING) {
    // This notification comes before the switch, so the active index is still the page being left.
    // Going from page 0 to locked page 3 saves 0 here, and the later notification posts a return
    // to 0.
    m_nLastPage = GetActiveIndex();
  } else if (nm.code == TCN_SELCHANGE) {
    // Posted, so the change under way ends before the sheet goes back.
    if (IsLocked(GetActiveIndex())) PostMessage(GetSafeHwnd(), PSM_SETCURSEL, WPARAM(m_nLastPage), 0);
  }
  return FALSE;
}

// Withdraws the handle before the base finishes the dialog. After a close message it is already
// cleared, and the exchange then changes nothing.
void TZ_UI_Set_Sheet::done(int result) {
  HWND self = GetSafeHwnd();
  g_hSettingsSheet.compare_exchange_strong(self, nullptr);
  CMyPropertySheet::done(result);
}

void TZ_UI_Set_Sheet::reject() {
  // Esc and the close box do nothing while a page scans or waits for the
  // box: its answer must find the page.
  for (auto& [kind, page] : m_added)
    if (auto* p = dynamic_cast<TZ_UI_SettingsPage*>(page); p && (p->Scanning() || p->Waiting())) return;
  CMyPropertySheet::reject();
}
