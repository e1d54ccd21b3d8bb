/*
 * Runs a dialog made of pages, either with tabs and OK, Cancel and Apply, or as a wizard with
 * Back, Next and Finish. The sheet holds plain pointers to its pages and creates a page's window
 * only when that page is first activated. Button clicks, command messages and closing all meet in
 * OnCommand, while tab clicks and wizard steps go through SetActivePage, which lets the old page
 * refuse before the new one shows. Pages move data between variables and controls with the
 * exchange functions, and by default a failed exchange keeps the page active.
 */
#include "controls/property_sheet.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>

#include <algorithm>

#include "platform/ui/commands.h"
#include "platform/ui/prompter.h"

namespace {

constexpr int kMargin = 7;
constexpr int kButtonW = 75, kButtonH = 23, kButtonGap = 6;
constexpr int kTabH = 24;

}  // namespace

// ---- data exchange ----------------------------------------------------------------------

void DDX_Check(CDataExchange* pDX, QAbstractButton* control, int& value)
{
    if (!pDX || !control)
        return;
    if (pDX->m_bSaveAndValidate)
        value = control->isChecked() ? 1 : 0;
    else
        control->setChecked(value != 0);
}

void DDX_Text(CDataExchange* pDX, QLineEdit* control, std::wstring& value)
{
    if (!pDX || !control)
        return;
    if (pDX->m_bSaveAndValidate)
        value = control->text().toStdWString();
    else
        control->setText(QString::fromStdWString(value));
}

void DDX_Text(CDataExchange* pDX, QLineEdit* control, int& value)
{
    if (!pDX || !control)
        return;
    if (!pDX->m_bSaveAndValidate) {
        control->setText(QString::number(value));
        return;
    }
    // Empty text, text that is no number and numbers outside the int range all fail the exchange
    // and leave value as it was.
    bool ok = false;
    const int v = control->text().trimmed().toInt(&ok);
    if (ok)
        value = v;
    else
        pDX->Fail();
}

void DDX_Radio(CDataExchange* pDX, const std::vector<QAbstractButton*>& group, int& value)
{
    if (!pDX)
        return;
    if (pDX->m_bSaveAndValidate) {
        // -1 reports that nothing is checked. Null entries still count as positions, so with {a,
        // null, c} and c checked the result is 2.
        value = -1;
        for (size_t i = 0; i < group.size(); ++i)
            if (group[i] && group[i]->isChecked()) {
                value = int(i);
                break;
            }
        return;
    }
    for (size_t i = 0; i < group.size(); ++i) {
        QAbstractButton* b = group[i];
        if (!b)
            continue;
        // An exclusive button cannot be cleared while it is the checked one.
        QButtonGroup* g = b->group();
        const bool groupExclusive = g && g->exclusive();
        if (groupExclusive)
            g->setExclusive(false);
        const bool exclusive = b->autoExclusive();
        b->setAutoExclusive(false);
        // A value that matches no position, such as -1, clears the whole group, which is possible
        // only while exclusivity is off.
        b->setChecked(int(i) == value);
        b->setAutoExclusive(exclusive);
        if (groupExclusive)
            g->setExclusive(true);
    }
}

// ---- pages ------------------------------------------------------------------------------

CPropertyPage::CPropertyPage(UINT nIDTemplate, QSize size) : m_nIDTemplate(nIDTemplate)
{
    resize(size);
    hide();
}

CPropertyPage::~CPropertyPage()
{
    // A page that was never activated has no handle to give back.
    if (m_hWnd)
        UnregisterWindow(m_hWnd);
}

void CPropertyPage::Create(CPropertySheet* sheet)
{
    // Runs once per page, however often the page is activated.
    if (m_hWnd)
        return;
    m_pSheet = sheet;
    m_hWnd = RegisterWindow(this, [this](UINT m, WPARAM w, LPARAM l) { return WindowProc(m, w, l); });
    // Comes last, so that an override already finds the handle and the sheet in place.
    OnInitDialog();
}

