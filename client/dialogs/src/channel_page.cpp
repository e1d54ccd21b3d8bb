/*
 * Lets the user pick a country and signal mode, scan for TV channels, and tune, rename or delete
 * the channels in a list. The list shows the config's table, or a separate scan result while one
 * exists, and ShownChannels decides between the two. Scan hits and command answers come in through
 * OnPageMessage; the hits collect in the scan copy until OK or Apply moves them into the config. A
 * country picked in the combo box is stored once its command is answered, while starting a scan
 * stores it at once. Scanning, deleting and clicking a row first close an open name edit, so the
 * typed name lands in its own row.
 */
#include "dialogs/channel_page.h"

#include <QBitmap>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwchar>

#include "controls/control_messages.h"
#include "controls/name_edits.h"
#include "controls/text_static.h"
#include "core/app.h"
#include "core/box_text_told.h"
#include "core/channel_table.h"
#include "core/country_table.h"
#include "core/event_bridge.h"
#include "core/libraries.h"
#include "core/lang_text.h"
#include "core/osd.h"
#include "core/receivers.h"
#include "core/right_panel.h"
#include "core/tv_pane.h"
#include "core/user_data.h"
#include "dialogs/set_sheet.h"
#include "platform/base/ini.h"
#include "platform/base/paths.h"
#include "platform/ui/commands.h"
#include "platform/ui/prompter.h"
#include "platform/ui/host_files.h"

namespace {

struct Place {
  int id, x, y, w, h;
};
// Pixel positions inside the page, applied at the end of OnInitDialog; an id without a control is
// skipped. The width 373 is written out again where the column widths are computed, so the two
// have to change together.
constexpr Place kLayout[] = {
    {1363, 3, 5, 360, 24},    {1335, 7, 9, 147, 15},    {3102, 15, 39, 87, 18},
    {3112, 107, 37, 280, 18}, {3103, 15, 67, 87, 18},   {3110, 15, 87, 50, 18},
    {3118, 80, 87, 80, 18},   {3111, 15, 109, 80, 18},  {3104, 100, 111, 50, 18},
    {3113, 152, 109, 43, 18}, {3105, 239, 111, 50, 18}, {3114, 291, 109, 43, 18},
    {1331, 197, 111, 30, 18}, {1332, 348, 111, 50, 18}, {3115, 15, 140, 373, 147},
    {3108, 39, 292, 80, 25},  {3109, 129, 292, 80, 25}, {3106, 219, 292, 80, 25},
    {3107, 309, 292, 80, 25},
};

// Controls whose state a wait saves and restores, by id - 3101.
constexpr int kFirstSaved = 3101, kLastSaved = 3119;

QString Q(const std::wstring& s) { return QString::fromStdWString(s); }
// Frequencies are counted in steps of 1/16 MHz, which is 0.0625. A value of 1400 shows as "87.5".
QString Mhz1(int value) { return QString::asprintf("%.1f", value * 0.0625); }
// The whole-MHz part of a band field, in 1/16 MHz ("87.1" gives 87 * 16).
std::uint32_t FieldToUnits(const QString& text) {
  // atoi stops at the decimal point, so the fraction is dropped: "87.9" gives 87 * 16 = 1392. An
  // empty field, or one that starts with a letter, gives 0.
  const std::string s = text.left(64).toStdString();
  return static_cast<std::uint32_t>(std::atoi(s.c_str())) * 16u;
}
std::wstring ChannelName(int n) { return L"C" + std::to_wstring(n); }

TZ_UI_Config& Cfg() { return theApp.m_config; }

}  // namespace

TZ_UI_Channel_Page::TZ_UI_Channel_Page()
    : TZ_UI_SettingsPage(kTemplateId, "TZ_S_SET_CHN_TITLE", TZ_UI_Receiver::ChannelPage) {
  // The edit exists from construction on because EndNameEdit reads it without a check.
  // OnInitDialog later moves it into the list, and a double click on a name shows it.
  m_pEditName = new TZ_UI_EditName(this, 1);
  m_pEditName->hide();
  m_pEditName->installEventFilter(this);
}

bool TZ_UI_Channel_Page::eventFilter(QObject* watched, QEvent* e) {
  // Returning true ends the key's way here, so Enter and Escape act on the name alone and do not
  // travel on to the dialog around it.
  if (watched == m_pEditName && e->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(e)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      EndNameEdit();
      return true;
    }
    if (key == Qt::Key_Escape) {
      // The rename is dropped.
      m_bEditing = false;
      // Flag and row are cleared before the edit is hidden, so an EndNameEdit that follows finds
      // nothing to apply and the old name stays.
      m_nEditRow = -1;
      m_pEditName->hide();
      return true;
    }
  }
  return TZ_UI_SettingsPage::eventFilter(watched, e);
}

TZ_UI_Channel_Page::~TZ_UI_Channel_Page() = default;

