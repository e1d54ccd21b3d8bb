/*
 * Adds the nine member pages to the sheet, then sets the icon, the first button state and the
 * texts. The pages are members, so the addresses given to AddPage() last as long as the frame's
 * own members. SetFrameTexts() can be called again to renew the texts after a language change.
 */
#include "wizard_frame.h"

#include <QIcon>
#include <QPixmap>
#include <QPushButton>

#include "controls/skin_loader.h"
#include "setup/texts.h"

CWizardFrame::CWizardFrame() : CPropertySheet(QStringLiteral("Dozari"), nullptr, 0) {
  // This order sets the page index and differs from the order of the members: m_ChSelectPage is
  // declared fifth but added last, as index 8.
  for (CPropertyPage* page :
       std::initializer_list<CPropertyPage*>{&m_SwitchInitPage, &m_LoginPage, &m_NetworkPage, &m_HelpSetPage,
                                             &m_DynamicDNSPage, &m_PCTestPage, &m_PPPoEPage, &m_StaticIPpage,
                                             &m_ChSelectPage}) {
    page->m_psp.dwFlags &= ~PSP_HASHELP;
    AddPage(page);
  }
}

CWizardFrame::~CWizardFrame() = default;

BOOL CWizardFrame::OnInitDialog() {
  const BOOL result = CPropertySheet::OnInitDialog();
  const QImage icon = LoadProgramBitmap(IDR_DOZARI_ICON);
  if (!icon.isNull()) setWindowIcon(QIcon(QPixmap::fromImage(icon)));
  PostMessage(GetSafeHwnd(), PSM_SETWIZBUTTONS, 0, PSWIZB_NEXT);
  SetFrameTexts();
  return result;
}

void CWizardFrame::SetFrameTexts() {
  setWindowTitle(QString::fromStdWString(GetText(L"IDS_DOZARI_CAPTION")));
  const struct {
    int id;
    const wchar_t* key;
  } buttons[] = {
      {IDCANCEL, L"IDS_CANCEL"},        {ID_WIZBACK, L"IDS_WIZBACK"}, {ID_WIZNEXT, L"IDS_WIZNEXT"},
      {ID_WIZFINISH, L"IDS_WIZFINISH"}, {IDHELP, L"IDS_HELP"},
  };
  for (const auto& b : buttons)
    if (QPushButton* button = GetButton(b.id)) button->setText(QString::fromStdWString(GetText(b.key)));
}