BOOL CPropertyPage::OnInitDialog()
{
    UpdateData(FALSE);
    return TRUE;
}

BOOL CPropertyPage::OnSetActive()
{
    // The first activation follows the window's own initialisation; later
    // ones put the page's data back into its controls.
    if (m_bFirstSetActive)
        m_bFirstSetActive = false;
    else
        UpdateData(FALSE);
    return TRUE;
}

BOOL CPropertyPage::OnKillActive()
{
    // Saves the controls into the page's variables. FALSE tells the sheet that validation failed
    // and the page has to stay.
    return UpdateData(TRUE);
}

BOOL CPropertyPage::OnApply()
{
    return TRUE;
}

BOOL CPropertyPage::UpdateData(BOOL bSaveAndValidate)
{
    CDataExchange dx(bSaveAndValidate != 0);
    DoDataExchange(&dx);
    return dx.m_bFail ? FALSE : TRUE;
}

void CPropertyPage::SetModified(BOOL changed)
{
    // Until Create has run there is no sheet to tell, so an early change is only remembered in the
    // flag.
    m_bModified = changed != 0;
    if (m_pSheet)
        m_pSheet->PageChanged(this, m_bModified);
}

LRESULT CPropertyPage::WindowProc(UINT, WPARAM, LPARAM)
{
    return 0;
}

// ---- the sheet --------------------------------------------------------------------------

CPropertySheet::CPropertySheet(const QString& caption, QWidget* parent, UINT iSelectPage) : QDialog(parent)
{
    setWindowTitle(caption);
    // Only noted here; OnInitDialog limits it to the pages that exist by then.
    m_psh.nStartPage = iSelectPage;
    m_tabs = new QTabBar(this);
    SetControlId(m_tabs, AFX_IDC_TAB_CONTROL);
    m_tabs->setDrawBase(true);
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) {
        if (index < 0 || index == m_nActive)
            return;
        // The tab bar has already moved when this runs. If the page refuses to leave, the old tab
        // is selected again, with signals blocked so that the correction does not come back here.
        if (!SetActivePage(index)) {
            const QSignalBlocker block(m_tabs);
            m_tabs->setCurrentIndex(m_nActive);
        }
    });
    m_hWnd = RegisterWindow(this, [this](UINT m, WPARAM w, LPARAM l) { return WindowProc(m, w, l); });
}

CPropertySheet::~CPropertySheet()
{
    // The pages are the derived sheet's members and are gone by now; nothing
    // here may reach them.
    m_pages.clear();
    UnregisterWindow(m_hWnd);
}

void CPropertySheet::AddPage(CPropertyPage* page)
{
    // A null page or one already in the sheet is ignored, so each page has one tab and one index.
    if (!page || GetPageIndex(page) >= 0)
        return;
    m_pages.push_back(page);
    page->setParent(this);
    page->hide();
    const QString title = (page->m_psp.dwFlags & PSP_USETITLE) ? QString::fromStdWString(page->m_psp.pszTitle)
                                                               : QString();
    // The first tab added selects itself and signals index 0, which could overwrite the chosen
    // start page through SetActivePage.
    const QSignalBlocker block(m_tabs);
    m_tabs->addTab(title);
    // Once the sheet exists, a larger page changes the common page area and the place of the
    // buttons.
    if (m_bCreated)
        LayOut();
}

CPropertyPage* CPropertySheet::GetPage(int index) const
{
    return index >= 0 && index < int(m_pages.size()) ? m_pages[size_t(index)] : nullptr;
}

int CPropertySheet::GetPageIndex(const CPropertyPage* page) const
{
    const auto it = std::find(m_pages.begin(), m_pages.end(), page);
    return it == m_pages.end() ? -1 : int(it - m_pages.begin());
}

int CPropertySheet::PageIndexByTemplate(UINT id) const
{
    for (int i = 0; i < int(m_pages.size()); ++i)
        if (m_pages[size_t(i)]->GetTemplateId() == id)
            return i;
    return -1;
}

