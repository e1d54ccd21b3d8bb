#include "core/main_window.h"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include "core/app.h"
#include "core/ui_state.h"
#include "platform/ui/prompter.h"

TZ_UI_RavavPlayDlg::TZ_UI_RavavPlayDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TZ_UI_RavavPlayDlg"));
  setWindowTitle(QStringLiteral("Duvuriz 2012"));
  resize(800, 520);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Duvuriz 2012"), this));
  hwnd_ = RegisterWindow(this, [this](UINT m, WPARAM w, LPARAM l) { return WindowProc(m, w, l); });
}

TZ_UI_RavavPlayDlg::~TZ_UI_RavavPlayDlg() { UnregisterWindow(hwnd_); }

int TZ_UI_RavavPlayDlg::DoModal() { return CurrentPrompter().RunModal(this); }

void TZ_UI_RavavPlayDlg::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (theApp.m_bQuitRequested) QTimer::singleShot(0, this, [this] { reject(); });
}

LRESULT TZ_UI_RavavPlayDlg::WindowProc(UINT msg, WPARAM wParam, LPARAM) {
  switch (msg) {
    case WM_CLOSE:
      reject();
      return 0;
    case TZ_UI_MSG_SET_UI_STATE:
      theApp.m_nUIState = static_cast<int>(wParam);
      return 0;
    default:
      return 0;
  }
}
