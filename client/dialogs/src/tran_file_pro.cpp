#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>

#include "core/app.h"
#include "core/box_text_told.h"
#include "core/event_bridge.h"
#include "core/libraries.h"
#include "core/lang_text.h"
#include "core/main_window.h"
#include "core/user_data.h"
#include "dialogs/box_file_dialogs.h"
#include "dialogs/dialogs_base.h"
#include "core/box_download.h"
#include "core/box_files.h"
#include "core/file_problems.h"
#include "core/receivers.h"
#include "platform/ui/window.h"
#include "dialogs/lang_format.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/ui/commands.h"
#include "platform/ui/prompter.h"

unsigned g_nDownloadCount = 0;
unsigned g_nDownloadIndex = 0;
unsigned g_nDownloadFileSize = 0;
unsigned g_nDownloadedDeleteIndex = 0;

namespace {

constexpr UINT_PTR IDT_TRANSFER_PROGRESS = 5442;
// Private: the download could not start (no usable folder).
constexpr UINT kMsgStartFailed = WM_APP + 0x281;
// Private: the pieces left were all refused by their names.
constexpr UINT kMsgNothingLeft = WM_APP + 0x282;

std::string PieceName(const BOX_FILE_RECORD& piece) { return ReadField(piece.name, sizeof piece.name); }
// Where the running download writes a piece.
std::filesystem::path LocalPieceFile(const BOX_FILE_RECORD& piece) {
  return DownloadFolder() / DownloadFileName(PieceName(piece));
}

const wchar_t* ProgressFormat(int language) {
  switch (language) {
    case 1: return L"共%d个文件,当前第%d个文件,速率：%dkbps";
    case 2: return L"共%d個文件,當前%d個文件,速率：%dkbps";
    case 3: return L"合計%dファイル,現在の%dファイル,ビットレート：%dkbps";
    default: return L"Total %d files,Current #%d file,bitrate:%dkbps";
  }
}

// The channel the box goes back to: the last channel of this box when the
// table holds it (the table's frequency value), else 0.
std::uint32_t LastChannelValue() {
  TZ_UI_Config& cfg = theApp.m_config;
  if (cfg.m_arrChannels.empty()) return 0;
  const std::wstring id = theApp.m_strLoginID.empty() ? cfg.m_ID : theApp.m_strLoginID;
  int last = 0;
  cfg.GetInt(L"Last Channel", L"channel", &last, 0, GetHistoryIniPath(id));
  for (std::size_t i = 0; i < cfg.m_arrChannels.size(); ++i) {
    if (cfg.m_arrChannels[i].id != last) continue;
    cfg.m_nCurChannel = static_cast<int>(i);
    return static_cast<std::uint32_t>(cfg.m_arrChannels[i].freq);
  }
  return 0;
}

}  // namespace

TZ_UI_TranFilePro::TZ_UI_TranFilePro(QWidget* parent) : TZ_UI_ModalDialog("TZ_UI_TranFilePro", 201, parent) {
  hwnd_ = RegisterWindow(this, [this](UINT m, WPARAM w, LPARAM l) { return WindowProc(m, w, l); });
  setWindowTitle(QStringLiteral("Message"));
  m_text = new QLabel(QString::fromUtf8("共%d个文件，当前第%d个："), this);
  SetControlId(m_text, 1197);
  m_text->setMinimumWidth(380);
  m_progress = new QProgressBar(this);
  SetControlId(m_progress, 1198);
  m_progress->setTextVisible(false);
  m_percent = new QLabel(this);
  SetControlId(m_percent, 1199);
  m_percent->setMinimumWidth(48);
  auto* cancel = new QPushButton(QString::fromUtf8("取消"), this);
  SetControlId(cancel, 2);
  auto* bar = new QHBoxLayout;
  bar->addWidget(m_progress, 1);
  bar->addWidget(m_percent);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_text);
  layout->addLayout(bar);
  layout->addLayout(buttons);
  RouteCommands(this, [this](int id) {
    if (id == 2) EndTransfer();
  });
  m_logout = [] {
    if (auto* main = dynamic_cast<TZ_UI_RavavPlayDlg*>(theApp.m_pMainWnd)) main->Logout();
  };
}

TZ_UI_TranFilePro::~TZ_UI_TranFilePro() {
  if (m_bRunning) CleanUp();
}

