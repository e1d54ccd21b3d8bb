/*
 * Shows the box's remote assistance record and sends an edited one back on Finish. OnSetActive
 * decodes the record the client holds into the controls; clicks on the radios and the check box
 * arrive through OnCommand and decide which edits are enabled. OnWizardFinish copies the controls
 * to the members, checks them in the order shown and sends the result. The text kNoAccount stands
 * for a missing account or password in the record and is shown as an empty edit, so it has to be
 * translated in both directions.
 */
#include "help_set_page.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <cstring>

#include "net/boxid.h"
#include "net/wire.h"
#include "platform/base/text.h"
#include "platform/ui/commands.h"
#include "setup/ansi_validator.h"
#include "setup/box_setup_client.h"
#include "setup/texts.h"

namespace {

constexpr int kLabelIds[4] = {1152, 1153, 1154, 1159};
constexpr const wchar_t* kLabelKeys[4] = {L"IDC_STATIC_ROUTER_ID", L"IDC_STATIC_ROUTER_ACCOUNT",
                                          L"IDC_STATIC_ROUTER_SECRET", L"IDC_STATIC_PHONE_NUMBER"};
constexpr std::size_t kMaxRouterText = 16;  // characters of the account and the password
constexpr std::size_t kRouterTextField = 32;  // their record fields, which carry no terminator
// The minimum counts ANSI bytes and the maximum characters; for digits the two are the same.
constexpr std::size_t kMinPhoneBytes = 7;
constexpr std::size_t kMaxPhone = 16;

QString T(const wchar_t* key) { return QString::fromStdWString(GetText(key)); }

// A record text as the box sent it (ANSI, perhaps without terminator).
std::string RecordText(const HelpInfoRecord& r, std::size_t off, std::size_t width) {
  // The width bounds the read, because a text that fills its field has no terminator to stop at.
  return ReadField(reinterpret_cast<const char*>(r.data() + off), width);
}

}  // namespace

CHelpSetPage::CHelpSetPage() : CDozariPage(153) {}

BOOL CHelpSetPage::OnInitDialog() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 14, 16, 10);
  m_group = new QGroupBox(this);
  SetControlId(m_group, 1158);
  auto* grid = new QGridLayout(m_group);
  grid->setVerticalSpacing(9);
  m_on = new QRadioButton(m_group);
  SetControlId(m_on, 1156);
  m_off = new QRadioButton(m_group);
  SetControlId(m_off, 1157);
  auto* service = new QHBoxLayout;
  service->addWidget(m_on);
  service->addWidget(m_off);
  service->addStretch(1);
  grid->addLayout(service, 0, 0, 1, 2);

  for (int i = 0; i < 4; ++i) {
    m_labels[i] = new QLabel(m_group);
    SetControlId(m_labels[i], kLabelIds[i]);
  }
  auto edit = [this](int id) {
    auto* e = new QLineEdit(m_group);
    SetControlId(e, id);
    return e;
  };
  m_id = edit(1129);
  m_account = edit(1130);
  m_password = edit(1131);
  // The router's password is never shown, copied or dragged out.
  m_password->setEchoMode(QLineEdit::Password);
  // Sixteen characters may need more bytes than the record holds: what
  // would not fit is refused as it is typed, never cut on the way out.
  for (QLineEdit* e : {m_account, m_password}) e->setValidator(new CAnsiFieldValidator(kRouterTextField, e));
  m_phone = edit(1137);
  // An empty text also passes this pattern, and so does one of any length; OnWizardFinish checks
  // both.
  m_phone->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_phone));
  QLineEdit* edits[4] = {m_id, m_account, m_password, m_phone};
  for (int i = 0; i < 4; ++i) {
    grid->addWidget(m_labels[i], i + 1, 0);
    grid->addWidget(edits[i], i + 1, 1);
  }
  m_noAccount = new QCheckBox(m_group);
  SetControlId(m_noAccount, 1035);
  grid->addWidget(m_noAccount, 5, 0, 1, 2);
  layout->addWidget(m_group);

  m_hint = new QPlainTextEdit(this);
  SetControlId(m_hint, 1095);
  m_hint->setReadOnly(true);
  m_hint->setFrameShape(QFrame::NoFrame);
  SetInfoColours(m_hint, kInfoBlue);
  m_hint->setFixedHeight(80);
  layout->addWidget(m_hint);
  layout->addStretch(1);

  // Clicks come back as control IDs, so the IDs given above must match the cases in OnCommand.
  RouteCommands(this, [this](int id) { OnCommand(id); });
  CPropertyPage::OnInitDialog();
  return TRUE;
}

