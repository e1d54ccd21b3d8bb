/*
 * Finds boxes on the network and logs in to the one chosen. OnSetActive starts a search; the
 * client reports back with window messages to WindowProc, which counts progress and, at the end,
 * fills the list from the client's table. A timer draws the progress, so the messages change only
 * m_nProgress. Next finds the chosen row's entry in that table, logs in, and jumps to a page by
 * the client's set-up choice. OnWizardNext and OnWizardBack return -1 throughout: the page moves
 * by JumpTo, not by the sheet's own order.
 */
#include "login_page.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "dozari_app.h"
#include "net/boxid.h"
#include "platform/base/text.h"
#include "platform/ui/commands.h"
#include "platform/ui/timers.h"
#include "setup/box_setup_client.h"
#include "setup/file_notices.h"
#include "setup/text_progress_ctrl.h"
#include "setup/texts.h"
#include "switch_init_page.h"
#include "wizard_frame.h"

namespace {

QString T(const wchar_t* key) { return QString::fromStdWString(GetText(key)); }

// Bounded by the field's size, so a text that fills its field is read no further than its end.
QString Field(const char* text, std::size_t size) { return QString::fromStdString(ReadField(text, size)); }

}  // namespace

CLoginPage::CLoginPage() : CDozariPage(103) {}

CLoginPage::~CLoginPage() {
  // Without a window there is no timer to stop, as when the page was built but not opened.
  if (GetSafeHwnd()) KillTimer(GetSafeHwnd(), IDT_LOGIN_PROGRESS);
}

BOOL CLoginPage::OnInitDialog() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 14, 16, 10);
  m_listLabel = new QLabel(this);
  SetControlId(m_listLabel, 1062);
  layout->addWidget(m_listLabel);

  m_list = new QTableWidget(0, 3, this);
  SetControlId(m_list, 1036);
  m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_list->setSelectionMode(QAbstractItemView::SingleSelection);
  m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_list->setShowGrid(true);
  m_list->verticalHeader()->hide();
  m_list->horizontalHeader()->setHighlightSections(false);
  // These headings stand only until SetTexts, called at the end of this method, puts in the
  // translated ones.
  m_list->setHorizontalHeaderLabels({QStringLiteral("ID"), QStringLiteral("IP"), QStringLiteral("MAC")});
  const int widths[3] = {145, 145, 198};
  for (int c = 0; c < 3; ++c) m_list->setColumnWidth(c, widths[c]);
  m_list->horizontalHeader()->setStretchLastSection(true);
  connect(m_list, &QTableWidget::itemDoubleClicked, this, [this] { OnDoubleClick(); });
  layout->addWidget(m_list, 1);

  auto* row = new QHBoxLayout;
  m_progressLabel = new QLabel(this);
  SetControlId(m_progressLabel, 1063);
  m_progress = new CTextProgressCtrl(this, 1039);
  m_progress->setFixedHeight(20);
  m_search = new QPushButton(this);
  SetControlId(m_search, 1037);
  // Enter must not start a search by way of this button; a new search would clear the list.
  m_search->setAutoDefault(false);
  connect(m_search, &QPushButton::clicked, this, [this] { StartBoxSearch(); });
  row->addWidget(m_progressLabel);
  row->addWidget(Framed(m_progress), 1);
  row->addWidget(m_search);
  layout->addLayout(row);

  m_info = new QPlainTextEdit(this);
  SetControlId(m_info, 1129);
  m_info->setReadOnly(true);
  m_info->setFrameShape(QFrame::NoFrame);
  m_info->setFixedHeight(78);
  SetInfoColours(m_info, kInfoBlue);
  layout->addWidget(m_info);

  CPropertyPage::OnInitDialog();
  SetTexts();
  m_progress->SetRange(0, 100);
  // Five times a second is enough for the bar; WindowProc hands it the current m_nProgress at each
  // tick.
  SetTimer(GetSafeHwnd(), IDT_LOGIN_PROGRESS, 200);
  return TRUE;
}

