#include "dialogs/dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <cstring>

#include "core/app.h"
#include "core/lang_text.h"
#include "platform/ui/prompter.h"

std::atomic<HWND> g_hSettingsSheet{nullptr};
std::wstring g_strTranPath;
std::atomic<std::uint32_t> g_nDownloadReceived{0};

TZ_UI_ModalDialog::TZ_UI_ModalDialog(const char* className, int dialogId, QWidget* parent)
    : QDialog(parent), dialogId_(dialogId) {
  setObjectName(QString::fromLatin1(className));
}

int TZ_UI_ModalDialog::DoModal() { return CurrentPrompter().RunModal(this); }

TZ_UI_RemotePaneDlg::TZ_UI_RemotePaneDlg() : TZ_UI_ModalDialog("TZ_UI_RemotePaneDlg", 165, nullptr) {}
void TZ_UI_RemotePaneDlg::OnKeyButton(int) {}

TZ_UI_SnapDialog::TZ_UI_SnapDialog() : TZ_UI_ModalDialog("TZ_UI_SnapDialog", 168, nullptr) {}
void TZ_UI_SnapDialog::SetTexts() {}

TZ_UI_TranFilePro::TZ_UI_TranFilePro() : TZ_UI_ModalDialog("TZ_UI_TranFilePro", 201, nullptr) {}

TZ_UI_TranFileDlg::TZ_UI_TranFileDlg(QWidget* parent)
    : TZ_UI_ModalDialog("TZ_UI_TranFileDlg", 200, parent) {}

TZ_UI_Set_Sheet::TZ_UI_Set_Sheet(const std::wstring& caption, QWidget* parent, int firstPage)
    : TZ_UI_ModalDialog("TZ_UI_Set_Sheet", 0, parent), m_nFirstPage(firstPage) {
  setWindowTitle(QString::fromStdWString(caption));
}

CSpecifyRecLenDlg::CSpecifyRecLenDlg() : TZ_UI_ModalDialog("CSpecifyRecLenDlg", 133, nullptr) {}

CCancelRecWhenFull::CCancelRecWhenFull(int netUsers, int recordUsers)
    : TZ_UI_ModalDialog("CCancelRecWhenFull", 245, nullptr),
      m_nNetUsers(netUsers),
      m_nRecordUsers(recordUsers) {}

const char* ErrorInfoTextKey(int code, int linkType) {
  static const char* const kLogin[] = {
      "TZ_S_LOGIN_ERR_UNKNOWN", "TZ_S_LOGIN_ERR_1", "TZ_S_LOGIN_ERR_2",  "TZ_S_LOGIN_ERR_3",
      "TZ_S_LOGIN_ERR_4",       "TZ_S_LOGIN_ERR_5", "TZ_S_LOGIN_ERR_6",  "TZ_S_LOGIN_ERR_7",
      "TZ_S_LOGIN_ERR_8",       "TZ_S_LOGIN_ERR_9", "TZ_S_LOGIN_ERR_10", "TZ_S_LOGIN_ERR_11"};
  if (code >= 0 && code <= 11) return kLogin[code];
  const auto u = static_cast<std::uint32_t>(code);
  switch (u) {
    case 12: return linkType == 2 ? "COR_DIRECTLINK_RTSP_FAILED" : "TZ_S_LOGIN_ERR_12";
    case 13: return "TZ_S_LOGIN_ERR_13";
    case 1001: return "TZ_S_LOGIN_ERR_SERVER_FAIL";
    case 1002: case 1006: case 1010: return "TZ_S_LOGIN_ERR_BOX_NOT_FOUND";
    case 1003: case 1007: case 1011: return "TZ_S_LOGIN_ERR_SN_ERROR";
    case 1004: case 1008: case 1012: return "TZ_S_LOGIN_ERR_UPNP_FAIL";
    case 1005: case 1009: case 1013: return "TZ_S_LOGIN_ERR_LINK_FAIL";
    case 0xDF800A: return "TZ_S_LOGIN_ERR_6";
    case 0xDF800D: return "TZ_S_LOGIN_ERR_ACCOUNT_NOREGEDIT";
    case 0xDF8010: case 0xDF8016: return "TZ_S_LOGIN_ERR_SERVER_FAIL";
    case 0xDF8014: return "TZ_S_LOGIN_ERR_NOSERVER_ASSIGN";
    case 0xDF8015: return "TZ_S_LOGIN_ERR_BOX_NOT_FOUND";
    case 0xDF8069: return "TZ_S_LOGIN_ERR_SN_NOREGEDIT";
    case 0xDF806A: return "TZ_S_LOGIN_ERR_SN_NOENABLE";
    case 0xDF80DD: return "TZ_S_ACCOUNT_EXPIRED";
    case 0x8004021E: return "TZ_S_AV_E_INTERFACE";
    case 0x80040228: return "TZ_S_AV_E_CREATEFILTERGRAPH";
    case 0x80040229: return "TZ_S_AV_E_CREATENETGRAPH";
    case 0x8004022A: return "TZ_S_AV_E_NETGRAPH";
    case 0x8004022B: return "TZ_SAV_E_CREATEFILE";
    case 0x8004022C: return "TZ_S_AV_E_FILE";
    case 0x80040232: return "TZ_S_AV_E_RUN";
    case 0x80040233: return "TZ_S_AV_E_PAUSE";
    case 0x80040234: return "TZ_S_AV_E_STOP";
    case 0x80040235: return "TZ_S_AV_E_MUTE";
    case 0x80040236: return "TZ_S_AV_ERR_AV_INIT_RECORD_FAILED";
    case 0x80040237: return "TZ_S_AV_AV_RECORD_FILE_NAME_EORRE";
    case 0x80040238: return "TZ_S_AV_AV_FILTER_CONNECT_FAILED";
    default: return "TZ_S_AV_INSIDE_ERROR";
  }
}