void CHelpSetPage::DoDataExchange(CDataExchange* pDX) {
  DDX_Text(pDX, m_id, m_strId);
  DDX_Text(pDX, m_account, m_strAccount);
  DDX_Text(pDX, m_password, m_strPassword);
  DDX_Text(pDX, m_phone, m_strPhone);
  // The order of the radios gives the value: m_on is 0 and m_off is 1, the reverse of the service
  // flag in the record.
  DDX_Radio(pDX, {m_on, m_off}, m_nService);
}

void CHelpSetPage::SetTexts() {
  m_group->setTitle(T(L"IDC_STATIC_SMALL_TITLE"));
  m_on->setText(T(L"IDS_STC_HELP_SET_OPEN"));
  m_off->setText(T(L"IDS_STC_HELP_SET_CLOSE"));
  for (int i = 0; i < 4; ++i) m_labels[i]->setText(T(kLabelKeys[i]));
  m_noAccount->setText(T(L"IDC_NO_ACCOUNT_SECRET"));
  m_hint->setPlainText(T(L"IDS_STC_HELP_SET_TIP"));
}

void CHelpSetPage::OnCommand(int id) {
  switch (id) {
    case 1156: OnServiceOn(); break;
    case 1157: OnServiceOff(); break;
    case 1035: OnNoAccount(); break;
    default: break;
  }
}

void CHelpSetPage::OnServiceOn() {
  UpdateData(TRUE);
  // Enables all four first and then takes the account pair back if the check box says there is
  // none; the other order would undo the check box.
  for (QLineEdit* e : {m_id, m_account, m_password, m_phone}) e->setEnabled(true);
  if (m_noAccount->isChecked()) {
    m_account->setEnabled(false);
    m_password->setEnabled(false);
  }
  SetTexts();
}

void CHelpSetPage::OnServiceOff() {
  UpdateData(TRUE);
  // The texts stay in the disabled edits, so switching the service on again brings them back, and
  // Finish still sends the ID and the telephone number.
  for (QLineEdit* e : {m_id, m_account, m_password, m_phone}) e->setEnabled(false);
  SetTexts();
}

void CHelpSetPage::OnNoAccount() {
  UpdateData(TRUE);
  // The account pair is open only while the service is on and the box is not ticked. UpdateData
  // above must come first, as it refreshes m_nService.
  const bool editable = !m_noAccount->isChecked() && m_nService == 0;
  m_account->setEnabled(editable);
  m_password->setEnabled(editable);
}

