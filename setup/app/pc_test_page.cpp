/*
 * Runs a connection test on a CPCTest worker and turns its outcome into a message, a lead to
 * another wizard page or the end of the wizard. Showing the page or pressing 1046 goes through
 * StartTest, which blocks the wizard buttons and hands the worker this page's window handle. Page
 * and worker share m_test->m_state: a timer polls its progress, while WM_PCTEST_* messages
 * arriving in WindowProc make the page redraw from it or act on the result. Branches that stay on
 * the page end in Back(), which gives the user the Back button again.
 */
#include "pc_test_page.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "dozari_app.h"
#include "pppoe_page.h"
#include "platform/ui/commands.h"
#include "setup/net_info.h"
#include "setup/text_progress_ctrl.h"
#include "setup/texts.h"
#include "upnp_note_dlg.h"

namespace {

// Each a shade darker than RGB(60,160,84) and RGB(255,0,0), which read at
// 3.2:1 on the white page and 3.1:1 on the cyan.
const QColor kStepGreen(34, 118, 56);
const QColor kResultRed(180, 0, 0);
const QColor kResultBack(174, 238, 238);

// Widens char by char, which is right only for plain ASCII keys such as the IDS_ names used here.
std::wstring Key(const char* key) { return std::wstring(key, key + std::char_traits<char>::length(key)); }
QString T(const char* key) { return QString::fromStdWString(GetText(Key(key))); }

// Sets paired palette roles because a label draws with WindowText on Window, while a text edit
// draws with Text on Base. A null back leaves the background unfilled, so the parent shows
// through.
void Colour(QWidget* w, const QColor& text, const QColor* back) {
  QPalette p = w->palette();
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Text, text);
  if (back) {
    p.setColor(QPalette::Base, *back);
    p.setColor(QPalette::Window, *back);
  }
  w->setPalette(p);
  w->setAutoFillBackground(back != nullptr);
}

}  // namespace

// The loopbackAdapter setting decides whether the worker sees the loopback network information or
// the system's own. The rest of the setup is left to the other constructor.
CPCTestPage::CPCTestPage()
    : CPCTestPage(std::make_unique<CPCTest>(theApp.m_settings,
                                            theApp.m_settings.loopbackAdapter ? MakeLoopbackNetInfo()
                                                                              : MakeSystemNetInfo(),
                                            MakeSeededRandom())) {}

CPCTestPage::CPCTestPage(std::unique_ptr<CPCTest> test) : CPropertyPage(132, QSize(560, 420)), m_test(std::move(test)) {
  m_psp.dwFlags &= ~PSP_HASHELP;
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::white);
  setPalette(p);
  setAutoFillBackground(true);
}

CPCTestPage::~CPCTestPage() {
  // Nothing of the worker outlives the page; its mapping goes first.
  m_test->Cancel();
}

BOOL CPCTestPage::OnInitDialog() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 14, 16, 10);
  m_group = new QGroupBox(this);
  SetControlId(m_group, 1068);
  auto* inner = new QVBoxLayout(m_group);
  inner->setSpacing(10);

  auto* top = new QHBoxLayout;
  m_step = new QLabel(m_group);
  SetControlId(m_step, 1091);
  Colour(m_step, kStepGreen, nullptr);
  m_start = new QPushButton(m_group);
  SetControlId(m_start, 1046);
  top->addWidget(m_step, 1);
  top->addWidget(m_start);
  inner->addLayout(top);

  m_progress = new CTextProgressCtrl(m_group, 1087);
  m_progress->setFixedHeight(22);
  inner->addWidget(m_progress);

  m_heading = new QLabel(m_group);
  SetControlId(m_heading, 1092);
  Colour(m_heading, kStepGreen, nullptr);
  inner->addWidget(m_heading);

  m_result = new QPlainTextEdit(m_group);
  SetControlId(m_result, 1089);
  m_result->setReadOnly(true);
  Colour(m_result, kResultRed, &kResultBack);
  inner->addWidget(m_result, 1);
  layout->addWidget(m_group);

  RouteCommands(this, [this](int id) {
    if (id == 1046) StartTest();
  });
  // The controls must exist by now: ClearResults and SetTexts both reach ShowState, which writes
  // to the step label, the result box and the button without a null check.
  CPropertyPage::OnInitDialog();
  ClearResults();
  m_progress->SetRange(0, 100);
  SetTimer(GetSafeHwnd(), kTimerId, kTimerMs);
  SetTexts();
  return TRUE;
}

void CPCTestPage::SetTexts() {
  m_group->setTitle(T("IDS_STATIC_TEST_AUTO"));
  m_start->setText(T("IDS_BTN_PCTEST"));
  m_heading->setText(T("IDS_STC_TEST_GD"));
  ShowState();
}

// Writes straight into the state the worker uses, so call it only while no test runs; OnSetActive
// checks Running() for that reason.
void CPCTestPage::ClearResults() {
  m_test->m_state.Clear();
  m_test->m_state.progress = 0;
  m_test->m_state.step = 0;
  m_test->m_state.resultKey = "IDS_STC_IN_INFO_NO_TEST";
  m_progress->SetProgress(0);
  ShowState();
}

BOOL CPCTestPage::OnSetActive() {
  SetTexts();
  if (!m_test->Running()) ClearResults();
  // Posted before StartTest posts its empty mask, so for a new test the empty mask is handled last
  // and Back stays off. If a test is already running, StartTest returns early and Back stays on.
  Back();
  StartTest();
  return CPropertyPage::OnSetActive();
}

