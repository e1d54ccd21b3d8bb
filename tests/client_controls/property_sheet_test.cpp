// The sheet and page framework on real widgets: the Apply/OK/Cancel protocol,
// pages made on first showing with their data put back on later visits,
// Apply following SetModified, the skinned sheet's geometry and page list,
// and the wizard's buttons and steps.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

#include <deque>
#include <string>
#include <vector>

#include "controls/my_property_sheet.h"
#include "platform/base/paths.h"
#include "platform/ui/commands.h"
#include "skin_env.h"

namespace {

using Calls = std::vector<std::string>;

// A page that writes each callback into the sheet's shared log as its name plus the callback, such
// as "p1 kill". The tests steer it through its public fields: queued answers for Next and Back,
// the Finish verdict and a button mask.
class TestPage : public CPropertyPage {
public:
    TestPage(Calls& calls, std::string name, UINT id) : CPropertyPage(id), m_calls(calls), m_name(std::move(name)) {}

    BOOL OnInitDialog() override
    {
        Log("init");
        // DoDataExchange passes m_edit to DDX_Text, so the edit is made before the base call and
        // before data can move either way.
        m_edit = new QLineEdit(this);
        m_edit->setGeometry(10, 10, 200, 24);
        return CPropertyPage::OnInitDialog();
    }
    BOOL OnSetActive() override
    {
        Log("active");
        // Zero is a valid mask, so -1 stands for "post nothing". The mask is posted, not sent, and
        // takes effect only once the test processes events.
        if (m_buttons >= 0)
            PostMessage(GetParentSheet()->GetSafeHwnd(), PSM_SETWIZBUTTONS, 0, m_buttons);
        return CPropertyPage::OnSetActive();
    }
    BOOL OnKillActive() override
    {
        Log("kill");
        return CPropertyPage::OnKillActive();
    }
    BOOL OnApply() override
    {
        Log("apply");
        return TRUE;
    }
    void OnOK() override { Log("ok"); }
    void OnReset() override { Log("reset"); }
    LRESULT OnWizardNext() override { return Answer("next", m_next); }
    LRESULT OnWizardBack() override { return Answer("back", m_back); }
    BOOL OnWizardFinish() override
    {
        Log("finish");
        return m_finish;
    }
    void DoDataExchange(CDataExchange* pDX) override { DDX_Text(pDX, m_edit, m_value); }