void TZ_UI_TranFilePro::OnInitDialog() {
  setResult(0);  // one object serves every download
  RegisterReceiver(TZ_UI_Receiver::DownloadDialog, this);
  theApp.m_config.m_bTransferActive = 1;
  FindControlAs<QPushButton>(this, 2)->setText(
      QString::fromStdWString(LangText("TZ_TRANFILE_CANCEL")));
  m_nRequestFlag = 0;  // stopping a box recording is asked in every run
  m_bEnding = m_bLogoutAfterEnd = m_bDeletingDone = false;
  g_nDownloadIndex = 0;
  g_nDownloadCount = static_cast<unsigned>(g_vecDownloadFiles.size());
  g_nDownloadFileSize = 0;
  g_nDownloadReceived = 0;
  m_complete.assign(g_nDownloadCount, false);
  m_progress->setRange(0, 1000);
  m_progress->setValue(0);
  m_percent->clear();
  UpdateTransferProgress();
  SetTimer(hwnd_, IDT_TRANSFER_PROGRESS, 1000);
  if (!StartBoxFileDownload(g_strTranPath)) {
    PostMessage(hwnd_, kMsgStartFailed, 0, 0);
    return;
  }
  RequestNextFile();
}

int TZ_UI_TranFilePro::DoModal() {
  if (g_vecDownloadFiles.empty()) return IDCANCEL;  // nothing to fetch
  m_bRunning = true;
  OnInitDialog();
  const int r = TZ_UI_ModalDialog::DoModal();
  CleanUp();
  return r;
}

void TZ_UI_TranFilePro::CleanUp() {
  m_bRunning = false;
  EndBoxFileDownload();  // a piece still being written is not kept
  KillTimer(hwnd_, IDT_TRANSFER_PROGRESS);
  g_vecDownloadFiles.clear();
  g_vecDeleteFiles.clear();
  g_nDownloadCount = 0;
  g_nDownloadIndex = 0;
  theApp.m_config.m_bTransferActive = 0;
  theApp.m_config.m_bDeleteAfterDownload = 0;
  ClearReceiver(TZ_UI_Receiver::DownloadDialog, this);
}

void TZ_UI_TranFilePro::UpdateTransferProgress() {
  const TZ_UI_Config& cfg = theApp.m_config;
  m_text->setText(QString::fromStdWString(FormatFixed(ProgressFormat(cfg.m_Language),
                                                      static_cast<int>(g_nDownloadCount),
                                                      static_cast<int>(g_nDownloadIndex + 1), cfg.m_nBitRate)));
  const unsigned size = g_nDownloadFileSize;
  if (size == 0) return;
  const double fraction = static_cast<double>(g_nDownloadReceived.load()) / size;
  m_progress->setValue(std::min(1000, static_cast<int>(fraction * 1000)));
  // A box that sends more than it announced never shows more than 100 %.
  m_percent->setText(QStringLiteral("%1%").arg(std::min(100, static_cast<int>(fraction * 100))));
}

void TZ_UI_TranFilePro::RequestNextFile() {
  g_nDownloadReceived = 0;
  g_nDownloadFileSize = 0;
  // A piece is written under the name the box gives it: one that no file
  // here can have ("..", a separator, ".bashrc") is not asked for, and the
  // user hears why.
  while (!ExpectBoxFilePiece(PieceName(g_vecDownloadFiles[g_nDownloadIndex]))) {
    const std::string bytes = PieceName(g_vecDownloadFiles[g_nDownloadIndex]);
    ShowMessage(this, LangTextWith("TZ_S_DOWNLOAD_BAD_NAME", {PeerTextShown(bytes)}) + OtherCodePageHint(bytes),
                L"Message", MB_OK | MB_ICONWARNING, "TZ_S_DOWNLOAD_BAD_NAME");
    if (++g_nDownloadIndex >= g_nDownloadCount) {
      PostMessage(hwnd_, kMsgNothingLeft, 0, 0);
      return;
    }
  }
  const BOX_FILE_RECORD& piece = g_vecDownloadFiles[g_nDownloadIndex];
  // A file of the piece's name is never replaced; the user learns why the
  // transfer stops there.
  std::error_code ec;
  const std::filesystem::path local = LocalPieceFile(piece);
  if (std::filesystem::exists(std::filesystem::symlink_status(local, ec))) {
    TransferFailed(LangText("TZ_TRANFILE_FILE_EXISTS") + L"\n\n" + WideFromPath(local),
                   "TZ_TRANFILE_FILE_EXISTS");
    return;
  }
  dl_cmd request;
  request.type = 1;
  request.file = piece;
  request.request_flag = static_cast<std::uint32_t>(m_nRequestFlag);
  if (!Libraries().NetSndDLCmd(request)) TransferFailed();
}