void CLoginPage::SetTexts() {
  m_listLabel->setText(T(L"IDS_DEVICE_LIST"));
  m_search->setText(T(L"IDS_BTN_SEARCH"));
  m_progressLabel->setText(T(L"IDS_SEARCH_PRO"));
  m_info->setPlainText(T(L"IDS_EDIT_SEARCH_INFO"));
  m_list->setHorizontalHeaderLabels({T(L"IDS_ID"), T(L"IDS_REMOTE_IP"), T(L"IDS_BOX_MAC")});
}

BOOL CLoginPage::OnSetActive() {
  // StartBoxSearch posts a mask of 0 right after this one, so the buttons end up off while the
  // search runs.
  PostWizButtons(PSWIZB_BACK | PSWIZB_NEXT);
  SetTexts();
  m_nProgress = 0;
  StartBoxSearch();
  return CPropertyPage::OnSetActive();
}

void CLoginPage::StartBoxSearch() {
  m_nProgress = 0;
  m_list->setRowCount(0);
  if (CBoxSetupClient* client = Client()) {
    // The old entries go before the search starts, so boxes of an earlier search do not mix with
    // the new answers.
    client->ClearBoxes();
    client->StartSearch(GetSafeHwnd());
  }
  // Off until WM_SEARCH_DONE, which keeps a second search from starting over a running one.
  m_search->setEnabled(false);
  PostWizButtons(0);
}

void CLoginPage::FillBoxList() {
  m_list->setRowCount(0);
  const CBoxSetupClient* client = Client();
  if (!client) return;
  // Limited by the table's size as well as by the count, so a count that is too high does not read
  // past m_Boxes.
  for (std::uint32_t i = 0; i < client->m_nBoxCount && i < SETUP_MAX_BOXES; ++i) {
    const BOX_LIST_ENTRY& box = client->m_Boxes[i];
    const int row = m_list->rowCount();
    m_list->insertRow(row);
    auto* id = new QTableWidgetItem(
        QString::fromStdString(BoxIdCheckSymbols(ReadField(box.shortId, sizeof box.shortId))));
    // The entry's index travels with the ID cell; OnWizardNext uses it to get from the row back to
    // the client's table.
    id->setData(Qt::UserRole, static_cast<int>(i));
    m_list->setItem(row, 0, id);
    m_list->setItem(row, 1, new QTableWidgetItem(Field(box.lanAddress, sizeof box.lanAddress)));
    m_list->setItem(row, 2, new QTableWidgetItem(Field(box.mac, sizeof box.mac)));
  }
  // Preselects the first box, so Next works without a click when one was found.
  if (m_list->rowCount() > 0) m_list->selectRow(0);
}

LRESULT CLoginPage::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_SEARCH_PROGRESS:
      m_nProgress += 10;
      // Progress stops at 99 until the search reports its end: nine messages give 90, and the
      // tenth and later ones give 99. Only WM_SEARCH_DONE sets 100.
      if (m_nProgress >= 100) m_nProgress = 99;
      return 0;
    case WM_SEARCH_DONE: {
      m_nProgress = 100;
      FillBoxList();
      m_search->setEnabled(true);
      const bool found = m_list->rowCount() > 0;
      // With an empty list only Back is offered, and the user can search again. List and buttons
      // are dealt with before the messages below, which wait for an answer.
      PostWizButtons(found ? PSWIZB_BACK | PSWIZB_NEXT : PSWIZB_BACK);
      TellAddressHelper();
      if (!found) Message("IDS_SEARCH_COMPLETE");
      return 0;
    }
    case WM_TIMER:
      // Timer messages end here; one with another ID is dropped and does not reach the base class.
      if (wParam == IDT_LOGIN_PROGRESS) m_progress->SetProgress(m_nProgress);
      return 0;
    default:
      return CDozariPage::WindowProc(msg, wParam, lParam);
  }
}