    QLineEdit* m_edit = nullptr;
    std::wstring m_value = L"start";
    // Each press uses up one answer, and an empty queue answers 0, the ordinary step. With {-1}
    // the first press is refused and the second goes through.
    std::deque<LRESULT> m_next, m_back;
    // Runs inside OnWizardNext before the answer is taken, so a page can jump elsewhere and still
    // answer -1.
    std::function<void()> m_onNext;
    BOOL m_finish = TRUE;
    long m_buttons = -1;

private:
    void Log(const char* what) { m_calls.push_back(m_name + " " + what); }
    LRESULT Answer(const char* what, std::deque<LRESULT>& answers)
    {
        Log(what);
        if (m_onNext && std::string(what) == "next")
            m_onNext();
        if (answers.empty())
            return 0;
        const LRESULT r = answers.front();
        answers.pop_front();
        return r;
    }
    Calls& m_calls;
    std::string m_name;
};

// Three pages on the skinned sheet, or on the plain sheet as a wizard that
// records the button masks it applies.
template <class Base>
class Sheet3 : public Base {
public:
    // The base constructor gets the first index before the pages exist. They are added in the
    // body, when the members p0 to p2 have been built.
    explicit Sheet3(UINT first = 0) : Base(QStringLiteral("Sheet"), nullptr, first)
    {
        for (TestPage* p : {&p0, &p1, &p2})
            this->AddPage(p);
        if constexpr (std::is_same_v<Base, CMyPropertySheet>) {
            // Titles are matched to pages by position, so they follow the order of the AddPage
            // loop.
            this->AddPageTitle(L"General");
            this->AddPageTitle(L"Channels");
            this->AddPageTitle(L"Video");
        } else {
            this->SetWizardMode();
        }
    }
    // Records the mask, then passes it on so that the real buttons still change.
    void SetWizardButtons(DWORD flags) override
    {
        masks.push_back(flags);
        Base::SetWizardButtons(flags);
    }
    // Declared before the pages, which hold a reference to it, so it is built before them and
    // destroyed after them.
    Calls calls;
    std::vector<DWORD> masks;
    TestPage p0{calls, "p0", 101}, p1{calls, "p1", 102}, p2{calls, "p2", 103};
};
using TestSheet = Sheet3<CMyPropertySheet>;
using TestWizard = Sheet3<CPropertySheet>;

// Keeps the calls that end in one of the kinds, in their logged order. Kinds start with a space so
// that a whole word matches: for "p1 ok" and " ok" the comparison starts at 5 - 3 = 2. The length
// test comes first because the unsigned subtraction would wrap on a shorter call.
Calls Only(const Calls& calls, std::initializer_list<const char*> kinds)
{
    Calls out;
    for (const std::string& c : calls)
        for (const char* k : kinds)
            if (c.size() > std::strlen(k) && c.compare(c.size() - std::strlen(k), std::string::npos, k) == 0)
                out.push_back(c);
    return out;
}

class Sheets : public testing::Test {
protected:
    void SetUp() override
    {
        // Called for its side effect of setting the program folder; the returned path is not
        // needed.
        DefaultSkinIni();
        SetPrompter(&m_prompter);
    }
    // The prompter is a member of the fixture, so its pointer is withdrawn before the fixture goes
    // away.
    void TearDown() override { SetPrompter(nullptr); }
    QApplication& m_app = TestApp();
    ScriptedPrompter m_prompter;
};

TEST_F(Sheets, ApplyReachesMadePagesOkTheActiveOneCancelNone)
{
    struct Case {
        int button;
        Calls expected;  // apply, ok and reset calls
        bool ended;
        int result;
    };
    const Case cases[] = {
        {ID_APPLY_NOW, {"p0 apply", "p1 apply"}, false, 0},
        {IDOK, {"p1 ok"}, true, IDOK},
        {IDCANCEL, {"p0 reset", "p1 reset"}, true, IDCANCEL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        TestSheet sheet;
        // The sheet runs modally; the user visits page 1, changes it and
        // presses the button.
        m_prompter.onModal = [&](QDialog*) -> std::optional<int> {
            EXPECT_TRUE(sheet.SetActivePage(1));
            // Apply is enabled only after a change; without this, ClickControl would return false
            // in the Apply case.
            sheet.p1.SetModified();
            EXPECT_TRUE(ClickControl(&sheet, c.button));
            // No result is scripted here, so the ended cases can compare DoModal's return value
            // with the id of the pressed button.
            return std::nullopt;
        };
        const int r = sheet.DoModal();
        EXPECT_EQ(Only(sheet.calls, {" apply", " ok", " reset"}), c.expected);
        // Page 2 was not visited, so it has no window and appears in none of the expected lists.
        EXPECT_FALSE(sheet.p2.IsCreated());
        EXPECT_EQ(sheet.Ended(), c.ended);
        if (c.ended) {
            EXPECT_EQ(r, c.result);
        }
    }
}

TEST_F(Sheets, PagesAreMadeOnFirstShowingAndGetTheirDataBackLater)
{
    TestSheet sheet;
    EXPECT_FALSE(sheet.p0.IsCreated());
    sheet.Create();
    EXPECT_TRUE(sheet.p0.IsCreated());
    EXPECT_NE(sheet.p0.GetSafeHwnd(), nullptr);
    EXPECT_FALSE(sheet.p1.IsCreated());
    EXPECT_EQ(sheet.p0.m_edit->text(), QStringLiteral("start"));

    ASSERT_TRUE(sheet.SetActivePage(2));
    sheet.p2.m_edit->setText(QStringLiteral("typed"));
    ASSERT_TRUE(sheet.SetActivePage(&sheet.p0));
    EXPECT_EQ(sheet.p2.m_value, L"typed");  // leaving read the controls
    // Changed while the page is hidden; the next visit must copy it into the edit without a second
    // "init".
    sheet.p2.m_value = L"from the owner";
    ASSERT_TRUE(sheet.SetActivePage(2));
    EXPECT_EQ(sheet.p2.m_edit->text(), QStringLiteral("from the owner"));
    EXPECT_EQ(Only(sheet.calls, {" init"}), (Calls{"p0 init", "p2 init"}));
    // Valid indexes are 0 to 2. A refused index leaves the active page as it was.
    EXPECT_FALSE(sheet.SetActivePage(3));
    EXPECT_EQ(sheet.GetActiveIndex(), 2);

    // Apply follows SetModified, and a done Apply turns it off again.
    QPushButton* apply = sheet.GetButton(ID_APPLY_NOW);
    // Visiting pages and typing into an edit by code do not count as changes.
    EXPECT_FALSE(apply->isEnabled());
    sheet.p0.SetModified();
    EXPECT_TRUE(apply->isEnabled());
    sheet.p0.SetModified(FALSE);
    EXPECT_FALSE(apply->isEnabled());
    // The message form of SetModified: the page's window handle goes in WPARAM.
    SendMessage(sheet.GetSafeHwnd(), PSM_CHANGED, reinterpret_cast<WPARAM>(sheet.p2.GetSafeHwnd()), 0);
    EXPECT_TRUE(apply->isEnabled());
    ASSERT_TRUE(ClickControl(&sheet, ID_APPLY_NOW));
    EXPECT_FALSE(apply->isEnabled());
    EXPECT_FALSE(sheet.Ended());
}

TEST_F(Sheets, SkinnedSheetHasItsFixedGeometryAndPageList)
{
    TestSheet sheet(9);  // no such page: the last one opens
    // Longer than the title buffer, to show below that m_szTitle keeps 127 of the 200 characters.
    sheet.m_titles[1] = std::wstring(200, L'x');
    sheet.m_titles.pop_back();  // the third page has no title
    sheet.Create();
    // A child of a hidden window is never visible, so the isVisible checks below mean something
    // only once the sheet is shown.
    sheet.show();
    EXPECT_EQ(sheet.size(), QSize(586, 434));
    EXPECT_EQ(sheet.GetActiveIndex(), 2);
    EXPECT_EQ(sheet.p2.geometry(), QRect(151, 40, 398, 352));
    EXPECT_FALSE(sheet.GetTabControl()->isVisible());
    QListWidget* list = sheet.m_pageList;
    ASSERT_EQ(FindControl(&sheet, kPageListId), list);
    EXPECT_EQ(list->geometry(), QRect(12, 40, 128, 330));
    // Rows follow the pages, not the titles: two titles remain, yet there are three rows, the last
    // one empty.
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("General"));
    EXPECT_EQ(list->item(2)->text(), QString());
    EXPECT_FALSE(sheet.GetButton(IDHELP)->isVisible());
    EXPECT_EQ(sheet.GetButton(IDOK)->geometry(), QRect(300, 405, 70, 24));
    EXPECT_EQ(sheet.GetButton(ID_APPLY_NOW)->geometry(), QRect(460, 405, 70, 24));
    EXPECT_FALSE(sheet.m_hBackground.isNull());

    // visualItemRect gives viewport coordinates, which is why the clicks go to the viewport and
    // not to the list itself.
    auto centre = [&](int row) { return list->visualItemRect(list->item(row)).center(); };
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centre(1));
    EXPECT_EQ(sheet.GetActiveIndex(), 1);
    EXPECT_EQ(sheet.m_nCurPage, 1);
    EXPECT_EQ(sheet.m_szTitle, std::wstring(127, L'x'));
    EXPECT_EQ(sheet.p1.geometry(), QRect(151, 40, 398, 352));
    // Below the titles, double clicks, right clicks and the arrows change nothing.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(20, 320));
    EXPECT_TRUE(list->item(1)->isSelected());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, centre(0));
    QTest::mouseClick(list->viewport(), Qt::RightButton, {}, centre(0));
    QTest::keyClick(list, Qt::Key_Up);
    EXPECT_EQ(sheet.GetActiveIndex(), 1);
    EXPECT_TRUE(list->item(1)->isSelected());
    EXPECT_FALSE(list->item(0)->isSelected());
    // A page change made elsewhere moves the list too.
    PostMessage(sheet.GetSafeHwnd(), PSM_SETCURSEL, 0, 0);
    QApplication::processEvents();
    EXPECT_TRUE(list->item(0)->isSelected());
    EXPECT_EQ(sheet.m_nCurPage, 0);
    sheet.hide();
}

