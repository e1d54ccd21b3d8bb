/*
 * Builds a frameless tool window with three tabbed pages: a number keypad, a list of all channels
 * and a list of the favourites. Both lists are filled from the configuration's channel table and
 * carry channel ids, so tuning and renaming find a channel by id rather than by row. A double
 * click or Enter in a list ends in CRightPanel::TuneChannel, which leaves the chosen index with
 * the keypad pane and sends the command. Marks come back through SelectChannel, and a message to
 * the panel's own window then sets the favourite keys. Wheel turns, and keys the pages have no use
 * for, go to the main window.
 */
#include "core/right_panel.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QWheelEvent>

#include "controls/key_colour.h"
#include "controls/skin_loader.h"
#include "core/app.h"
#include "core/box_text_told.h"
#include "core/channel_table.h"
#include "core/channel_tune.h"
#include "core/lang_text.h"
#include "core/pane_links.h"
#include "platform/ui/commands.h"
#include "platform/ui/prompter.h"
#include "platform/ui/shape.h"

namespace {

QString Text(const char* key) { return QString::fromStdWString(LangText(key)); }

// What the lists ask of the panel: a double click tunes, the arrows step.
class PanelListHost : public TZ_UI_ListHost {
 public:
  explicit PanelListHost(CRightPanel* panel) : panel_(panel) {}
  void TuneChannel(int id) override { panel_->TuneChannel(id); }
  void ChannelUp() override { panel_->m_tvPane->OnChannelUp(); }
  void ChannelDown() override { panel_->m_tvPane->OnChannelDown(); }

 private:
  // Not owned. The panel owns this host and takes it off both lists in its destructor before the
  // host is destroyed.
  CRightPanel* panel_;
};

bool IsEnter(const QKeyEvent* e) { return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter; }

}  // namespace

// ---- a list page ---------------------------------------------------------------

TZ_UI_ChannelPage::TZ_UI_ChannelPage(CRightPanel* panel, int listId, int pageUpId, int pageDownId)
    : QWidget(panel), m_pPanel(panel), m_nPageUpId(pageUpId), m_nPageDownId(pageDownId) {
  m_list = new Chn_list<Data_Info>(this, listId);
  m_btnPageUp = new TZ_UI_ImageButton(this, pageUpId);
  m_btnPageDown = new TZ_UI_ImageButton(this, pageDownId);
  for (QWidget* b : {static_cast<QWidget*>(m_btnPageUp), static_cast<QWidget*>(m_btnPageDown)})
    b->setFocusPolicy(Qt::NoFocus);
  // Both are watched because Qt delivers keys to the list itself but wheel turns to its viewport.
  // eventFilter tells them apart.
  m_list->installEventFilter(this);
  m_list->viewport()->installEventFilter(this);
  hwnd_ = RegisterWindow(this, [this](UINT m, WPARAM w, LPARAM l) { return WindowProc(m, w, l); });
  m_idle = std::make_unique<TZ_UI_IdleWatch>(hwnd_);
}

TZ_UI_ChannelPage::~TZ_UI_ChannelPage() {
  // The watch was built on hwnd_, so it ends before that handle is unregistered.
  m_idle.reset();
  UnregisterWindow(hwnd_);
}

void TZ_UI_ChannelPage::Create(const QRect& rect) {
  // The page is made from the panel's client rectangle and sits below the
  // tab strip.
  m_rcCreate = rect;
  // The tab height is added to the top and taken off the height, so the bottom edge stays where
  // the rectangle had it: a rectangle from 0 to 400 gives a page from kTabHeight to 400.
  setGeometry(rect.x(), rect.y() + CRightPanel::kTabHeight, rect.width(),
              rect.height() - CRightPanel::kTabHeight);
  m_btnPageUp->setGeometry(9, 380, 24, 24);
  m_btnPageDown->setGeometry(34, 380, 24, 24);
  // The size comes from the panel's rectangle, not from the shorter page. The list starts at 10
  // and ends at rect.height() - 75 in page coordinates, which leaves 75 - kTabHeight pixels under
  // it. The buttons above have fixed positions and do not follow the rectangle.
  m_list->setGeometry(5, 10, rect.width() - 10, rect.height() - 85);
  RouteCommands(this, [this](int id) { OnCommand(id); });
  m_idle->Watch(this);
}