TZ_UI_ErrorInfoDlg::TZ_UI_ErrorInfoDlg(const void* detail, QWidget* parent, int errorCode)
    : TZ_UI_ModalDialog("TZ_UI_ErrorInfoDlg", 190, parent), m_nErrorCode(errorCode) {
  if (detail) std::memcpy(m_detail, detail, sizeof m_detail);
  // The code's message and an OK button, as a message box shows them.
  setWindowTitle(QStringLiteral("Message"));
  m_strKey = ErrorInfoTextKey(errorCode, theApp.m_config.m_DLink);
  auto* text = new QLabel(QString::fromStdWString(LangText(m_strKey)), this);
  text->setObjectName(QStringLiteral("ctl_1188"));
  text->setWordWrap(true);
  text->setMinimumWidth(320);
  auto* icon = new QLabel(this);
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
  icon->setAlignment(Qt::AlignTop);
  auto* ok = new QPushButton(QString::fromStdWString(LangText("TZ_S_SET_OK")), this);
  ok->setObjectName(QStringLiteral("ctl_1"));
  ok->setDefault(true);
  QObject::connect(ok, &QPushButton::clicked, this, [this] { done(IDOK); });
  auto* row = new QHBoxLayout;
  row->addWidget(icon);
  row->addWidget(text, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(row);
  layout->addLayout(buttons);
}

TZ_UI_NotifyWait::TZ_UI_NotifyWait() : TZ_UI_ModalDialog("TZ_UI_NotifyWait", 131, nullptr) {}

TZ_UI_CAboutDialog::TZ_UI_CAboutDialog(QWidget* parent)
    : TZ_UI_ModalDialog("TZ_UI_CAboutDialog", 170, parent) {}

std::wstring AppendBackslash(const std::wstring& folder) {
  if (folder.empty() || folder.back() != L'\\') return folder + L"\\";
  return folder;
}

TZ_UI_PropertyPage::TZ_UI_PropertyPage(const char* className,
                                       std::optional<TZ_UI_Receiver> receiver, QWidget* parent)
    : QWidget(parent), receiver_(receiver) {
  setObjectName(QString::fromLatin1(className));
}

using R = TZ_UI_Receiver;
TZ_UI_Channel_Page::TZ_UI_Channel_Page(QWidget* p)
    : TZ_UI_PropertyPage("TZ_UI_Channel_Page", R::ChannelPage, p) {}
CIRTypeSelPage::CIRTypeSelPage(QWidget* p) : TZ_UI_PropertyPage("CIRTypeSelPage", R::IRTypePage, p) {}
CIRLearPage::CIRLearPage(QWidget* p) : TZ_UI_PropertyPage("CIRLearPage", std::nullopt, p) {}
TZ_UI_Connect_Page::TZ_UI_Connect_Page(QWidget* p)
    : TZ_UI_PropertyPage("TZ_UI_Connect_Page", R::ConnectionPage, p) {}
TZ_UI_Video_Page::TZ_UI_Video_Page(QWidget* p)
    : TZ_UI_PropertyPage("TZ_UI_Video_Page", R::VideoPage, p) {}

TZ_UI_Modify_Paw::TZ_UI_Modify_Paw(QWidget* p) : TZ_UI_ModalDialog("TZ_UI_Modify_Paw", 0, p) {}
TZ_UI_UpdateDialog::TZ_UI_UpdateDialog(QWidget* p) : TZ_UI_ModalDialog("TZ_UI_UpdateDialog", 0, p) {}

LRESULT OnPermissionDenied(QWidget* parent) {
  ShowMessage(parent, LangText("TZ_S_PERMISSION_DENIED"), L"Message", MB_ICONINFORMATION,
              "TZ_S_PERMISSION_DENIED");
  return 0;
}

QRegion BitmapToRegion(const QImage& bitmap) {
  QRegion region;
  if (bitmap.isNull()) return region;
  const QImage img = bitmap.convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < img.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
    int x = 0;
    while (x < img.width()) {
      auto isKey = [&](int i) {
        QRgb p = line[i];
        return qBlue(p) <= 17 && qGreen(p) >= 238 && qRed(p) <= 17;
      };
      while (x < img.width() && isKey(x)) ++x;
      int start = x;
      while (x < img.width() && !isKey(x)) ++x;
      if (x > start) region += QRect(start, y, x - start, 1);
    }
  }
  return region;
}