void CPCTestPage::StartTest() {
  // Keeps a second click, or the page being shown again mid-test, from starting the worker twice.
  if (m_test->Running()) return;
  PostWizButtons(0);
  m_test->m_state.buttonEnabled = false;
  ShowState();
  m_test->Start(GetSafeHwnd());
}

void CPCTestPage::ShowState() {
  const PcTestState& s = m_test->m_state;
  // Reads the step once, so the range check and the index below use the same value even if the
  // worker moves on in between. Step 3 shows kSteps[2]; step 0, set by ClearResults, shows an
  // empty label.
  const int step = s.step;
  static const char* const kSteps[5] = {"IDS_STC_PROINFO_GD_1", "IDS_STC_PROINFO_GD_2", "IDS_STC_PROINFO_GD_3",
                                        "IDS_STC_PROINFO_GD_4", "IDS_STC_PROINFO_GD_5"};
  m_step->setText(step >= 1 && step <= 5 ? T(kSteps[step - 1]) : QString());
  m_result->setPlainText(T(s.resultKey.load()));
  m_start->setEnabled(s.buttonEnabled);
}

LRESULT CPCTestPage::OnWizardBack() {
  if (CPropertySheet* sheet = GetParentSheet()) sheet->SetActivePage(kStartPage);
  // -1 tells the sheet not to step back by itself, since SetActivePage has already chosen the
  // page.
  return -1;
}

BOOL CPCTestPage::OnQueryCancel() {
  // Leaving mid-test: stop the worker; its mapping comes off the router.
  m_test->Cancel();
  return TRUE;
}

// Posts rather than sends, so the change takes effect once the current handler has returned to the
// message loop. Without a sheet or its window it does nothing.
void CPCTestPage::PostWizButtons(DWORD mask) {
  if (CPropertySheet* sheet = GetParentSheet())
    if (sheet->GetSafeHwnd()) PostMessage(sheet->GetSafeHwnd(), PSM_SETWIZBUTTONS, 0, mask);
}

int CPCTestPage::Message(const char* key, UINT type) {
  return ShowMessage(this, GetText(Key(key)), L"Dozari", type, key);
}

// Shows the note and moves to the given page on OK. On any other answer the user stays here with
// Back enabled.
void CPCTestPage::Lead(int note, int page) {
  CPPPoEDlg dlg(note, this);
  if (CurrentPrompter().RunModal(&dlg) == IDOK) {
    if (CPropertySheet* sheet = GetParentSheet()) sheet->SetActivePage(page);
    return;
  }
  Back();
}

LRESULT CPCTestPage::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_TIMER:
      if (wParam == kTimerId) {
        // Progress is picked up here every kTimerMs (200 ms), so it needs no message of its own;
        // step and result text are redrawn on WM_PCTEST_STATE.
        m_progress->SetProgress(m_test->m_state.progress);
        return 0;
      }
      break;
    case WM_PCTEST_STATE:
      ShowState();
      return 0;
    case WM_PCTEST_INTERNET_FAILED:
    case WM_PCTEST_RELAY_FAILED:
      // Waits for the worker to end before the message box opens, so the state drawn next is its
      // final one.
      m_test->Join();
      ShowState();
      Message(msg == WM_PCTEST_INTERNET_FAILED ? "IDS_STC_IN_INFO_FAILED" : "IDS_STC_SER_INFO_FAILED");
      // Set in the state as well as on the button, because the next ShowState would otherwise
      // disable the button again from the old flag.
      m_test->m_state.buttonEnabled = true;
      m_start->setEnabled(true);
      Back();
      return 0;
    case WM_PCTEST_MODEM:
      Lead(0, kPPPoEPage);
      return 0;
    case WM_PCTEST_LAN_STATIC:
      Lead(1, kStaticIpPage);
      return 0;
    case WM_PCTEST_LAN_UPNP_OK:
      // OK closes the whole wizard with IDOK; Cancel keeps the page open with Back enabled.
      if (Message("IDS_NT_CHECK_LANUPNPOK", MB_OKCANCEL | MB_ICONINFORMATION) == IDOK) {
        if (CPropertySheet* sheet = GetParentSheet()) sheet->EndDialog(IDOK);
        return 0;
      }
      Back();
      return 0;
    case WM_PCTEST_LAN_UPNP_FAIL:
      // The worker's UPnP outcome picks the explanation: no router or a refusal opens the note
      // dialog, the others get a plain message.
      switch (m_test->m_state.upnp.load()) {
        case PCTEST_UPNP_NO_ROUTER:
        case PCTEST_UPNP_REFUSED: {
          CUPnPNoteDlg note;
          CurrentPrompter().RunModal(&note);
          break;
        }
        case PCTEST_UPNP_NOTHING_IN: Message("IDS_UPNP_CHECK_ERR5"); break;
        case PCTEST_UPNP_NO_TEST: Message("IDS_UPNP_CHECK_ERR1"); break;
        default: Message("IDS_STC_NP_INFO_NOT_TEST"); break;
      }
      Back();
      return 0;
    case WM_PCTEST_PROXY:
      Message("IDS_STC_NT_INFO_PROXY");
      Back();
      return 0;
    case WM_PCTEST_OTHER:
      Message("IDS_STC_NT_INFO_NO_ONLINE");
      Back();
      return 0;
    case WM_PCTEST_ENDED:
      ShowState();
      Back();
      return 0;
    default:
      break;
  }
  return CPropertyPage::WindowProc(msg, wParam, lParam);
}