void TZ_UI_ChannelPage::LoadImages() {
  m_btnPageUp->LoadStrip(".\\skins\\up.bmp");
  m_btnPageDown->LoadStrip(".\\skins\\down.bmp");
  m_background = LoadSkinImageFile(".\\skins\\Other.png");
  // Pure green is the key colour of the picture. An image that did not load stays null, and
  // paintEvent then draws nothing.
  if (!m_background.isNull()) m_background = KeyOutColour(m_background, qRgb(0, 255, 0));
  update();
}

void TZ_UI_ChannelPage::PageUp() {
  // Moves only the view. The scroll bar stops at its ends by itself, and the selected row stays
  // selected even when it scrolls out of sight.
  m_list->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub);
  update();
}

void TZ_UI_ChannelPage::PageDown() {
  m_list->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
  update();
}

void TZ_UI_ChannelPage::OnCommand(int id) {
  if (id == m_nPageUpId) PageUp();
  else if (id == m_nPageDownId) PageDown();
}

LRESULT TZ_UI_ChannelPage::WindowProc(UINT msg, WPARAM wParam, LPARAM) {
  switch (msg) {
    case WM_COMMAND: OnCommand(LOWORD(wParam)); return 0;
    case WM_TIMER:
      if (wParam == TZ_UI_IdleWatch::IDT_IDLE) m_idle->OnTick();
      return 0;
    default: return 0;
  }
}

// Drops the selection after tuning whatever TuneChannel returned, so the row does not stay chosen
// when the channel was not found. An id of -1 stands for no usable selection, and nothing is sent
// for it.
void TZ_UI_ChannelPage::OnEnter() {
  const int id = m_list->GetCurSelId(1);
  if (id == -1) return;
  m_pPanel->TuneChannel(id);
  m_list->SetCurSel(-1);
}

// The result says whether the page used the key. On false both callers, keyPressEvent and
// eventFilter, pass the key to the main window, so a key must not be acted on here and still
// return false. Enter counts as used even when no row is selected.
bool TZ_UI_ChannelPage::OnKey(QKeyEvent* e) {
  if (IsEnter(e)) {
    OnEnter();
    return true;
  }
  // Escape never closes the page.
  return e->key() == Qt::Key_Escape;
}

void TZ_UI_ChannelPage::keyPressEvent(QKeyEvent* e) {
  if (!OnKey(e)) ForwardKeyToMainWindow(e);
  // Accepted in both cases: an ignored key would go on to the parent panel, whose keyPressEvent
  // would send it to the main window a second time.
  e->accept();
}

bool TZ_UI_ChannelPage::eventFilter(QObject* watched, QEvent* e) {
  if (watched == m_list && e->type() == QEvent::KeyPress) {
    // Keys typed in the list are the page's; the rest go to the main window.
    auto* k = static_cast<QKeyEvent*>(e);
    if (!OnKey(k)) ForwardKeyToMainWindow(k);
    // Stops the list from handling the key as well; otherwise an arrow forwarded to the main
    // window would also move the selection here.
    return true;
  }
  // Applies to the list and its viewport alike, so the wheel does not scroll the list.
  if (e->type() == QEvent::Wheel) {
    WheelToMainWindow(static_cast<QWheelEvent*>(e));
    return true;
  }
  return QWidget::eventFilter(watched, e);
}

void TZ_UI_ChannelPage::paintEvent(QPaintEvent*) {
  if (m_background.isNull()) return;
  QPainter p(this);
  p.drawImage(0, 0, m_background);
}

void TZ_UI_ChannelPage::mousePressEvent(QMouseEvent* e) {
  QWidget::mousePressEvent(e);
  DragByPress(this, e);
}

// ---- the channel page ---------------------------------------------------------------

CChList::CChList(CRightPanel* panel) : TZ_UI_ChannelPage(panel, ID_LIST, 1129, 1128) {
  setObjectName(QStringLiteral("CChList"));
  m_btnRename = new TZ_UI_ImageButton(this, ID_RENAME);
  m_btnRename->setFocusPolicy(Qt::NoFocus);
  m_edit = new TZ_UI_Edit_CH_Name(this, 0);
  m_edit->hide();
  // The edit reports to this page's window, where WindowProc answers TZ_UI_MSG_EDIT_CH_NAME_END
  // with EndRename.
  m_edit->m_hNotifyWnd = hwnd();
  m_edit->LimitText(kNameLimit);
  m_btnPageUp->setToolTip(Text("IDS_TIPS_LastPage"));
  m_btnPageDown->setToolTip(Text("IDS_TIPS_NextPage"));
  m_btnRename->setToolTip(Text("IDS_TIPS_Rename2"));
  m_btnRename->setGeometry(82, 382, 20, 20);
  // A new selection asks the panel to show the favourite keys for the mark.
  QObject::connect(m_list, &QListWidget::itemSelectionChanged, this,
                   [this] { SendMessage(m_pPanel->hwnd(), TZ_UI_MSG_CHANNEL_MARKED, 0, 0); });
}