LRESULT TZ_UI_TranFilePro::WindowProc(UINT msg, WPARAM wParam, LPARAM) {
  switch (msg) {
    case WM_TIMER:
      if (wParam == IDT_TRANSFER_PROGRESS) UpdateTransferProgress();
      return 0;
    case kMsgStartFailed:
      FolderRefused();
      return 0;
    case kMsgNothingLeft:
      if (!m_bEnding && m_bRunning) AfterDownload();
      return 0;
    case TZ_UI_MSG_DL_FILE_SIZE: {
      if (m_bEnding || !m_bRunning) return 0;
      g_nDownloadFileSize = static_cast<unsigned>(wParam);
      dl_cmd start;
      start.type = 2;
      start.file = g_vecDownloadFiles[g_nDownloadIndex];
      if (!Libraries().NetSndDLCmd(start)) TransferFailed();
      return 0;
    }
    case TZ_UI_MSG_DL_REQUEST_REFUSED:
      if (m_bEnding || !m_bRunning) return 0;
      EndBoxFileDownload();
      if (wParam == 1) {
        m_nRequestFlag = 1;
        const int answer = ShowMessage(this, LangText("IDS_CANCEL_RECORD_TO_PLAY_BACK"), L"Message", MB_YESNO | MB_SESSION,
                                       "IDS_CANCEL_RECORD_TO_PLAY_BACK");
        if (answer == IDYES) {
          m_nRequestFlag = 2;
          m_progress->setValue(0);
          if (StartBoxFileDownload(g_strTranPath)) RequestNextFile();
          else FolderRefused();  // the folder went away meanwhile
          return 0;
        }
        m_nRequestFlag = 0;
        done(IDOK);
        return 0;
      }
      ShowMessage(this, LangText("IDS_TRANSMIT_FILE_FAILED"), L"Message", MB_OK, "IDS_TRANSMIT_FILE_FAILED");
      m_nRequestFlag = 0;
      done(IDOK);
      return 0;
    case TZ_UI_MSG_DL_FILE_DONE:
      if (!m_bEnding && m_bRunning) OnFileDone();
      return 0;
    case TZ_UI_MSG_DL_DELETE_OK:
    case TZ_UI_MSG_DL_DELETE_FAILED:
      if (theApp.m_config.m_bDeleteAfterDownload && !m_bEnding) {
        ++g_nDownloadedDeleteIndex;
        DeleteNextDownloaded();
      }
      return 0;
    case TZ_UI_MSG_DL_END_OK:
    case TZ_UI_MSG_DL_END_FAILED:
      // Before the end command, a failure here is the transfer's own: a
      // write error or a transfer the library gave up on.
      if (m_bEnding) Finish(IDCANCEL);
      else if (m_bRunning && msg == TZ_UI_MSG_DL_END_FAILED && wParam) WriteFailed(static_cast<int>(wParam));
      else if (m_bRunning && msg == TZ_UI_MSG_DL_END_FAILED) TransferFailed();
      return 0;
    default:
      return 0;
  }
}

void TZ_UI_TranFilePro::OnFileDone() {
  // Complete only with every byte the box announced.
  const BOX_FILE_RECORD& piece = g_vecDownloadFiles[g_nDownloadIndex];
  std::error_code ec;
  const auto size = std::filesystem::file_size(LocalPieceFile(piece), ec);
  m_complete[g_nDownloadIndex] = !ec && size == g_nDownloadFileSize;
  UpdateTransferProgress();
  ++g_nDownloadIndex;
  if (g_nDownloadIndex < g_nDownloadCount) {
    m_progress->setValue(0);
    RequestNextFile();
    return;
  }
  AfterDownload();
}