TEST_F(Sheets, WithoutItsPictureTheSheetOpensTheSame)
{
    // A folder without the skin's background picture; the fixed sizes below must not depend on
    // that picture.
    SetProgramFolder(std::filesystem::temp_directory_path());
    TestSheet sheet;
    sheet.Create();
    EXPECT_TRUE(sheet.m_hBackground.isNull());
    EXPECT_EQ(sheet.size(), QSize(586, 434));
    EXPECT_EQ(sheet.p0.geometry(), QRect(151, 40, 398, 352));
    DefaultSkinIni();
}

TEST_F(Sheets, WizardStepsNextNextBackFinishWithAPageRefusingNext)
{
    TestWizard sheet;
    sheet.p0.m_buttons = PSWIZB_NEXT;
    sheet.p1.m_buttons = PSWIZB_BACK | PSWIZB_NEXT;
    sheet.p2.m_buttons = PSWIZB_BACK | PSWIZB_FINISH;
    sheet.p1.m_next = {-1};  // refuses once
    sheet.Create();
    // Delivers the mask that page 0 posted from OnSetActive; before this the buttons do not yet
    // reflect it.
    QApplication::processEvents();
    EXPECT_FALSE(sheet.GetButton(IDOK));
    EXPECT_FALSE(sheet.GetButton(ID_WIZBACK)->isEnabled());
    EXPECT_TRUE(sheet.GetButton(ID_WIZNEXT)->isEnabled());
    // The sheet is not shown, so isHidden is used: it tells the button's own state, whatever the
    // parent's.
    EXPECT_TRUE(sheet.GetButton(ID_WIZFINISH)->isHidden());

    std::vector<int> visited{sheet.GetActiveIndex()};
    // Events are processed before the click so that the target button is enabled, and after it so
    // that the new page's mask arrives.
    auto press = [&](int id) {
        QApplication::processEvents();
        EXPECT_TRUE(ClickControl(&sheet, id)) << id;
        QApplication::processEvents();
        visited.push_back(sheet.GetActiveIndex());
    };
    press(ID_WIZNEXT);
    press(ID_WIZNEXT);  // refused: stays
    press(ID_WIZNEXT);
    press(ID_WIZBACK);
    // Start at 0, Next to 1, refused at 1, Next to 2, Back to 1.
    EXPECT_EQ(visited, (std::vector<int>{0, 1, 1, 2, 1}));
    // Finish on a page that offers it, here by a posted mask.
    PostMessage(sheet.GetSafeHwnd(), PSM_SETWIZBUTTONS, 0, PSWIZB_BACK | PSWIZB_FINISH);
    QApplication::processEvents();
    EXPECT_TRUE(sheet.GetButton(ID_WIZFINISH)->isEnabled());
    // A FALSE from OnWizardFinish keeps the sheet open; the same press ends it once the page
    // agrees.
    sheet.p1.m_finish = FALSE;
    press(ID_WIZFINISH);
    EXPECT_FALSE(sheet.Ended());
    sheet.p1.m_finish = TRUE;
    press(ID_WIZFINISH);
    EXPECT_TRUE(sheet.Ended());
    EXPECT_EQ(sheet.Result(), ID_WIZFINISH);
    // Refused presses are logged too, hence "p1 next" and "p1 finish" twice each.
    EXPECT_EQ(Only(sheet.calls, {" next", " back", " finish"}),
              (Calls{"p0 next", "p1 next", "p1 next", "p2 back", "p1 finish", "p1 finish"}));
}