CChList::~CChList() = default;

void CChList::LoadImages() {
  TZ_UI_ChannelPage::LoadImages();
  m_btnRename->LoadStrip(".\\skins\\rename.bmp");
}

void CChList::OnCommand(int id) {
  if (id == ID_RENAME) StartRename();
  else TZ_UI_ChannelPage::OnCommand(id);
}

// Lays the edit over the selected row with the present name fully selected, so that typing
// replaces it. Without a row, or with an id the list cannot name, nothing opens. m_nRenameId and
// m_bRenaming then stay set until CloseEdit; they tell EndRename which channel is meant and that
// there is a rename to end.
void CChList::StartRename() {
  const int row = m_list->GetCurSel();
  if (row < 0) return;
  const int id = m_list->GetItemData(row);
  std::wstring name;
  if (!m_list->GetItemName(id, name)) return;
  m_nRenameId = id;
  const QRect item = m_list->visualItemRect(m_list->item(row));
  m_edit->setText(QString::fromStdWString(name));
  m_edit->setGeometry(item.left() + 2, item.top() + 10, item.width() + 8, item.height());
  m_edit->show();
  m_edit->raise();
  m_edit->setFocus();
  m_edit->selectAll();
  m_bRenaming = 1;
}

void CChList::CloseEdit() {
  // Cleared before hide(), which takes the focus from the edit: an end message arriving during it
  // finds no open rename, and EndRename returns at once.
  m_bRenaming = 0;
  m_nRenameId = -1;
  m_edit->hide();
  m_edit->clear();
}

// A name must pass three tests: it differs from the old one, is not too long, and fits the box's
// field. Only then does the table change, followed by the current channel's name, both lists and
// the saved file. Text and id are copied first because CloseEdit wipes both, and each path past
// the first check closes the edit.
void CChList::EndRename() {
  if (!m_bRenaming) return;
  const QString typed = m_edit->text();
  const int id = m_nRenameId;
  std::wstring before;
  // The channel is found by its id: the rows may have moved meanwhile. A
  // name left as it was keeps the box's own bytes.
  if (id < 0 || !m_list->GetItemName(id, before) || typed.isEmpty() || typed.toStdWString() == before) {
    CloseEdit();
    return;
  }
  // The comparison above used the text as typed, so an untouched name is not rewritten merely
  // because its composed form differs. The fit test and the stored name use the composed form.
  const std::wstring now = ComposedName(typed).toStdWString();
  if (SeenCharacters(typed) > kNameLimit) {
    CloseEdit();
    ShowMessage(this, LangText("TZ_S_CHN_NAME_TOOL_LEN"), L"Message", MB_ICONINFORMATION,
                "TZ_S_CHN_NAME_TOOL_LEN");
    return;
  }
  CloseEdit();
  TZ_UI_Config& cfg = theApp.m_config;
  // A name the box's field cannot take whole is told now, and nothing changes.
  const int index = FindChannelIndexById(cfg, id);
  // An id no longer in the table gives index -1, and the condition keeps m_arrChannels from being
  // read there.
  const BoxTextFit fit = FitChannelName(now, index < 0 ? std::string() : cfg.m_arrChannels[index].boxName);
  if (!fit.Fits()) {
    TellBoxNameRefused(this, now, fit);
    return;
  }
  if (!RenameChannelById(cfg, id, now)) return;
  // The configuration holds the current channel's name apart from the table, so it is updated as
  // well, but only when the renamed channel is the current one. m_nCurChannel is an index and is
  // tested against the table's size before its id is compared.
  const int cur = cfg.m_nCurChannel;
  if (cur >= 0 && cur < static_cast<int>(cfg.m_arrChannels.size()) && cfg.m_arrChannels[cur].id == id)
    cfg.SetCurChannelName(now);
  m_pPanel->RenameChannel(now, id);
  cfg.SaveChannelTable(cfg.m_strTableFile);
}

void CChList::OnEnter() {
  if (m_bRenaming) {
    EndRename();
    return;
  }
  TZ_UI_ChannelPage::OnEnter();
  CloseEdit();
}