void TZ_UI_TranFilePro::AfterDownload() {
  if (theApp.m_config.m_AutoDel) {
    theApp.DoWaitCursor(1);
    theApp.m_config.m_bDeleteAfterDownload = 1;
    g_nDownloadedDeleteIndex = 0;
    DeleteNextDownloaded();
    return;
  }
  SendEnd(theApp.m_config.m_AutoLogout != 0);
}

void TZ_UI_TranFilePro::DeleteNextDownloaded() {
  // Only pieces that arrived whole are deleted on the box.
  while (g_nDownloadedDeleteIndex < m_complete.size() && !m_complete[g_nDownloadedDeleteIndex])
    ++g_nDownloadedDeleteIndex;
  if (g_nDownloadedDeleteIndex >= m_complete.size()) {
    theApp.m_config.m_bDeleteAfterDownload = 0;
    theApp.DoWaitCursor(-1);
    SendEnd(theApp.m_config.m_AutoLogout != 0);
    return;
  }
  dl_cmd del;
  del.type = 4;
  del.file = g_vecDownloadFiles[g_nDownloadedDeleteIndex];
  if (!Libraries().NetSndDLCmd(del)) PostMessage(hwnd_, TZ_UI_MSG_DL_DELETE_FAILED, 0, 0);
}

void TZ_UI_TranFilePro::TransferFailed() {
  TransferFailed(LangText("IDS_TRANSMIT_FILE_FAILED"), "IDS_TRANSMIT_FILE_FAILED");
}

void TZ_UI_TranFilePro::FolderRefused() {
  const char* key = DownloadFolderProblem(g_strTranPath);
  if (!key) {
    TransferFailed();
    return;
  }
  TransferFailed(LangTextWith(key, {WideFromPath(ResolvePath(g_strTranPath))}), key);
}

void TZ_UI_TranFilePro::WriteFailed(int error) {
  // The piece's file is gone; the pieces that arrived whole before it stay.
  const auto whole = static_cast<std::size_t>(std::count(m_complete.begin(), m_complete.end(), true));
  const std::wstring piece =
      g_nDownloadIndex < g_vecDownloadFiles.size() ? AnsiToWide(PieceName(g_vecDownloadFiles[g_nDownloadIndex])) : L"";
  TransferFailed(
      LangTextWith("TZ_TRANFILE_WRITE_FAILED",
                   {piece, WideFromPath(ResolvePath(g_strTranPath)), WriteErrorText(error),
                    std::to_wstring(whole), std::to_wstring(g_nDownloadCount)}),
      "TZ_TRANFILE_WRITE_FAILED");
}

void TZ_UI_TranFilePro::TransferFailed(const std::wstring& why, const char* key) {
  if (m_bEnding) return;
  EndBoxFileDownload();
  // Before the dialog is on the screen (its first piece refused at once) the
  // message sits over the main window.
  ShowMessage(isVisible() || !theApp.m_pMainWnd ? static_cast<QWidget*>(this) : theApp.m_pMainWnd, why, L"Message",
              MB_OK, key);
  SendEnd(false);
}

void TZ_UI_TranFilePro::SendEnd(bool logoutAfter) {
  if (m_bEnding) return;
  m_bEnding = true;
  m_bLogoutAfterEnd = logoutAfter;
  EndBoxFileDownload();
  theApp.m_config.m_bTransferActive = 0;
  dl_cmd end;
  end.type = 3;
  end.ui_state = static_cast<std::uint32_t>(theApp.m_config.m_nVideoSource);
  end.channel_id = LastChannelValue();
  // The reply (or the library's time-out) ends the dialog; nothing to wait
  // for when the command did not go out.
  if (!Libraries().NetSndDLCmd(end)) Finish(IDCANCEL);
}

void TZ_UI_TranFilePro::Finish(int result) {
  if (!isVisible() && !m_bRunning) return;
  const bool logout = m_bLogoutAfterEnd;
  m_bLogoutAfterEnd = false;
  if (logout && m_logout) {
    theApp.DoWaitCursor(1);
    m_logout();
    theApp.DoWaitCursor(-1);
  }
  done(result);
}

void TZ_UI_TranFilePro::EndTransfer() {
  if (m_bEnding) {
    Finish(IDCANCEL);  // the end command went out; its reply is not awaited twice
    return;
  }
  SendEnd(false);
}

void TZ_UI_TranFilePro::reject() { EndTransfer(); }