TEST_F(Sheets, WizardJumpsAndButtonMasksInPostOrder)
{
    TestWizard sheet;
    sheet.Create();
    // Next answering a page's template id goes there.
    sheet.p0.m_next = {103};
    ClickControl(&sheet, ID_WIZNEXT);
    // 103 is the id of p2, so the wizard skips p1 and lands on index 2.
    EXPECT_EQ(sheet.GetActiveIndex(), 2);
    // -1 with a jump of the page's own.
    sheet.p2.m_back = {-1};
    sheet.p2.m_onNext = nullptr;
    sheet.calls.clear();
    sheet.p2.m_next = {-1};
    sheet.p2.m_onNext = [&] { sheet.SetActivePage(&sheet.p0); };
    ClickControl(&sheet, ID_WIZNEXT);
    // The -1 stops the sheet's own step, so the page set by the hook stays active.
    EXPECT_EQ(sheet.GetActiveIndex(), 0);

    sheet.masks.clear();
    for (long m : {0L, 3L, 11L})
        PostMessage(sheet.GetSafeHwnd(), PSM_SETWIZBUTTONS, 0, m);
    QApplication::processEvents();
    // Each posted mask is applied in turn, none merged, and the last decides the buttons: 11 is 1
    // + 2 + 8, Back, Next and a disabled Finish.
    EXPECT_EQ(sheet.masks, (std::vector<DWORD>{0, 3, 11}));
    EXPECT_TRUE(sheet.GetButton(ID_WIZBACK)->isEnabled());
    EXPECT_TRUE(sheet.GetButton(ID_WIZNEXT)->isEnabled());
    EXPECT_FALSE(sheet.GetButton(ID_WIZFINISH)->isHidden());
    EXPECT_FALSE(sheet.GetButton(ID_WIZFINISH)->isEnabled());
    // The disabled Finish alone: nothing can be pressed but Cancel.
    sheet.SetWizardButtons(PSWIZB_DISABLEDFINISH);
    // ClickControl returns false for a button that cannot be pressed, so the sheet stays open
    // until Cancel.
    EXPECT_FALSE(ClickControl(&sheet, ID_WIZFINISH));
    EXPECT_FALSE(ClickControl(&sheet, ID_WIZNEXT));
    EXPECT_FALSE(sheet.Ended());
    EXPECT_TRUE(ClickControl(&sheet, IDCANCEL));
    EXPECT_EQ(sheet.Result(), IDCANCEL);
}

}  // namespace