bool CChList::OnKey(QKeyEvent* e) {
  // While the edit is open Enter ends the rename, never tunes.
  if (m_bRenaming && IsEnter(e)) {
    EndRename();
    return true;
  }
  return TZ_UI_ChannelPage::OnKey(e);
}

LRESULT CChList::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == TZ_UI_MSG_EDIT_CH_NAME_END) {
    EndRename();
    return 0;
  }
  return TZ_UI_ChannelPage::WindowProc(msg, wParam, lParam);
}

// ---- the favourite page --------------------------------------------------------------

CFavorite::CFavorite(CRightPanel* panel) : TZ_UI_ChannelPage(panel, ID_LIST, 1128, 1129) {
  setObjectName(QStringLiteral("CFavorite"));
}

// ---- the panel ------------------------------------------------------------------------

CRightPanel::CRightPanel() {
  setObjectName(QStringLiteral("CRightPanel"));
  setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
  setAttribute(Qt::WA_ShowWithoutActivating);
  // Registered before the pages are built, since CChList sends its selection changes to this
  // handle.
  hwnd_ = RegisterWindow(this, [this](UINT m, WPARAM w, LPARAM l) { return WindowProc(m, w, l); });
  m_listHost = std::make_unique<PanelListHost>(this);

  resize(kWidth, kHeight);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(0, 0, kWidth + 1, kHeight), 2.5, 2.5);
  SetWindowRgn(this, QRegion(shape.toFillPolygon().toPolygon()));

  m_tab = new CTabCtrlAdvanced(this, ID_TAB);
  m_tab->setFocusPolicy(Qt::NoFocus);
  for (int i = 0; i < 3; ++i) {
    m_tabInfo[i].m_crColor = 0x191919;
    // The records go in by address and still without pictures. OnInitDialog fills the same records
    // later and repaints the tab.
    m_tab->InsertItem(i, QString(), &m_tabInfo[i]);
  }
  m_tab->SetItemSize(QSize(51, kTabHeight));
  // The tab covers the whole panel, not just the strip. The pages are created after it, so Qt
  // stacks them above it.
  m_tab->setGeometry(0, 0, kWidth, kHeight);

  const QRect client(0, 0, kWidth, kHeight);
  m_tvPane = new TZ_UI_TVPaneDlg(this);
  m_tvPane->move(0, kTabHeight);
  m_chList = new CChList(this);
  m_chList->Create(client);
  m_favorite = new CFavorite(this);
  m_favorite->Create(client);
  for (Chn_list<Data_Info>* list : {m_chList->m_list, m_favorite->m_list}) list->SetHost(m_listHost.get());
  // Set before the signal is connected, so no page switch runs while the panel is half built. The
  // first one is the explicit ShowPage(0) at the end.
  m_tab->setCurrentIndex(0);
  QObject::connect(m_tab, &QTabBar::currentChanged, this, [this](int i) { ShowPage(i); });
  OnInitDialog();
  ShowPage(0);
}

void CRightPanel::OnInitDialog() {
  static const char* const kImages[3][2] = {{".\\skins\\1.png", ".\\skins\\11.png"},
                                            {".\\skins\\2.png", ".\\skins\\22.png"},
                                            {".\\skins\\3.png", ".\\skins\\33.png"}};
  for (int i = 0; i < 3; ++i) {
    m_tabInfo[i].m_hImage = LoadSkinImageFile(kImages[i][0]);
    m_tabInfo[i].m_hSelectedImage = LoadSkinImageFile(kImages[i][1]);
  }
  m_tab->update();
  m_tvPane->OnInitDialog();
  m_chList->LoadImages();
  m_favorite->LoadImages();
}

CRightPanel::~CRightPanel() {
  // The lists' host goes with the panel; the lists must not call it after.
  for (Chn_list<Data_Info>* list : {m_chList->m_list, m_favorite->m_list}) list->SetHost(nullptr);
  UnregisterWindow(hwnd_);
}

LRESULT CRightPanel::WindowProc(UINT msg, WPARAM, LPARAM) {
  if (msg == TZ_UI_MSG_CHANNEL_MARKED) OnChannelMarked();
  return 0;
}

int CRightPanel::MarkedId(const Chn_list<Data_Info>* list) {
  // The mark itself: a list refilled since its last mark keeps no m_nSelId.
  for (const auto& [id, rec] : list->m_mapItems)
    if (rec.marked == 1) return id;
  return -1;
}