QPushButton* CPropertySheet::AddButton(int id, const QString& text)
{
    auto* b = new QPushButton(text, this);
    SetControlId(b, id);
    // Push buttons in a dialog can become the default by taking focus; with this off, Enter goes
    // to the button that was set as default.
    b->setAutoDefault(false);
    connect(b, &QPushButton::clicked, this, [this, id] { OnCommand(id); });
    m_buttons.push_back(b);
    return b;
}

QPushButton* CPropertySheet::GetButton(int id) const
{
    for (QPushButton* b : m_buttons)
        if (ControlId(b) == id)
            return b;
    return nullptr;
}

void CPropertySheet::SetPageRect(const QRect& r)
{
    m_rcPages = r;
    if (CPropertyPage* p = GetActivePage())
        p->setGeometry(m_rcPages);
}

BOOL CPropertySheet::Create()
{
    if (!m_bCreated)
        OnInitDialog();
    return TRUE;
}

BOOL CPropertySheet::OnInitDialog()
{
    if (m_bCreated)
        return TRUE;
    // Set before the rest, because SetWizardButtons only stores its flags while this is false.
    m_bCreated = true;
    if (IsWizard()) {
        AddButton(ID_WIZBACK, tr("< Back"));
        AddButton(ID_WIZNEXT, tr("Next >"))->setDefault(true);
        AddButton(ID_WIZFINISH, tr("Finish"));
        AddButton(IDCANCEL, tr("Cancel"));
        AddButton(IDHELP, tr("Help"));
        m_tabs->hide();
    } else {
        AddButton(IDOK, tr("OK"))->setDefault(true);
        AddButton(IDCANCEL, tr("Cancel"));
        AddButton(ID_APPLY_NOW, tr("Apply"))->setEnabled(false);
        AddButton(IDHELP, tr("Help"));
    }
    // Decided before LayOut, since a hidden button takes no place in the row.
    GetButton(IDHELP)->setVisible((m_psh.dwFlags & PSH_HASHELP) != 0);
    LayOut();
    // Follows LayOut, because a change of the Finish button places the row again at the height
    // Back already has.
    if (IsWizard())
        SetWizardButtons(m_dwWizButtons);
    if (!m_pages.empty()) {
        // With three pages a start page of 9 becomes index 2. The list must not be empty, or the
        // upper limit would fall below the lower one.
        const int start = std::clamp(int(m_psh.nStartPage), 0, int(m_pages.size()) - 1);
        ActivateIndex(start);
    }
    return TRUE;
}

void CPropertySheet::LayOut()
{
    QSize page(0, 0);
    // The area takes the largest width and the largest height among the pages, so the sheet keeps
    // its size when pages change.
    for (const CPropertyPage* p : m_pages)
        page = page.expandedTo(p->size());
    const int top = IsWizard() ? 0 : kMargin + kTabH;
    const int left = IsWizard() ? 0 : kMargin;
    m_rcPages = QRect(left, top, page.width(), page.height());
    // Room for four buttons is the minimum: 4 * (75 + 6) + 2 * 7 = 338. A tabbed page 200 wide
    // needs only 214 and gets 338.
    int width = std::max(page.width() + 2 * left, 4 * (kButtonW + kButtonGap) + 2 * kMargin);
    if (!IsWizard())
        m_tabs->setGeometry(kMargin, kMargin, width - 2 * kMargin, kTabH);
    // QRect::bottom() is the last row inside, hence the + 1. A tabbed page 200 high covers rows 31
    // to 230, which puts the buttons at 238.
    const int buttonsTop = m_rcPages.bottom() + 1 + kMargin + (IsWizard() ? 1 : 0);
    PlaceButtons(buttonsTop, width);
    resize(width, buttonsTop + kButtonH + kMargin);
    if (CPropertyPage* p = GetActivePage())
        p->setGeometry(m_rcPages);
}

