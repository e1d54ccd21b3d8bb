/*
 * Gives the wizard's pages their common ground: the white background, posts and jumps to the
 * sheet, message boxes by text key, and the wait cursor. A page reaches the sheet through Frame()
 * and the set-up client through Client(); either may be null, so a caller tests before use. A
 * Finish that sends a setting ends in SentOrRetry, whose result tells the sheet whether to close.
 */
#include "dozari_page.h"

#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPalette>
#include <QWidget>

#include "dozari_app.h"
#include "platform/base/text.h"
#include "setup/box_setup_client.h"
#include "setup/texts.h"
#include "wizard_frame.h"

CDozariPage::CDozariPage(UINT nIDTemplate) : CPropertyPage(nIDTemplate, kWizardPageSize) {
  m_psp.dwFlags &= ~PSP_HASHELP;
  // White pages above the sheet's button strip, as the pictures are drawn.
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::white);
  setPalette(p);
  // A child widget does not paint its own Window colour unless this is on; without it the white
  // set above would not show.
  setAutoFillBackground(true);
}

CWizardFrame* CDozariPage::Frame() const { return dynamic_cast<CWizardFrame*>(GetParentSheet()); }

// Posted, not sent: the sheet acts on it after the running handler returns, and of two posts from
// one handler the later mask wins.
void CDozariPage::PostWizButtons(DWORD mask) {
  if (CWizardFrame* f = Frame()) PostMessage(f->GetSafeHwnd(), PSM_SETWIZBUTTONS, 0, mask);
}

void CDozariPage::JumpTo(CPropertyPage* page) {
  if (CWizardFrame* f = Frame()) f->SetActivePage(page);
}

CBoxSetupClient* CDozariPage::Client() const { return theApp.m_pClient; }

int CDozariPage::Message(const char* key, const wchar_t* caption, UINT type) {
  // Widens the key one char at a time, which is right for ASCII keys such as
  // "IDS_SET_OK_EXIT_NOTE".
  const std::wstring text = GetText(std::wstring(key, key + std::char_traits<char>::length(key)));
  return ShowMessage(this, text, caption, type, key);
}

void TellAddressHelper(QWidget* parent, bool late, const std::optional<AddressHelperRefusal>& refused) {
  if (late)
    ShowMessage(parent, GetText(L"IDS_ADDRESS_HELPER_LATE"), kCaptionDozari, MB_ICONWARNING, "IDS_ADDRESS_HELPER_LATE");
  if (!refused) return;
  std::wstring left;
  for (const std::string& a : refused->left) left += (left.empty() ? L"" : L", ") + Utf8ToWide(a);
  ShowMessage(parent, WithValues(GetText(L"IDS_ADDRESS_HELPER_REFUSED"), {Utf8ToWide(refused->why), left}),
              kCaptionDozari, MB_ICONWARNING, "IDS_ADDRESS_HELPER_REFUSED");
}

void CDozariPage::TellAddressHelper() {
  CBoxSetupClient* client = Client();
  if (!client) return;
  const bool late = client->NetInfo().HelperRanOutOfTime();
  ::TellAddressHelper(this, late, client->NetInfo().HelperRefusedRemoval());
}

BOOL CDozariPage::SentOrRetry(bool sent) {
  if (!sent) {
    Message("IDS_SET_FAIL_RETRY", kCaptionDozari, MB_ICONINFORMATION);
    return FALSE;
  }
  // OK alone, so a statement: the question of the same news belongs to the
  // pages that offer Yes and No.
  Message("IDS_SET_OK_EXIT_NOTE");
  return TRUE;
}

void CDozariPage::SetInfoColours(QWidget* box, const QColor& text) {
  QPalette p = box->palette();
  p.setColor(QPalette::Base, kInfoBack);
  // Text edits paint their background with Base, plain widgets with Window, so both get the
  // colour.
  p.setColor(QPalette::Window, kInfoBack);
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::WindowText, text);
  box->setPalette(p);
  box->setAutoFillBackground(true);
}

QWidget* CDozariPage::Framed(QWidget* bar) {
  // Takes the bar's parent before the bar itself moves into the frame; the caller lays out the
  // returned frame in the bar's place.
  auto* frame = new QFrame(bar->parentWidget());
  frame->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  auto* layout = new QHBoxLayout(frame);
  layout->setContentsMargins(1, 1, 1, 1);
  bar->setParent(frame);
  layout->addWidget(bar);
  return frame;
}

CWaitCursor::CWaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }

void CWaitCursor::Restore() {
  // Qt stacks override cursors, so the destructor must not pop a second one after an early
  // Restore.
  if (!m_on) return;
  m_on = false;
  QGuiApplication::restoreOverrideCursor();
}