void CRightPanel::OnChannelMarked() {
  const int marked = MarkedId(m_chList->m_list);
  const auto& favs = m_favorite->m_list->m_mapItems;
  // With no mark, or a marked channel that is not among the favourites, this passes false: the add
  // key is enabled and the remove key disabled.
  m_tvPane->ShowFavoriteKeys(marked != -1 && favs.count(marked) != 0);
}

int CRightPanel::FillChannelLists() {
  // Emptied before filling, so a refill replaces the rows. Both lists then follow the table's
  // order, the favourites being those entries with isFav set.
  for (Chn_list<Data_Info>* list : {m_chList->m_list, m_favorite->m_list})
    if (list->GetCount() > 0) list->ResetContent();
  for (const TZ_UI_FRQ_TABLE_ITEM& ch : theApp.m_config.m_arrChannels) {
    m_chList->m_list->AddItemWithId(ch.name, ch.id);
    if (ch.isFav) m_favorite->m_list->AddItemWithId(ch.name, ch.id);
  }
  return 1;
}

void CRightPanel::ClearChannelLists() {
  for (Chn_list<Data_Info>* list : {m_chList->m_list, m_favorite->m_list}) {
    list->ResetContent();
    list->update();
  }
}

int CRightPanel::SelectChannel(int id) {
  m_chList->m_list->SelectItemById(id);
  m_favorite->m_list->SelectItemById(id);
  // Sent directly rather than left to the list's itemSelectionChanged, which stays silent when the
  // selection does not change. The favourite keys must be set again even then, for instance after
  // a channel has become a favourite.
  SendMessage(hwnd_, TZ_UI_MSG_CHANNEL_MARKED, 0, 0);
  m_nCurChannelId = id;
  return 1;
}

void CRightPanel::RenameChannel(const std::wstring& name, int id) {
  for (Chn_list<Data_Info>* list : {m_chList->m_list, m_favorite->m_list}) {
    list->SetItemName(id, name);
    list->viewport()->update();
  }
}

// Returns 0, after telling the user, when the id is not in the table. Otherwise the tune is only
// requested: m_nCurChannel keeps its value until the pane's OnSetChannelOk. With index 2 current
// and an id found at index 5, m_nPrevChannel becomes 2, m_nSelIndex becomes 5 and m_nCurChannel
// stays 2.
int CRightPanel::TuneChannel(int id) {
  TZ_UI_Config& cfg = theApp.m_config;
  const int i = FindChannelIndexById(cfg, id);
  if (i < 0) {
    ShowMessage(this, LangText("TZ_S_TV_NO_CHANNEL"), L"Message", MB_OK, "TZ_S_TV_NO_CHANNEL");
    return 0;
  }
  cfg.SetCurChannelName(cfg.m_arrChannels[i].name);
  cfg.m_nPrevChannel = cfg.m_nCurChannel;
  // The keypad's selection follows, so the box's confirmation finds the entry.
  m_tvPane->m_nSelIndex = i;
  SendChannelCommand(id);
  return 1;
}

void CRightPanel::ShowPage(int index) {
  if (index < 0 || index > 2) return;
  QWidget* pages[3] = {m_tvPane, m_chList, m_favorite};
  for (int i = 0; i < 3; ++i) pages[i]->setVisible(i == index);
  m_nCurPage = index;
  // Keeps the tab in step when the page is changed from code. setCurrentIndex emits
  // currentChanged, which calls ShowPage again with the same index; by then the tab agrees, so the
  // nesting ends after one level.
  if (m_tab->currentIndex() != index) m_tab->setCurrentIndex(index);
}

void CRightPanel::PlaceWindow(bool show, const QRect& rect) {
  // A width or height of zero or less keeps the present one, so a rectangle at (10, 20) with size
  // 0 by 0 only moves the panel. With show false the window is placed but neither shown nor
  // hidden.
  setGeometry(rect.x(), rect.y(), rect.width() > 0 ? rect.width() : width(),
              rect.height() > 0 ? rect.height() : height());
  if (show) {
    ShowPage(m_nCurPage);
    this->show();
  }
}

int CRightPanel::HidePanel() {
  hide();
  return 1;
}

void CRightPanel::mousePressEvent(QMouseEvent* e) {
  QDialog::mousePressEvent(e);
  DragByPress(this, e);
}

void CRightPanel::wheelEvent(QWheelEvent* e) {
  WheelToMainWindow(e);
  e->accept();
}

void CRightPanel::keyPressEvent(QKeyEvent* e) {
  // The main window's key table handles every key typed on the panel.
  ForwardKeyToMainWindow(e);
  e->accept();
}