// Builds the controls first and gives each its id, because the styling, connecting, filling and
// placing further down find them again through Control(id). The connections cast that result and
// use it directly, so a button or radio must be created before its connect line.
BOOL TZ_UI_Channel_Page::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  Cfg().m_bVideoPageShown = 0;
  auto label = [this](int id) {
    auto* l = new QLabel(this);
    SetControlId(l, id);
    return l;
  };
  auto button = [this](int id) {
    auto* b = new QPushButton(this);
    SetControlId(b, id);
    return b;
  };
  auto radio = [this](int id) {
    auto* r = new QRadioButton(this);
    SetControlId(r, id);
    // Radios with the same parent exclude each other by default in Qt, and clearing the checked
    // one in code would then have no effect. Here ShowSignalMode sets all three from the config;
    // it also puts the mark back when a click on the checked radio clears it.
    r->setAutoExclusive(false);
    return r;
  };
  // The band fields: plain number fields.
  auto field = [this](int id) {
    auto* e = new QLineEdit(this);
    SetControlId(e, id);
    return e;
  };
  auto* frame = new QWidget(this);
  SetControlId(frame, IDC_FRAME);
  frame->hide();
  QLabel* bar = label(IDC_BAR);
  // The skin's heading bar; a plain one when the skin lacks it.
  const QPixmap barPicture = ReadPixmapFile(ResolvePath(L".\\res\\236.bmp"));
  if (!barPicture.isNull()) {
    bar->setPixmap(barPicture);
    bar->setScaledContents(true);
  } else {
    bar->setStyleSheet(QStringLiteral("background: qlineargradient(x1:0, y1:0, x2:0, y2:1, "
                                      "stop:0 #EEF4FA, stop:1 #D5E3F1); border-bottom: 1px solid #9DBBD8;"));
  }
  m_stHeading = new TZ_UI_TextStatic2(this, IDC_HEADING);
  SetControlId(m_stHeading, IDC_HEADING);
  label(IDC_LBL_COUNTRY);
  m_cbCountry = new QComboBox(this);
  SetControlId(m_cbCountry, IDC_COUNTRY);
  label(IDC_LBL_SIGNAL);
  radio(IDC_CABLE);
  radio(IDC_AIR);
  radio(IDC_FREQ);
  label(IDC_LBL_HIGH)->setEnabled(false);
  m_cbHigh = field(IDC_HIGH);
  label(IDC_MHZ_HIGH)->setText(QStringLiteral("MHz"));
  label(IDC_LBL_LOW)->setEnabled(false);
  m_cbLow = field(IDC_LOW);
  label(IDC_MHZ_LOW)->setText(QStringLiteral("MHz"));
  m_lstChannels = new QTreeWidget(this);
  SetControlId(m_lstChannels, IDC_LIST);
  button(IDC_LOAD);
  button(IDC_SAVE);
  button(IDC_DELETE)->setEnabled(false);
  button(IDC_SCAN);
  button(IDC_RENAME)->hide();
  button(IDC_FAVORITE)->hide();
  auto* nameEdit = new QLineEdit(this);
  SetControlId(nameEdit, IDC_NAME);
  nameEdit->hide();

  for (int id : {3101, 3102, 3112, 3103, 3110, 3118, 3111, 3104, 3113, 1331, 3105, 3114, 1332, 3115,
                 3108, 3109, 3107, 3106})
    if (QWidget* w = Control(id)) w->setFont(m_fontText);
  EnableControl(IDC_LOW, false);
  EnableControl(IDC_HIGH, false);
  for (int id : {IDC_LBL_COUNTRY, IDC_LBL_SIGNAL, IDC_LBL_HIGH, IDC_LBL_LOW, IDC_MHZ_HIGH, IDC_MHZ_LOW})
    if (QWidget* w = Control(id)) w->setAttribute(Qt::WA_TranslucentBackground);
  EnableControl(IDC_MHZ_HIGH, false);
  EnableControl(IDC_MHZ_LOW, false);
  // The page is white: its labels and radios take dark text whatever the
  // program's dark look gives (its light text would vanish). Set on each
  // control, so the message boxes the page opens keep their own look.
  for (int id : {IDC_LBL_COUNTRY, IDC_LBL_SIGNAL, IDC_LBL_HIGH, IDC_LBL_LOW, IDC_MHZ_HIGH, IDC_MHZ_LOW, IDC_CABLE,
                 IDC_AIR, IDC_FREQ})
    if (QWidget* w = Control(id))
      w->setStyleSheet(QStringLiteral("* { color: #20242A; } *:disabled { color: #9AA0A6; }"));

  ShowSignalMode();
  // The row marks: bitmap 168 cut into 16-pixel images, white transparent.
  const QImage marks = ReadImageFile(ResolvePath(L".\\res\\168.bmp"));
  // The mark is the second 16-pixel image, columns 16 to 31, so the picture must be at least 32
  // wide. With a missing or narrower file no icon is set here.
  if (marks.width() >= 32) {
    QPixmap mark = QPixmap::fromImage(marks.copy(16, 0, 16, 16));
    mark.setMask(QBitmap::fromImage(marks.copy(16, 0, 16, 16).createMaskFromColor(qRgb(255, 255, 255))));
    m_imgRowMark = QIcon(mark);
  }
  // The list: report view, one selection, full rows.
  m_lstChannels->setColumnCount(3);
  m_lstChannels->setRootIsDecorated(false);
  m_lstChannels->setSelectionMode(QAbstractItemView::SingleSelection);
  m_lstChannels->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_lstChannels->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_lstChannels->setUniformRowHeights(true);
  m_lstChannels->setStyleSheet(QStringLiteral(
      "QTreeWidget { background: #FFFFFF; color: #20242A; }"
      " QTreeWidget:disabled { color: #9AA0A6; }"
      " QTreeWidget::item { border-bottom: 1px solid #E0E0E0; }"
      " QTreeWidget::item:selected { background: #1A62C2; color: #FFFFFF; }"));
  const QString status = Q(LangText("TZ_S_SET_CHN_LST_STATUS+i"));
  // These titles last only until SetTexts, called further down, gives each column its own.
  m_lstChannels->setHeaderLabels({status, status, status});
  connect(m_lstChannels, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int) {
    const int row = m_lstChannels->indexOfTopLevelItem(item);
    // The release that ends a double click on the row being renamed.
    if (m_bEditing && row == m_nEditRow) return;
    EndNameEdit();
    OnClickChannelList(row);
  });
  connect(m_lstChannels, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int col) {
    OnDblClkChannelList(m_lstChannels->indexOfTopLevelItem(item), col);
  });
  // The edit sits at a fixed place over its row. After a scroll another row would lie beneath it,
  // so scrolling closes it.
  connect(m_lstChannels->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { EndNameEdit(); });

  // activated fires for the user's choice only. A signal that also fires on changes made in code
  // would send a country command each time FillCountryList refills the box.
  connect(m_cbCountry, qOverload<int>(&QComboBox::activated), this, [this] {
    EndNameEdit();
    OnCountryChange();
  });
  const std::pair<int, int> radios[] = {{IDC_CABLE, 0}, {IDC_AIR, 1}, {IDC_FREQ, 2}};
  // clicked is not raised by setChecked, so ShowSignalMode can set the radios without coming back
  // here. The lambda copies the value under a new name because C++17 does not let it capture a
  // structured binding directly.
  for (auto [id, signal] : radios)
    connect(static_cast<QRadioButton*>(Control(id)), &QRadioButton::clicked, this, [this, s = signal] {
      EndNameEdit();
      OnSignal(s);
    });
  connect(static_cast<QPushButton*>(Control(IDC_SCAN)), &QPushButton::clicked, this, [this] {
    EndNameEdit();
    OnScan();
  });
  connect(static_cast<QPushButton*>(Control(IDC_DELETE)), &QPushButton::clicked, this, [this] {
    EndNameEdit();
    OnDelete();
  });
  connect(static_cast<QPushButton*>(Control(IDC_LOAD)), &QPushButton::clicked, this, [this] { OnLoadButton(); });
  connect(static_cast<QPushButton*>(Control(IDC_SAVE)), &QPushButton::clicked, this, [this] { OnSaveButton(); });

  FillChannelList();
  SetTexts();

  // The in-place edit lives over the list's name column.
  m_pEditName->setParent(m_lstChannels->viewport());
  m_pEditName->m_hNotifyWnd = GetSafeHwnd();
  m_pEditName->LimitText(kMaxNameChars);
  m_pEditName->hide();

  for (const Place& p : kLayout)
    if (QWidget* w = Control(p.id)) w->setGeometry(p.x, p.y, p.w, p.h);
  // With a visible viewport 4 pixels are taken off: 369 gives columns of 73, 184 and 73 pixels, as
  // int() cuts the fraction.
  const int width = m_lstChannels->viewport()->width() > 0 ? 373 - 4 : 373;
  m_lstChannels->setColumnWidth(0, int(width * 0.2));
  m_lstChannels->setColumnWidth(1, int(width * 0.5));
  m_lstChannels->setColumnWidth(2, int(width * 0.2));
  return TRUE;
}