void CPropertySheet::PlaceButtons(int top, int width)
{
    // Buttons run right to left from the right edge; Back and Next touch; a
    // hidden button leaves no gap.
    int x = width - kMargin;
    for (auto it = m_buttons.rbegin(); it != m_buttons.rend(); ++it) {
        QPushButton* b = *it;
        // isVisibleTo tells whether the button would show once the sheet does, so the layout also
        // works before the sheet is on screen.
        if (!b->isVisibleTo(this))
            continue;
        // In a sheet 338 wide the last button starts at 331 - 75 = 256 and the one before it at
        // 256 - 6 - 75 = 175.
        x -= kButtonW;
        b->setGeometry(x, top, kButtonW, kButtonH);
        x -= ControlId(b) == ID_WIZNEXT ? 0 : kButtonGap;
    }
}

void CPropertySheet::Notify(UINT code)
{
    NMHDR nm;
    nm.hwndFrom = HandleFromObject(m_tabs);
    nm.idFrom = AFX_IDC_TAB_CONTROL;
    nm.code = code;
    OnNotify(nm);
}

void CPropertySheet::ActivateIndex(int index)
{
    CPropertyPage* page = GetPage(index);
    if (!page)
        return;
    page->Create(this);
    page->setGeometry(m_rcPages);
    // Set before the tab bar moves and before OnSetActive, so code called from there already sees
    // the new page as the active one.
    m_nActive = index;
    {
        const QSignalBlocker block(m_tabs);
        m_tabs->setCurrentIndex(index);
    }
    page->show();
    page->raise();
    page->OnSetActive();
    OnActivePageChanged();
}

BOOL CPropertySheet::SetActivePage(int index)
{
    if (!GetPage(index))
        return FALSE;
    // Before creation no page is active to ask, so the index only becomes the start page.
    if (!m_bCreated) {
        m_psh.nStartPage = UINT(index);
        return TRUE;
    }
    if (index == m_nActive)
        return TRUE;
    // Sent while the old page is still active. If that page then refuses to leave, TCN_SELCHANGE
    // does not follow.
    Notify(TCN_SELCHANGING);
    CPropertyPage* old = GetActivePage();
    if (old && !old->OnKillActive())
        return FALSE;
    if (old)
        old->hide();
    ActivateIndex(index);
    Notify(TCN_SELCHANGE);
    return TRUE;
}

void CPropertySheet::SetWizardButtons(DWORD flags)
{
    // Kept even when it cannot be applied yet; OnInitDialog passes it in again once the buttons
    // exist.
    m_dwWizButtons = flags;
    if (!m_bCreated || !IsWizard())
        return;
    QPushButton* back = GetButton(ID_WIZBACK);
    QPushButton* next = GetButton(ID_WIZNEXT);
    QPushButton* finish = GetButton(ID_WIZFINISH);
    back->setEnabled(flags & PSWIZB_BACK);
    next->setEnabled(flags & PSWIZB_NEXT);
    // Finish shows on any page that asks for it, enabled or not.
    const bool showFinish = flags & (PSWIZB_FINISH | PSWIZB_DISABLEDFINISH);
    // The row is placed again only when Finish appears or disappears, as that closes or opens a
    // gap.
    if (finish->isVisibleTo(this) != showFinish) {
        finish->setVisible(showFinish);
        PlaceButtons(back->y(), width());
    }
    finish->setEnabled((flags & PSWIZB_FINISH) && !(flags & PSWIZB_DISABLEDFINISH));
    // Enter follows Next while that is enabled and moves to Finish on a page where only Finish can
    // be pressed.
    next->setDefault(next->isEnabled());
    finish->setDefault(!next->isEnabled() && finish->isEnabled());
}