LRESULT CLoginPage::OnWizardNext() {
  UpdateData(TRUE);
  CWaitCursor wait;
  CBoxSetupClient* client = Client();
  const QList<QTableWidgetItem*> selected = m_list->selectedItems();
  // Covers a missing client, an empty list and a list without a selection with one message.
  if (!client || m_list->rowCount() == 0 || selected.isEmpty()) {
    wait.Restore();
    Message("IDS_NOT_SEL_BOX");
    return -1;
  }
  const int row = selected.first()->row();
  // The cell holds the ID with its check symbols; the login call below cuts it back to the first
  // BOX_ID_SHORT_SYMBOLS characters.
  const std::string id = m_list->item(row, 0)->text().toStdString();
  const std::string lan = m_list->item(row, 1)->text().toStdString();
  const int index = m_list->item(row, 0)->data(Qt::UserRole).toInt();
  // The index is used on a fixed array, so it is checked against the array's size and not taken
  // from the cell as it is.
  if (index < 0 || index >= SETUP_MAX_BOXES) return -1;
  const BOX_LIST_ENTRY& box = client->m_Boxes[index];
  const DozariLogin& login = theApp.m_settings.setupLogin;
  // Besides the box's address, the call gets the address of the PC's adapter kept in the entry.
  const int linked = client->ConnectAndLogin(box.rtspPort, id.substr(0, BOX_ID_SHORT_SYMBOLS), login.user,
                                             login.password, lan,
                                             ReadField(box.adapterAddress, sizeof box.adapterAddress));
  if (linked) {
    // What the read gives does not matter: the next page shows what the
    // client holds.
    CWizardFrame* f = Frame();
    // Each choice asks the box for what its page shows and then jumps. The reads come first
    // because the target page takes its contents from the client.
    switch (client->m_nSetupChoice) {
      case CHOICE_SETUP:
        client->GetWifiList();
        if (f) JumpTo(&f->m_NetworkPage);
        break;
      case CHOICE_ASSIST:
        client->GetHelpInfo();
        if (f) JumpTo(&f->m_HelpSetPage);
        break;
      case CHOICE_REGION:
        client->GetChannelRegion();
        if (f) JumpTo(&f->m_ChSelectPage);
        break;
      // An unknown choice leaves the user on this page, logged in.
      default:
        break;
    }
    return -1;
  }
  wait.Restore();
  // Tested before the status, so a changed box gets its own warning instead of a general login
  // failure.
  if (client->m_bPeerChanged) {
    Message("IDS_BOX_MAC_CHANGED", kCaptionDozari, MB_ICONWARNING);
    return -1;
  }
  switch (client->m_nLastStatus) {
    case DUD_STATUS_BOX_BUSY:
      Message("IDS_LOCAL_BOX_BUSY");
      break;
    case DUD_STATUS_BOX_RECORDING:
      Message("IDS_LOCAL_BOX_REC");
      break;
    default:
      Message("IDS_DEVICE_LOGIN_FAIL", kCaptionDozari, MB_ICONINFORMATION);
      break;
  }
  return -1;
}

LRESULT CLoginPage::OnWizardBack() {
  if (CWizardFrame* f = Frame()) JumpTo(&f->m_SwitchInitPage);
  return -1;
}

void CLoginPage::OnDoubleClick() {
  // Without a chosen box there is nothing to hand over: an empty ID would
  // erase the client's remembered box.
  const QList<QTableWidgetItem*> selected = m_list->selectedItems();
  // Double-clicking starts no login here, so the checks of OnWizardNext do not cover this path.
  if (selected.isEmpty()) return;
  const QString id = m_list->item(selected.first()->row(), 0)->text();
  if (id.isEmpty()) return;
  // The client is started only with the box handed over: without the ID it
  // would open an empty login.
  const int error = WriteWizardIni(kPropertyIni, L"Remember User", {{L"ID", id.toStdWString()}});
  NoteIfNotSaved(kPropertyIni, error, L"IDS_HANDOVER_NOT_SAVED", true);
  TellFileProblems(this);
  // After a failed save the client is not started, since it would open with whatever ID it
  // remembered before.
  if (error != 0) return;
  // The launcher may be unset; the ID is then saved and nothing starts.
  if (theApp.m_launch) theApp.m_launch(".\\Duvuriz 2012");
}