BOOL TZ_UI_Channel_Page::OnSetActive() {
  TakeReceiver();
  Cfg().m_bVideoPageShown = 0;
  // This also refills the country box and selects the stored country, so a choice that was not
  // stored is gone when the page comes up again.
  SetTexts();
  return CPropertyPage::OnSetActive();
}

// ---- texts -----------------------------------------------------------------------------

void TZ_UI_Channel_Page::SetTexts() {
  // The tab title can be set only once the page sits in a sheet and has a tab there; until then
  // this step is passed over.
  if (CPropertySheet* sheet = GetParentSheet()) {
    const int index = sheet->GetPageIndex(this);
    if (QTabBar* tabs = sheet->GetTabControl(); tabs && index >= 0 && index < tabs->count())
      tabs->setTabText(index, Q(LangText("TZ_S_SET_CHN_TITLE")));
  }
  FillCountryList();
  ShowHeading();
  // The scan button's text depends on m_bScanning, so reloading the texts during a scan keeps the
  // stop caption.
  const std::pair<int, const char*> keyed[] = {
      {IDC_LBL_COUNTRY, "TZ_S_SET_CHN_TXT_COUNTRY"}, {IDC_LBL_SIGNAL, "TZ_S_SET_CHN_TXT_SIGNAL"},
      {IDC_LBL_HIGH, "TZ_S_SET_CHN_TXT_FREQ_HIGH"},  {IDC_LBL_LOW, "TZ_S_SET_CHN_TXT_FREQ_LOW"},
      {IDC_RENAME, "TZ_S_SET_CHN_BTN_RENAME"},       {IDC_DELETE, "TZ_S_SET_CHN_BTN_DELETE"},
      {IDC_FAVORITE, "TZ_S_SET_CHN_BTN_FAVORITE"},   {IDC_LOAD, "TZ_S_SET_CHN_BTN_LOAD_TABLE"},
      {IDC_SAVE, "TZ_S_SET_CHN_BTN_SAVE_TABLE"},     {IDC_CABLE, "TZ_S_SET_CHN_RDO_CABLE"},
      {IDC_AIR, "TZ_S_SET_CHN_RDO_AIR"},             {IDC_FREQ, "TZ_S_SET_CHN_RDO_FREQ"},
      {IDC_SCAN, m_bScanning ? "TZ_S_SET_CHN_BTN_STOP_SCAN" : "TZ_S_SET_CHN_BTN_SCAN"},
  };
  for (auto [id, key] : keyed) {
    QWidget* w = Control(id);
    const QString text = Q(LangText(key));
    if (auto* l = qobject_cast<QLabel*>(w)) l->setText(text);
    else if (auto* b = qobject_cast<QAbstractButton*>(w)) b->setText(text);
  }
  if (m_lstChannels)
    m_lstChannels->setHeaderLabels({Q(LangText("TZ_S_SET_CHN_LST_NO")), Q(LangText("TZ_S_SET_CHN_LST_CHN_NAME")),
                                    Q(LangText("TZ_S_SET_CHN_LST_FREQ"))});
}

