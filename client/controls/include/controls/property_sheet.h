// Property sheets and their pages, for the settings sheet, the infra-red
// learning wizard and the setup wizard.
//
// A sheet holds pages it does not own; a page's window (its controls) is
// made the first time the page is shown (OnInitDialog), and every later
// activation puts the page's data back into its controls (OnSetActive calls
// UpdateData(FALSE) after the first). The protocol:
//   - Apply (ID_APPLY_NOW, enabled while a page is modified): OnKillActive of
//     the active page, then OnApply of every page whose window was made.
//   - OK: OnKillActive and OnOK of the active page, then the sheet ends IDOK.
//   - Cancel (button, Esc, closing): OnQueryCancel of the active page, then
//     OnReset of every made page; the sheet ends IDCANCEL.
//   - A page change: OnNotify(TCN_SELCHANGING), OnKillActive of the page
//     left (FALSE keeps it), OnSetActive of the new one, OnNotify(TCN_SELCHANGE).
// In wizard mode (SetWizardMode) Back, Next and Finish replace OK and Apply:
// OnWizardBack/OnWizardNext answer 0 (the page before or after), -1 (stay;
// the page may have moved with SetActivePage) or a page's template id;
// OnWizardFinish answers TRUE to end the sheet with ID_WIZFINISH. The
// buttons follow PSM_SETWIZBUTTONS masks, applied in the order they are
// posted.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QRect>
#include <QSize>

#include <string>
#include <vector>

#include "platform/ui/prompter.h"
#include "platform/ui/timers.h"
#include "platform/ui/window.h"

class QAbstractButton;
class QLineEdit;
class QPushButton;
class QTabBar;
class CPropertySheet;

// Sheet messages.
constexpr UINT PSM_SETCURSEL = WM_USER + 101;      // wParam: page index
constexpr UINT PSM_CHANGED = WM_USER + 104;        // wParam: the page's window
constexpr UINT PSM_UNCHANGED = WM_USER + 109;      // wParam: the page's window
constexpr UINT PSM_SETWIZBUTTONS = WM_USER + 112;  // 1136; lParam: PSWIZB_* mask
// Wizard buttons.
constexpr DWORD PSWIZB_BACK = 0x1;
constexpr DWORD PSWIZB_NEXT = 0x2;
constexpr DWORD PSWIZB_FINISH = 0x4;
constexpr DWORD PSWIZB_DISABLEDFINISH = 0x8;
// Sheet and page flags.
constexpr DWORD PSH_WIZARD = 0x20;
constexpr DWORD PSH_HASHELP = 0x200;
constexpr DWORD PSP_USETITLE = 0x8;
constexpr DWORD PSP_HASHELP = 0x20;
// Button ids.
constexpr int IDHELP = 9;
constexpr int ID_APPLY_NOW = 0x3021;  // 12321
constexpr int ID_WIZBACK = 0x3023;    // 12323
constexpr int ID_WIZNEXT = 0x3024;    // 12324
constexpr int ID_WIZFINISH = 0x3025;  // 12325
// Control id of the sheet's tab control.
constexpr int AFX_IDC_TAB_CONTROL = 0x3020;
// Notifications of a page change.
constexpr UINT TCN_SELCHANGE = UINT(-551);
constexpr UINT TCN_SELCHANGING = UINT(-552);

struct NMHDR {
    HWND hwndFrom = nullptr;
    UINT_PTR idFrom = 0;
    UINT code = 0;
};

// What a page's DoDataExchange moves, and which way.
class CDataExchange {
public:
    explicit CDataExchange(bool save) : m_bSaveAndValidate(save) {}
    const bool m_bSaveAndValidate;  // true: controls to data
    // A value that does not validate: UpdateData fails.
    void Fail() { m_bFail = true; }
    bool m_bFail = false;
};
void DDX_Check(CDataExchange* pDX, QAbstractButton* control, int& value);
void DDX_Text(CDataExchange* pDX, QLineEdit* control, std::wstring& value);
void DDX_Text(CDataExchange* pDX, QLineEdit* control, int& value);  // a non-number fails
// A radio group: the index of its checked button (-1 when none); loading
// checks that button and clears the others (all of them for -1).
void DDX_Radio(CDataExchange* pDX, const std::vector<QAbstractButton*>& group, int& value);

// The header a sheet reads of each page.
struct TZ_PROPSHEETPAGE {
    DWORD dwFlags = 0;
    std::wstring pszTitle;        // with PSP_USETITLE: the page's title
    std::string pszHeaderTitle;   // free for the sheet's use (the settings sheet keeps a text key)
};

class CPropertyPage : public QWidget {
    Q_OBJECT
public:
    // The page's template id (wizard jumps name pages by it) and size.
    explicit CPropertyPage(UINT nIDTemplate = 0, QSize size = QSize(398, 352));
    ~CPropertyPage() override;