void CPropertySheet::PageChanged(CPropertyPage*, bool)
{
    if (IsWizard())
        return;
    if (QPushButton* apply = GetButton(ID_APPLY_NOW)) {
        bool any = false;
        // All pages are asked, not just the one that reported, so Apply stays on while another
        // page still has changes.
        for (const CPropertyPage* p : m_pages)
            any = any || p->IsModified();
        apply->setEnabled(any);
    }
}

void CPropertySheet::Apply()
{
    CPropertyPage* active = GetActivePage();
    // The active page saves its controls first, so that the OnApply calls work on current data.
    if (active && !active->OnKillActive())
        return;
    for (CPropertyPage* p : m_pages) {
        // A page never opened has no window and nothing edited in its controls.
        if (!p->IsCreated())
            continue;
        if (!p->OnApply())
            return;  // the page keeps its changes and Apply stays on
    }
    // Reached only when every created page has accepted. After a refusal the flags all remain, so
    // pages already applied are applied again next time.
    for (CPropertyPage* p : m_pages)
        p->m_bModified = false;
    PageChanged(nullptr, false);
}

void CPropertySheet::WizardStep(bool forward)
{
    CPropertyPage* active = GetActivePage();
    if (!active)
        return;
    const LRESULT r = forward ? active->OnWizardNext() : active->OnWizardBack();
    if (r == -1)
        return;  // the page stays, or moved by itself
    // 0 means the neighbour: from index 2, forward goes to 3. Any other value is a page template
    // id; an unknown one gives -1, which SetActivePage refuses, so the page stays.
    const int to = r == 0 ? m_nActive + (forward ? 1 : -1) : PageIndexByTemplate(UINT(r));
    SetActivePage(to);
}

void CPropertySheet::OnCommand(int id)
{
    CPropertyPage* active = GetActivePage();
    switch (id) {
    case IDOK:
        if (active && !active->OnKillActive())
            return;
        if (active)
            active->OnOK();
        EndDialog(IDOK);
        return;
    case IDCANCEL:
        if (active && !active->OnQueryCancel())
            return;
        // Cancel does not save the active page's controls; the created pages are told to drop
        // their changes instead.
        for (CPropertyPage* p : m_pages)
            if (p->IsCreated())
                p->OnReset();
        EndDialog(IDCANCEL);
        return;
    case ID_APPLY_NOW:
        Apply();
        return;
    case ID_WIZBACK:
        WizardStep(false);
        return;
    case ID_WIZNEXT:
        WizardStep(true);
        return;
    case ID_WIZFINISH:
        if (active && !active->OnWizardFinish())
            return;
        EndDialog(ID_WIZFINISH);
        return;
    default:
        return;
    }
}

LRESULT CPropertySheet::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case PSM_SETWIZBUTTONS:
        SetWizardButtons(DWORD(lParam));
        return 0;
    case PSM_SETCURSEL:
        return SetActivePage(int(wParam));
    case PSM_CHANGED:
    case PSM_UNCHANGED:
        for (CPropertyPage* p : m_pages) {
            if (p->GetSafeHwnd() == reinterpret_cast<HWND>(wParam))
                p->SetModified(msg == PSM_CHANGED);
        }
        return 0;
    case WM_COMMAND:
        OnCommand(LOWORD(wParam));
        return 0;
    case WM_CLOSE:
        reject();
        return 0;
    default:
        return 0;
    }
}

void CPropertySheet::reject()
{
    // Qt calls reject for Escape and for closing the window. Going through the Cancel command lets
    // the active page refuse these as well.
    OnCommand(IDCANCEL);
}

void CPropertySheet::EndDialog(int result)
{
    m_bEnded = true;
    m_nResult = result;
    done(result);
}

int CPropertySheet::DoModal()
{
    Create();
    // Cleared for each run, so that a sheet shown twice does not return the earlier result.
    m_bEnded = false;
    const int r = CurrentPrompter().RunModal(this);
    // A result given to EndDialog wins over the one from the modal run, which counts only when the
    // sheet closed some other way.
    return m_bEnded ? m_nResult : r;
}