void TZ_UI_Channel_Page::ShowHeading() {
  if (!m_stHeading) return;
  // The text carries one string placeholder; anything else in it is shown as
  // it stands.
  std::wstring text = LangText("TZ_S_SET_CHN_TXT_TVSETTING");
  const std::wstring standard = Cfg().m_resolution.ntsc == 1 ? L"NTSC" : L"PAL";
  // Only the first "%s" is replaced, and a translation without one is shown unchanged.
  if (const size_t at = text.find(L"%s"); at != std::wstring::npos) text.replace(at, 2, standard);
  m_stHeading->m_pFont = &m_fontBold;
  m_stHeading->m_crText = 0xCD9961;
  m_stHeading->SetText(Q(text));
  FitHeadingHeight(m_stHeading);
}

namespace {
// Gives -1 when no country is stored. SelectStoredCountry treats a code that FindCountry does not
// know as no choice.
int StoredCountryCode() {
  int code = -1;
  Cfg().GetInt(L"Country", L"value", &code, -1);
  return code;
}
}  // namespace

void TZ_UI_Channel_Page::SelectStoredCountry() {
  const int code = StoredCountryCode();
  const TZ_UI_Country* c = FindCountry(code);
  // The country code doubles as the row in the box, so the country table has to keep its entries
  // in code order, starting at 0. For an unknown code the box shows no choice and the band fields
  // keep their text.
  m_cbCountry->setCurrentIndex(c ? code : -1);
  if (c) {
    m_cbHigh->setText(Mhz1(c->high));
    m_cbLow->setText(Mhz1(c->low));
  }
}

void TZ_UI_Channel_Page::FillCountryList() {
  if (!m_cbCountry) return;
  m_cbCountry->clear();
  for (const TZ_UI_Country& c : g_CountryTable)
    m_cbCountry->addItem(QString::fromWCharArray(CountryName(c, Cfg().m_Language)), c.code);
  // Must follow the loop, since clear() dropped the selection and a row can be selected only once
  // it exists. Each row carries its country code as data, which the other methods read through
  // currentData.
  SelectStoredCountry();
}

// Mode 0 is cable, 1 is air and 2 is a frequency range. Only mode 2 opens the band fields, and
// entering it overwrites what was typed there with the band of the chosen country.
void TZ_UI_Channel_Page::ShowSignalMode() {
  const int s = Cfg().m_Signal;
  const std::pair<int, int> radios[] = {{IDC_CABLE, 0}, {IDC_AIR, 1}, {IDC_FREQ, 2}};
  for (auto [id, signal] : radios)
    if (auto* r = qobject_cast<QRadioButton*>(Control(id))) r->setChecked(signal == s);
  const bool range = s == 2;
  for (int id : {IDC_LBL_HIGH, IDC_LBL_LOW, IDC_HIGH, IDC_LOW}) EnableControl(id, range);
  if (range) ShowSelectedBand();
}

void TZ_UI_Channel_Page::ShowSelectedBand() {
  if (!m_cbHigh || !m_cbLow) return;
  // The band of the country the list shows; the stored one's without a choice.
  const QVariant code = m_cbCountry ? m_cbCountry->currentData() : QVariant();
  const TZ_UI_Country* c = code.isValid() ? FindCountry(code.toInt()) : nullptr;
  m_cbHigh->setText(Mhz1(c ? c->high : Cfg().m_nMaxFreq));
  m_cbLow->setText(Mhz1(c ? c->low : Cfg().m_nMinFreq));
}

void TZ_UI_Channel_Page::OnSignal(int signal) {
  // The mode goes into the config first because ShowSignalMode reads it back from there.
  Cfg().m_Signal = signal;
  ShowSignalMode();
  SetModified(TRUE);
}

// ---- the list ---------------------------------------------------------------------------

std::vector<TZ_UI_FRQ_TABLE_ITEM>& TZ_UI_Channel_Page::ShownChannels() {
  // The result refers to one of two tables, and starting or storing a scan switches between them.
  // Ask again after such a step instead of holding on to the reference.
  return m_scanned ? m_scanned->channels : Cfg().m_arrChannels;
}

// Rows are added in table order, so row n of the list is entry n of ShownChannels. Tuning,
// renaming and deleting all index by row, so sorting the list alone would make them hit the wrong
// channel. A frequency of 1400 is shown as "87.50 MHz".
void TZ_UI_Channel_Page::FillChannelList() {
  if (!m_lstChannels) return;
  m_lstChannels->clear();
  for (const TZ_UI_FRQ_TABLE_ITEM& c : ShownChannels()) {
    auto* item = new QTreeWidgetItem(m_lstChannels);
    item->setIcon(0, m_imgRowMark);
    item->setText(0, QString::asprintf("%3d", c.id));
    item->setText(1, Q(c.name));
    item->setText(2, QString::asprintf("%.2lf MHz", c.freq * 0.0625));
  }
}

// ---- waits and the sheet ----------------------------------------------------------------

void TZ_UI_Channel_Page::SaveAndDisableControls() {
  // One entry is kept for each of the 19 ids from 3101 to 3119, even where no control exists, so
  // that position i stands for id 3101 + i. Calling this twice without RestoreControls in between
  // would record every control as disabled.
  m_arrSavedEnable.clear();
  for (int id = kFirstSaved; id <= kLastSaved; ++id) {
    QWidget* w = Control(id);
    m_arrSavedEnable.push_back(w && w->isEnabled() ? 1 : 0);
    if (w) w->setEnabled(false);
  }
}

// Entry 3, for example, belongs to id 3104. Emptying the list at the end matters as well:
// OnScanDone takes an empty list as the sign that the scan has already been wound up.
void TZ_UI_Channel_Page::RestoreControls() {
  for (size_t i = 0; i < m_arrSavedEnable.size(); ++i)
    EnableControl(kFirstSaved + static_cast<int>(i), m_arrSavedEnable[i] != 0);
  m_arrSavedEnable.clear();
}