BOOL CHelpSetPage::OnSetActive() {
  PostWizButtons(PSWIZB_FINISH);
  SetTexts();
  // Starts zeroed, so without a client the page shows the service off and empty edits.
  HelpInfoRecord record{};
  const CBoxSetupClient* box = Client();
  if (box) record = box->m_HelpRecord;
  // The texts lie one behind the other: ID at 8 for 16 bytes, account at 24 for 32, password at 56
  // for 32, telephone number at 88 for 32, ending at 120. The service flag is the 32-bit number at
  // 0.
  const std::string id = RecordText(record, 8, 16), account = RecordText(record, 24, 32),
                    password = RecordText(record, 56, 32), phone = RecordText(record, 88, 32);
  m_noAccount->setChecked(account == kNoAccount && password == kNoAccount);
  OnNoAccount();
  // Runs after the check box is set, because OnServiceOn reads it to decide whether the account
  // pair opens.
  if (WireLoadU32(record.data()) != 0) {
    OnServiceOn();
    m_on->setChecked(true);
  } else {
    OnServiceOff();
    m_off->setChecked(true);
  }
  auto shown = [](const std::string& text) {
    return text == kNoAccount ? QString() : QString::fromStdWString(AnsiToWide(text));
  };
  // A record without an ID proposes the box the wizard is logged in to.
  QString shownId = shown(id);
  // Only an ID of exactly the short length is proposed; BoxIdCheckSymbols turns it into the form
  // that the check in OnWizardFinish accepts.
  if (shownId.isEmpty() && box && box->m_strLinkedId.size() == static_cast<std::size_t>(BOX_ID_SHORT_SYMBOLS))
    shownId = QString::fromStdString(BoxIdCheckSymbols(std::string_view(box->m_strLinkedId)));
  m_id->setText(shownId);
  m_account->setText(shown(account));
  m_password->setText(shown(password));
  m_phone->setText(QString::fromStdWString(AnsiToWide(phone)));
  return CPropertyPage::OnSetActive();
}

BOOL CHelpSetPage::Refuse(const char* key, QLineEdit* empty) {
  Message(key, L"Dozari", MB_ICONWARNING);
  // Empties the edit only for a malformed value. A blank one passes null, as there is nothing to
  // clear.
  if (empty) empty->clear();
  return FALSE;
}

BOOL CHelpSetPage::OnWizardFinish() {
  UpdateData(TRUE);
  CWaitCursor wait;
  // Ends the wait cursor before the message and returns FALSE, so each failed check leaves the
  // page open.
  auto refuse = [&](const char* key, QLineEdit* empty = nullptr) {
    wait.Restore();
    return Refuse(key, empty);
  };
  std::wstring account = m_strAccount, password = m_strPassword;
  // These are the values for a service that is off: flag 0, and no account known. The branch below
  // overwrites them when it is on.
  std::uint32_t service = 0, noAccountFlag = 1;
  if (m_nService == 0) {
    service = 1;
    if (m_strId.empty()) return refuse("IDC_ID_BLANK");
    // The ID must be long enough and must come back unchanged from BoxIdCheckSymbols, so one with
    // a mistyped check symbol is refused and cleared.
    if (m_strId.size() < BOX_ID_SYMBOLS || m_strId != BoxIdCheckSymbols(std::wstring_view(m_strId)))
      return refuse("IDC_ID_LESS_TEN", m_id);
    const bool noAccount = m_noAccount->isChecked();
    if (!noAccount) {
      if (account.empty()) return refuse("IDC_ACCOUNT_BLANK");
      if (account.size() > kMaxRouterText) return refuse("IDC_ACCOUNT_INVALID", m_account);
      if (password.empty()) password = Utf8ToWide(kNoAccount);
      if (password.size() > kMaxRouterText) return refuse("IDC_SECRET_INVALID", m_password);
    }
    if (m_strPhone.empty()) return refuse("IDC_PHONE_BLANK");
    // For digits this means 7 to 16: six or seventeen are refused, seven and sixteen pass.
    if (WideToAnsi(m_strPhone).size() < kMinPhoneBytes || m_strPhone.size() > kMaxPhone)
      return refuse("IDC_INVALID_TELEPHONE_NUMBER", m_phone);
    if (noAccount) {
      account = password = Utf8ToWide(kNoAccount);
    }
    noAccountFlag = noAccount ? 1 : 0;
  } else {
    // With the service off nothing is checked, and whatever account was typed is replaced rather
    // than sent.
    account = password = Utf8ToWide(kNoAccount);
  }
  CBoxSetupClient* client = Client();
  // Without a client nothing goes out, and SentOrRetry then asks the user to try again and keeps
  // the page.
  const bool sent = client && client->SendHelpInfo(service, noAccountFlag, WideToAnsi(m_strId), WideToAnsi(account),
                                                   WideToAnsi(password), WideToAnsi(m_strPhone));
  wait.Restore();
  // The box sends no answer: all the wizard knows is that the record went out.
  return SentOrRetry(sent);
}