    UINT GetTemplateId() const { return m_nIDTemplate; }
    CPropertySheet* GetParentSheet() const { return m_pSheet; }
    // The page's window: null until the page was first shown.
    HWND GetSafeHwnd() const { return m_hWnd; }
    bool IsCreated() const { return m_hWnd != nullptr; }
    bool IsModified() const { return m_bModified; }
    // Marks the page changed (enables the sheet's Apply) or unchanged.
    void SetModified(BOOL changed = TRUE);
    // FALSE: controls into data (default, validating); TRUE... as the
    // platform: bSaveAndValidate TRUE reads the controls.
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);

    virtual BOOL OnInitDialog();
    virtual BOOL OnSetActive();
    virtual BOOL OnKillActive();
    virtual BOOL OnApply();
    virtual void OnOK() {}
    virtual void OnCancel() {}
    virtual void OnReset() { OnCancel(); }
    virtual BOOL OnQueryCancel() { return TRUE; }
    virtual LRESULT OnWizardBack() { return 0; }
    virtual LRESULT OnWizardNext() { return 0; }
    virtual BOOL OnWizardFinish() { return TRUE; }
    virtual void DoDataExchange(CDataExchange* pDX) { (void)pDX; }
    // Messages sent or posted to the page's window.
    virtual LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);

    TZ_PROPSHEETPAGE m_psp;

private:
    friend class CPropertySheet;
    void Create(CPropertySheet* sheet);

    UINT m_nIDTemplate;
    CPropertySheet* m_pSheet = nullptr;
    HWND m_hWnd = nullptr;
    bool m_bFirstSetActive = true;
    bool m_bModified = false;
};

class CPropertySheet : public QDialog {
    Q_OBJECT
public:
    CPropertySheet(const QString& caption, QWidget* parent = nullptr, UINT iSelectPage = 0);
    ~CPropertySheet() override;

    struct Header {
        DWORD dwFlags = 0;
        UINT nStartPage = 0;
    } m_psh;

    void AddPage(CPropertyPage* page);
    int GetPageCount() const { return int(m_pages.size()); }
    CPropertyPage* GetPage(int index) const;
    CPropertyPage* GetActivePage() const { return GetPage(m_nActive); }
    int GetActiveIndex() const { return m_nActive; }
    int GetPageIndex(const CPropertyPage* page) const;
    // Shows a page (made on its first showing); FALSE when the index names no
    // page or a page refused the change. Before the sheet's window exists it
    // chooses the start page.
    BOOL SetActivePage(int index);
    BOOL SetActivePage(CPropertyPage* page) { return SetActivePage(GetPageIndex(page)); }

    void SetWizardMode() { m_psh.dwFlags |= PSH_WIZARD; }
    bool IsWizard() const { return (m_psh.dwFlags & PSH_WIZARD) != 0; }
    virtual void SetWizardButtons(DWORD flags);
    DWORD WizardButtons() const { return m_dwWizButtons; }

    // Makes the sheet's window (OnInitDialog) without running it; TRUE when
    // it exists.
    BOOL Create();
    // Runs modally through the Prompter: IDOK, IDCANCEL or ID_WIZFINISH.
    int DoModal();
    void EndDialog(int result);
    bool Ended() const { return m_bEnded; }
    int Result() const { return m_nResult; }

    HWND GetSafeHwnd() const { return m_hWnd; }
    QPushButton* GetButton(int id) const;
    QTabBar* GetTabControl() const { return m_tabs; }
    // Where the pages sit, in the sheet's coordinates.
    QRect PageRect() const { return m_rcPages; }
    void SetPageRect(const QRect& r);

    virtual BOOL OnInitDialog();
    virtual LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
    // A button of the sheet (OK, Cancel, Apply, Back, Next, Finish, Help).
    virtual void OnCommand(int id);
    // Page-change notifications, before the sheet's own handling; the result
    // is the sheet's answer.
    virtual BOOL OnNotify(const NMHDR& nm) { (void)nm; return FALSE; }
    // Called after every change of the active page.
    virtual void OnActivePageChanged() {}

    // A page reports its modified state (PSM_CHANGED / PSM_UNCHANGED).
    void PageChanged(CPropertyPage* page, bool modified);

protected:
    void reject() override;
    // Lays the sheet's own controls out for its pages.
    virtual void LayOut();

    std::vector<CPropertyPage*> m_pages;

private:
    QPushButton* AddButton(int id, const QString& text);
    void PlaceButtons(int top, int width);
    void ActivateIndex(int index);
    void Notify(UINT code);
    void Apply();
    void WizardStep(bool forward);
    int PageIndexByTemplate(UINT id) const;

    HWND m_hWnd = nullptr;
    int m_nActive = -1;
    bool m_bCreated = false;
    bool m_bEnded = false;
    int m_nResult = 0;
    DWORD m_dwWizButtons = PSWIZB_BACK | PSWIZB_NEXT;
    QRect m_rcPages;
    QTabBar* m_tabs = nullptr;
    std::vector<QPushButton*> m_buttons;
};