void TZ_UI_Channel_Page::EnableSheetOkCancel(bool on) {
  if (CPropertySheet* sheet = GetParentSheet())
    for (int id : {IDOK, IDCANCEL})
      if (QPushButton* b = sheet->GetButton(id)) b->setEnabled(on);
}

void TZ_UI_Channel_Page::LockOtherPages() {
  // The sheet keeps the page it is given by its index selectable.
  if (CPropertySheet* sheet = GetParentSheet()) SendToSheet(TZ_UI_MSG_LOCK_PAGES, WPARAM(sheet->GetPageIndex(this)), 0);
}

// Without a sheet, or before the sheet has a window, the message is dropped.
void TZ_UI_Channel_Page::SendToSheet(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (CPropertySheet* sheet = GetParentSheet())
    if (HWND h = sheet->GetSafeHwnd()) SendMessage(h, msg, wParam, lParam);
}

bool TZ_UI_Channel_Page::SendTv(tv_cmd& cmd) { return Libraries().NetSndTVCmd(cmd); }

std::wstring TZ_UI_Channel_Page::HistoryPath() const { return GetHistoryIniPath(theApp.m_strLoginID); }

void TZ_UI_Channel_Page::BusyCursor(bool on) {
  // DoWaitCursor counts up and down as in MFC, so a repeated on or off must not reach it. Two
  // calls with true add one wait, and a single call with false takes it back.
  if (on == m_bLoading) return;
  m_bLoading = on;
  theApp.DoWaitCursor(on ? 1 : -1);
}

// ---- country ----------------------------------------------------------------------------

void TZ_UI_Channel_Page::OnCountryChange() {
  const QVariant code = m_cbCountry->currentData();
  if (!code.isValid()) return;
  // The choice is held here, apart from the config, until OnTvSettingOK stores it or
  // OnTvSettingFailed brings the stored country back.
  m_nPendingCountry = code.toInt();
  // The fields follow the country chosen: a scan goes over its band.
  ShowSelectedBand();
  SetModified(TRUE);
  tv_cmd cmd;
  cmd.type = 4;
  cmd.region = static_cast<std::uint32_t>(m_nPendingCountry);
  // The wait starts only after a successful send. If the send fails, no answer will come that
  // could end it.
  if (SendTv(cmd)) {
    m_bPendingCountry = true;
    // The page's wait: the sheet neither closes nor applies until the box
    // has answered, so the country it takes is also the one stored.
    BeginWait();
  }
}

void TZ_UI_Channel_Page::OnTvSettingOK() {
  // Only the answer to a country this page asked for counts.
  if (!m_bPendingCountry) return;
  m_bPendingCountry = false;
  TZ_UI_Config& cfg = Cfg();
  cfg.m_CountryID = m_nPendingCountry;
  // Refreshes the band limits kept in the config, which ShowSelectedBand falls back on when the
  // box has no country chosen.
  LookupCountry(m_nPendingCountry, &cfg.m_nMinFreq, &cfg.m_nMaxFreq);
  cfg.WriteString(L"Country", L"value", std::to_wstring(m_nPendingCountry));
  EndWait();
  ShowHeading();
}

void TZ_UI_Channel_Page::OnTvSettingFailed() {
  m_bPendingCountry = false;
  EndWait();
  // Refilling selects the stored country again and, if it is known, puts its band back into the
  // fields.
  FillCountryList();
}

// ---- scan -------------------------------------------------------------------------------

void TZ_UI_Channel_Page::OnScan() {
  TZ_UI_Config& cfg = Cfg();
  // The same button starts and stops a scan. On stop the flag drops first, so OnScanFound ignores
  // hits that still come in. The page is then released at once through OnScanDone, without waiting
  // for an answer to the stop command.
  if (m_bScanning) {
    m_bScanning = 0;
    tv_cmd stop;
    stop.type = 2;
    // An empty choice has index -1, which would turn into a huge number as an unsigned value; max
    // makes it 0.
    stop.region = static_cast<std::uint32_t>(std::max(0, m_cbCountry->currentIndex()));
    SendTv(stop);
    OnScanDone();
    return;
  }
  // No country chosen: there is no band to scan.
  const QVariant data = m_cbCountry->currentData();
  const TZ_UI_Country* country = data.isValid() ? FindCountry(data.toInt()) : nullptr;
  if (!country) {
    Message("TZ_S_SET_CHN_CHOOSE_COUNTRY", MB_ICONINFORMATION);
    return;
  }
  m_bScanning = 1;
  // The channels found go into a copy: the table stays until OK or Apply.
  m_scanned.emplace();
  m_lstChannels->clear();
  EnableSheetOkCancel(false);
  LockOtherPages();
  // Everything is disabled first and the scan button enabled after it, as it now serves as the
  // stop button. In the other order the user could not end the scan.
  SaveAndDisableControls();
  EnableControl(IDC_SCAN, true);
  if (auto* b = qobject_cast<QPushButton*>(Control(IDC_SCAN))) b->setText(Q(LangText("TZ_S_SET_CHN_BTN_STOP_SCAN")));
  cfg.WriteString(L"Country", L"value", std::to_wstring(country->code));

  tv_cmd cmd;
  cmd.type = 1;
  cmd.freq_mode = qobject_cast<QRadioButton*>(Control(IDC_FREQ))->isChecked() ? 1 : 0;
  cmd.region = static_cast<std::uint32_t>(country->code);
  cmd.air = qobject_cast<QRadioButton*>(Control(IDC_AIR))->isChecked() ? 1 : 0;
  // Both limits are read from the fields, not from the country, so a band edited by hand is the
  // one scanned. "55.3" to "801.5" is sent as 880 to 12816.
  cmd.freq_low = FieldToUnits(m_cbLow->text());
  cmd.freq_high = FieldToUnits(m_cbHigh->text());
  SendTv(cmd);
}

void TZ_UI_Channel_Page::OnScanFound(std::uint32_t freq, std::uint32_t number) {
  // Only while a scan runs, and never more than an upload carries.
  if (!m_bScanning || !m_scanned || m_scanned->channels.size() >= size_t(kMaxUploadChannels)) return;
  const int n = static_cast<int>(number);
  const int f = static_cast<int>(freq);
  const std::wstring name = ChannelName(n);
  // The channels and records of a scan grow together, so the same index means the same channel in
  // both. Renaming and deleting rely on that. Number 7 gets the name "C7".
  m_scanned->channels.push_back({0, name, n, f});
  TZ_UI_FRQ_TABLE_ITEM2 s;
  s.id = n;
  s.freq = f;
  CopyChannelName(s.name, name);
  m_scanned->records.push_back(s);
  // Each hit is appended as it arrives, so the user can follow the scan. OnScanDone later rebuilds
  // the list in its usual format.
  auto* item = new QTreeWidgetItem(m_lstChannels);
  item->setIcon(0, m_imgRowMark);
  item->setText(0, QString::number(n));
  item->setText(1, Q(name));
  item->setText(2, QString::asprintf("%.2lf", f * 0.0625));
  m_lstChannels->scrollToBottom();
}

// Reached from the stop button, from the done message and from a refused permission, so it may run
// twice for one scan. RestoreControls empties the saved states, and that makes the second run
// return early.
void TZ_UI_Channel_Page::OnScanDone() {
  // A second end (after Stop) finds nothing saved.
  if (m_arrSavedEnable.empty()) return;
  m_bScanning = 0;
  EnableSheetOkCancel(true);
  RestoreControls();
  if (auto* b = qobject_cast<QPushButton*>(Control(IDC_SCAN))) b->setText(Q(LangText("TZ_S_SET_CHN_BTN_SCAN")));
  SendToSheet(TZ_UI_MSG_UNLOCK_PAGES, 0, 0);
  FillChannelList();
  // What was found waits for OK or Apply.
  SetModified(TRUE);
}

void TZ_UI_Channel_Page::StoreScan() {
  // Does nothing without a scan or while one still runs, so OK and both apply paths can call it
  // freely. A finished scan that found nothing still counts, and replaces the table with an empty
  // one.
  if (!m_scanned || m_bScanning) return;
  TZ_UI_Config& cfg = Cfg();
  cfg.m_arrChannels = std::move(m_scanned->channels);
  cfg.m_arrScanTable = std::move(m_scanned->records);
  // The reset has to come before FillChannelList, since ShownChannels returns the scan copy for as
  // long as it exists.
  m_scanned.reset();
  if (theApp.m_pRightPanel) theApp.m_pRightPanel->FillChannelLists();
  StoreTableFile();
  FillChannelList();
  TuneFirstChannel();
}

int TZ_UI_Channel_Page::SaveShownTable(const std::wstring& path) {
  TZ_UI_Config& cfg = Cfg();
  if (!m_scanned) return cfg.SaveChannelTable(path);
  // The store writes its own tables: the scan's stand in for the write.
  std::swap(cfg.m_arrChannels, m_scanned->channels);
  std::swap(cfg.m_arrScanTable, m_scanned->records);
  // The result is kept so that both tables can be swapped back whether or not the write worked. A
  // return placed before the second pair of swaps would leave the scan in the config.
  const int result = cfg.SaveChannelTable(path);
  std::swap(cfg.m_arrChannels, m_scanned->channels);
  std::swap(cfg.m_arrScanTable, m_scanned->records);
  return result;
}

void TZ_UI_Channel_Page::OnPermissionDenied() {
  if (m_bScanning) {
    m_bScanning = 0;
    OnScanDone();
  } else if (m_bPendingCountry) {
    OnTvSettingFailed();  // a refused country: the page comes back
  }
  BusyCursor(true);
  tv_cmd cmd;
  cmd.type = 3;
  // After a successful send the cursor stays busy. After a failed one no reply will come, so the
  // cursor is put back here.
  if (!SendTv(cmd)) BusyCursor(false);
  // The sheet's page base shows TZ_S_PERMISSION_DENIED next.
}

void TZ_UI_Channel_Page::StoreTableFile() {
  TZ_UI_Config& cfg = Cfg();
  const std::wstring history = HistoryPath();
  // Without a folder of its own the box's table stays in memory.
  if (history.empty()) return;
  std::wstring path;
  cfg.GetString(L"Channel Table", L"Table", &path, L"", history);
  if (path.empty()) {
    const std::wstring folder = GetUserDataFolder(theApp.m_strLoginID);
    if (folder.empty()) return;
    path = folder + L"default.tlb";
  }
  // Later renames and deletes save to this path and skip saving while it is empty. Writing it to
  // the history file as well makes the next call find the same table file.
  cfg.m_strTableFile = path;
  cfg.SaveChannelTable(path);
  cfg.WriteString(L"Channel Table", L"Table", path, history);
}

void TZ_UI_Channel_Page::MarkAndTune(int index) {
  // The index is not checked here. OnClickChannelList tests the row first, and TuneFirstChannel
  // makes sure the table is not empty. It counts in the config's table, so it must not be a row of
  // a scan.
  const TZ_UI_FRQ_TABLE_ITEM& c = Cfg().m_arrChannels[index];
  if (CRightPanel* panel = theApp.m_pRightPanel) {
    panel->m_tvPane->m_nSelIndex = index;
    panel->m_tvPane->ShowNumber(QString::number(c.id), TZ_UI_TVPaneDlg::kTyping);
    panel->SelectChannel(c.id);
  }
  TuneChannel(c.id, c.freq);
}

void TZ_UI_Channel_Page::TuneChannel(int id, int freq) {
  tv_cmd cmd;
  cmd.type = 0;
  cmd.freq = static_cast<std::uint32_t>(freq);
  cmd.channel_id = static_cast<std::uint32_t>(id);
  SendTv(cmd);
}

void TZ_UI_Channel_Page::TuneFirstChannel() {
  if (!Cfg().m_arrChannels.empty()) MarkAndTune(0);
}

// ---- tuning, renaming, deleting ---------------------------------------------------------

void TZ_UI_Channel_Page::OnClickChannelList(int row) {
  TZ_UI_Config& cfg = Cfg();
  if (row < 0 || row >= static_cast<int>(ShownChannels().size())) {
    EnableControl(IDC_DELETE, false);
    return;
  }
  // This is a copy, so the name used below stays valid whatever the tuning does to the table.
  const TZ_UI_FRQ_TABLE_ITEM c = ShownChannels()[row];
  EnableControl(IDC_DELETE, true);
  // A scanned channel is only tuned: the right panel lists the table.
  if (m_scanned) TuneChannel(c.id, c.freq);
  else MarkAndTune(row);
  cfg.SetCurChannelName(c.name);
  if (theApp.m_pOSDMgr) theApp.m_pOSDMgr->SetChannelName(c.name);
}

void TZ_UI_Channel_Page::OnDblClkChannelList(int row, int column) {
  // Only the name, column 1, can be edited. A double click in another column closes an edit that
  // is still open.
  if (row < 0 || column != 1) {
    EndNameEdit();
    return;
  }
  QTreeWidgetItem* item = m_lstChannels->topLevelItem(row);
  if (!item) return;
  // The row's rectangle and the column position are both relative to the list's viewport. The edit
  // is a child of that viewport, so the values fit without conversion.
  const QRect r = m_lstChannels->visualItemRect(item);
  const int x = m_lstChannels->columnViewportPosition(1);
  m_pEditName->setGeometry(x, r.y(), m_lstChannels->columnWidth(1), r.height());
  m_pEditName->setText(item->text(1));
  m_pEditName->show();
  m_pEditName->raise();
  m_bEditing = true;
  m_nEditRow = row;
  m_pEditName->setFocus();
}

void TZ_UI_Channel_Page::EndNameEdit() {
  TZ_UI_Config& cfg = Cfg();
  // Text and row are read, and the edit state cleared, before anything is applied. If hiding the
  // edit or showing a message box leads back here, that second call finds no edit in progress and
  // does nothing.
  const QString typed = m_pEditName->text();
  const int row = m_nEditRow;
  const bool apply = m_bEditing && !typed.isEmpty() && row >= 0 &&
                     row < static_cast<int>(ShownChannels().size()) && row < m_lstChannels->topLevelItemCount();
  m_bEditing = false;
  m_nEditRow = -1;
  m_pEditName->hide();
  if (!apply) return;
  // A name opened and left as it was is no rename: the box's own bytes stay,
  // however long the name.
  if (typed.toStdWString() == ShownChannels()[row].name) return;
  const std::wstring text = ComposedName(typed).toStdWString();
  // The edit is already closed at this point, so a name that is too long leaves the old one in
  // both table and list.
  if (SeenCharacters(typed) > kMaxNameChars) {
    Message("TZ_S_CHN_NAME_TOOL_LEN", MB_ICONINFORMATION);
    return;
  }
  TZ_UI_FRQ_TABLE_ITEM& c = ShownChannels()[row];
  // A name the box's field cannot take whole is told now, and nothing changes.
  if (const BoxTextFit fit = FitChannelName(text, c.boxName); !fit.Fits()) {
    TellBoxNameRefused(this, text, fit);
    return;
  }
  c.name = text;
  m_lstChannels->topLevelItem(row)->setText(1, Q(text));
  // While a scan is shown the new name goes into the scan copy only. The right panel, the
  // on-screen text and the table file do not change, as they belong to the stored table.
  if (m_scanned) {
    // Stored with the rest of the scan.
    if (row < static_cast<int>(m_scanned->records.size()))
      CopyChannelName(m_scanned->records[row].name, text, c.boxName);
    return;
  }
  cfg.SetCurChannelName(text);
  if (CRightPanel* panel = theApp.m_pRightPanel) panel->RenameChannel(text, c.id);
  if (cfg.m_OSDEnable && theApp.m_pOSDMgr) theApp.m_pOSDMgr->ShowChannelText(text, cfg.m_OSDEnable);
  Libraries().ShowChannelText(text, cfg.m_OSDEnable);
  if (!cfg.m_strTableFile.empty()) cfg.SaveChannelTable(cfg.m_strTableFile);
}

void TZ_UI_Channel_Page::OnDelete() {
  TZ_UI_Config& cfg = Cfg();
  // The row the user chose; without one, the channel the box is on.
  QTreeWidgetItem* selected = m_lstChannels->currentItem();
  // An item can be current without being selected, so both are tested. With no selection a scan
  // yields -1, which ends the method below, while the stored table falls back to the current
  // channel.
  const int row = selected && selected->isSelected() ? m_lstChannels->indexOfTopLevelItem(selected)
                  : m_scanned                        ? -1
                                                     : cfg.m_nCurChannel;
  // Counted before the row is removed, so 1 means that the list is empty afterwards.
  const int count = m_lstChannels->topLevelItemCount();
  if (m_scanned) {
    // A scanned channel leaves the scan; the table is stored with it.
    if (row < 0 || row >= static_cast<int>(m_scanned->channels.size())) return;
    m_scanned->channels.erase(m_scanned->channels.begin() + row);
    if (row < static_cast<int>(m_scanned->records.size())) m_scanned->records.erase(m_scanned->records.begin() + row);
    delete m_lstChannels->takeTopLevelItem(row);
    if (count == 1) EnableControl(IDC_DELETE, false);
    return;
  }
  if (row < 0 || row >= static_cast<int>(cfg.m_arrChannels.size())) return;
  cfg.m_arrChannels.erase(cfg.m_arrChannels.begin() + row);
  if (row < static_cast<int>(cfg.m_arrScanTable.size())) cfg.m_arrScanTable.erase(cfg.m_arrScanTable.begin() + row);
  // takeTopLevelItem hands the item over to the caller, so it has to be deleted here.
  delete m_lstChannels->takeTopLevelItem(row);
  // With channel 4 current, deleting row 2 makes it 3, deleting row 6 leaves it at 4, and deleting
  // row 4 itself moves it to 0. If that was the last row, the next step sets it to -1.
  if (row == cfg.m_nCurChannel) cfg.m_nCurChannel = 0;
  else if (row < cfg.m_nCurChannel) --cfg.m_nCurChannel;  // the same channel, one row up
  if (count == 1) {
    cfg.m_nCurChannel = -1;
    EnableControl(IDC_DELETE, false);
  }
  if (!cfg.m_strTableFile.empty()) cfg.SaveChannelTable(cfg.m_strTableFile);
  // The right panel lists what the table holds; its mark stays where it was.
  if (CRightPanel* panel = theApp.m_pRightPanel) {
    panel->FillChannelLists();
    // The mark is set again only if the panel's channel is still in the table; a deleted channel
    // gets none.
    if (FindChannelIndexById(cfg, panel->m_nCurChannelId) >= 0)
      for (Chn_list<Data_Info>* list : {panel->m_chList->m_list, panel->m_favorite->m_list})
        list->SelectItemById(panel->m_nCurChannelId);
  }
}

void TZ_UI_Channel_Page::OnSetChannelFailed() {
  Message("TZ_S_TV_SET_CHN_FAIL", MB_OK);
  if (CRightPanel* panel = theApp.m_pRightPanel) {
    panel->m_tvPane->ShowNumber(QString(), TZ_UI_TVPaneDlg::kSettled);
    panel->m_tvPane->ClearEntry();
  }
}

// ---- the sheet's buttons ----------------------------------------------------------------

void TZ_UI_Channel_Page::OnOK() {
  // StoreScan writes the table file itself, so returning here avoids a second save. Without a scan
  // the current table is saved, provided a file is already known.
  if (m_scanned) {
    StoreScan();
    return;
  }
  const std::wstring& file = Cfg().m_strTableFile;
  if (file.empty()) return;
  Cfg().SaveChannelTable(file);
}

bool TZ_UI_Channel_Page::ApplyChanges(bool closing) {
  // The scan has to be in the config before the base class carries on with the apply. After an
  // earlier OK or Apply no scan is left, and this step does nothing.
  StoreScan();
  return TZ_UI_SettingsPage::ApplyChanges(closing);
}

BOOL TZ_UI_Channel_Page::OnApply() {
  CPropertySheet* sheet = GetParentSheet();
  // Only the page on top stores its scan here, greys the Apply button itself and answers FALSE. A
  // page in the background answers TRUE and keeps its scan for ApplyChanges or OnOK.
  if (sheet && sheet->GetActivePage() == this) {
    StoreScan();
    if (QPushButton* apply = sheet->GetButton(ID_APPLY_NOW)) apply->setEnabled(false);
    SetModified(FALSE);
    return FALSE;
  }
  return TRUE;
}

// ---- messages ---------------------------------------------------------------------------

LRESULT TZ_UI_Channel_Page::OnPageMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case TZ_UI_MSG_EDITNAME_END: EndNameEdit(); return 0;
    case TZ_UI_MSG_TV_SCAN_FOUND:
      // wParam carries the frequency in 1/16 MHz and lParam the channel number.
      OnScanFound(static_cast<std::uint32_t>(wParam), static_cast<std::uint32_t>(lParam));
      return 0;
    case TZ_UI_MSG_TV_SCAN_PROGRESS: return 0;  // progress shows as the channels arrive
    case TZ_UI_MSG_TV_SCAN_DONE: OnScanDone(); return 0;
    case TZ_UI_MSG_TV_CMD_FAILED: OnSetChannelFailed(); return 0;
    case TZ_UI_MSG_TV_SETTING_OK: OnTvSettingOK(); return 0;
    case TZ_UI_MSG_TV_SETTING_FAILED: OnTvSettingFailed(); return 0;
    case TZ_UI_MSG_PERMISSION_DENIED: OnPermissionDenied(); return 0;
    // A table that cannot be read is handled exactly like the message that says the table is
    // empty.
    case TZ_UI_MSG_TV_TABLE_RECEIVED: {
      BoxChannelTable table;
      // A table that does not hold what it announces replaces nothing.
      if (ReadBoxChannelTable(MessageRecord<TZ_UI_MSG_TV_TABLE_RECEIVED>().get(), table))
        OnTableFromBox(table);
      else
        OnTableEmpty();
      return 0;
    }
    case TZ_UI_MSG_TV_TABLE_EMPTY: OnTableEmpty(); return 0;
    case TZ_UI_MSG_TV_UPLOAD_OK: Message("IDS_TIP_UPLOAD_OK", MB_OK); return 0;
    case TZ_UI_MSG_TV_UPLOAD_FAILED: Message("IDS_TIP_UPLOAD_FAIL", MB_OK); return 0;
    // The low word of wParam is the id of the control or command.
    case WM_COMMAND: OnCommand(static_cast<UINT>(LOWORD(wParam))); return 0;
    default: return TZ_UI_SettingsPage::OnPageMessage(msg, wParam, lParam);
  }
}
