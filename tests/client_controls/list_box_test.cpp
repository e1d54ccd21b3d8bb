// Id-keyed list boxes on real widgets: ids, marks, paging and elision; the
// colours read back from a grab; double clicks and keys reaching the owner
// through the host.
#include <gtest/gtest.h>

#include <QTest>

#include <functional>
#include <string>
#include <vector>

#include "controls/adv_list_box.h"
#include "skin_env.h"

namespace {

// Records what the lists ask of their owner.
struct RecordingHost : TZ_UI_ListHost {
    // These answers pick the branch a list takes. As they stand, the file list plays local files,
    // playing succeeds and the owner counts as idle; a test flips one before the action it wants
    // to steer.
    bool boxFiles = false, playListShown = false, playOk = true, idle = true;
    // Calls are kept in the order they arrive and compared as a whole vector, so an extra, missing
    // or reordered call fails too. The tests clear it between steps.
    std::vector<std::string> calls;
    // Holds only the latest argument that the call strings leave out: a path from PlayLocalFile or
    // a row number from SelectBoxFile.
    std::wstring lastText;

    bool BoxFileMode() override { return boxFiles; }
    bool PlayListVisible() override { return playListShown; }
    void DragOwner(QWidget*) override { calls.push_back("drag"); }
    void TuneChannel(int id) override { calls.push_back("tune " + std::to_string(id)); }
    void ChannelUp() override { calls.push_back("up"); }
    void ChannelDown() override { calls.push_back("down"); }
    void DeletePlayListFile() override { calls.push_back("delete"); }
    void SelectBoxFile(int row) override
    {
        // The row goes into lastText because it counts from 0, while SetCurrentBoxFile gets an id
        // that counts from 1: the first recording gives "0" here and then "current 1".
        lastText = std::to_wstring(row);
        calls.push_back("select box file");
    }
    void PlayBoxFiles() override { calls.push_back("play box files"); }
    void SetCurrentBoxFile(int id) override { calls.push_back("current " + std::to_string(id)); }
    bool PlayLocalFile(const std::wstring& path) override
    {
        // Recorded before the answer is given, so a play that fails still leaves "play" in calls.
        lastText = path;
        calls.push_back("play");
        return playOk;
    }
    bool NetIdle() override { return idle; }
    void SetUIState(int s) override { calls.push_back("state " + std::to_string(s)); }
    void UpdateControls(int flags) override { calls.push_back("update " + std::to_string(flags)); }
};

using ChannelList = Chn_list<Data_Info>;
using FileList = Play_list<File_Info>;

// Reads the marks from the records, not from the widget's selection, because the marked item and
// the current row can differ. Comparing with a single id also proves that the previous mark was
// taken away.
template <class L>
std::vector<int> Marked(const L& l)
{
    std::vector<int> ids;
    for (const auto& [id, rec] : l.m_mapItems)
        if (rec.marked)
            ids.push_back(id);
    return ids;
}

// The point is in viewport coordinates, which is why the mouse events built from it must go to the
// viewport and not to the list. The row must exist.
template <class L>
QPoint RowCentre(L& l, int row)
{
    return l.visualItemRect(l.item(row)).center();
}

// A double click as the window system delivers it: press, release, double
// click, release.
template <class L>
void DoubleClick(L& l, int row)
{
    const QPointF at = RowCentre(l, row);
    const QPointF global = l.viewport()->mapToGlobal(at);
    for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                           QEvent::MouseButtonRelease}) {
        // Qt's held buttons leave out the one just released, so both releases carry none while the
        // press and the double click carry the left one.
        const Qt::MouseButtons held = t == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(t, at, global, Qt::LeftButton, held, Qt::NoModifier);
        // sendEvent delivers before it returns, so the event can live on the stack and the host's
        // calls can be checked straight after DoubleClick.
        QApplication::sendEvent(l.viewport(), &e);
    }
}

class Lists : public testing::Test {
protected:
    void SetUp() override
    {
        // The flag is static, one for each record type, and outlives the lists. Without this reset
        // a selection made in one test would change how the first selection of the next one
        // answers.
        CAdvListBox<Data_Info>::FirstSelectionFlag() = 1;
        CAdvListBox<File_Info>::FirstSelectionFlag() = 1;
        m_parent.resize(200, 200);
        m_parent.setAutoFillBackground(true);
        QPalette pal = m_parent.palette();
        // Black lets the colour test recognise the parent showing through a list as plain zero.
        pal.setColor(QPalette::Window, Qt::black);
        m_parent.setPalette(pal);
        m_parent.show();
        QApplication::processEvents();
    }
    // Must stay ahead of m_parent: members are built in the order they are declared, and a QWidget
    // needs the application to exist first.
    QApplication& m_app = TestApp();
    QWidget m_parent;
    RecordingHost m_host;
};

// Runs a table of cases, each on three newly made lists, so ids, marks and rows start empty every
// time. The one state that carries over is the static first-selection flag, which the loop sets
// back itself.
TEST_F(Lists, TheirEdgeCases)
{
    struct Case {
        const char* what;
        std::function<void(ChannelList&, FileList&, CAdvListBox<Data_Info>&)> run;
    };
    const Case cases[] = {
        {"ids in order; down on the first marks the second",
         [](ChannelList&, FileList&, CAdvListBox<Data_Info>& c) {
             // AddItem answers 1 for success, not the new id. The ids count from 1, so rows 0 and
             // 2 carry ids 1 and 3.
             for (const wchar_t* n : {L"One", L"Two", L"Three"})
                 EXPECT_EQ(c.AddItem(n), 1);
             EXPECT_EQ(c.GetItemData(0), 1);
             EXPECT_EQ(c.GetItemData(2), 3);
             EXPECT_EQ(c.GetItemHeight(), 20);
             EXPECT_EQ(c.m_font.family(), QStringLiteral("Arial"));
             // Row 0 is made current without a mark; Down then moves to row 1, whose id is 2.
             c.setCurrentRow(0);
             QTest::keyClick(&c, Qt::Key_Down);
             EXPECT_EQ(Marked(c), std::vector<int>{2});
         }},
        {"duplicate path refused, other case accepted",
         [](ChannelList&, FileList& f, CAdvListBox<Data_Info>&) {
             // Unlike AddItem, this answers the new id, or 0 when refused. The path decides, not
             // the name: "again" is refused for its known path, and /rec/a.mp4 passes because the
             // comparison minds case.
             EXPECT_EQ(f.AddPlayListFile(L"a", L"/rec/A.mp4"), 1);
             EXPECT_EQ(f.AddPlayListFile(L"again", L"/rec/A.mp4"), 0);
             EXPECT_EQ(f.AddPlayListFile(L"b", L"/rec/a.mp4"), 2);
             EXPECT_EQ(f.GetCount(), 2);
             std::wstring path;
             f.GetItemPath(2, path);
             EXPECT_EQ(path, L"/rec/a.mp4");
             // path still holds the previous answer here, so this shows that an unknown id empties
             // the string instead of leaving it alone.
             f.GetItemPath(7, path);
             EXPECT_EQ(path, L"");
         }},
        {"the greatest id deleted and reused",
         [](ChannelList&, FileList& f, CAdvListBox<Data_Info>&) {
             f.AddPlayListFile(L"a", L"/a");
             f.AddPlayListFile(L"b", L"/b");
             f.AddPlayListFile(L"c", L"/c");
             // Id 3 is the greatest, and once it is gone the next file gets 3 again. An id kept
             // across a delete may therefore name a different file.
             EXPECT_EQ(f.DeleteItemById(3), 1);
             EXPECT_EQ(f.DeleteItemById(3), 0);
             EXPECT_EQ(f.AddPlayListFile(L"d", L"/d"), 3);
             EXPECT_EQ(f.GetCount(), 3);
         }},
        {"names by id",
         [](ChannelList& c, FileList&, CAdvListBox<Data_Info>&) {
             // The only row is row 0 but its id is 7, so a lookup that confused rows with ids
             // would fail here.
             c.AddItemWithId(L"BBC", 7);
             std::wstring name;
             EXPECT_EQ(c.SetItemName(7, L"BBC One"), 1);
             EXPECT_EQ(c.GetItemName(7, name), 1);
             EXPECT_EQ(name, L"BBC One");
             EXPECT_EQ(c.SetItemName(8, L"x"), 0);
             EXPECT_EQ(c.GetItemName(8, name), 0);
         }},
        {"first selection stops at the new mark; later ones move it",
         [](ChannelList& c, FileList&, CAdvListBox<Data_Info>&) {
             for (int id : {2, 4, 6})
                 c.AddItemWithId(L"ch", id);
             EXPECT_EQ(c.SelectItemById(4), 1);
             // The first selection turns the flag from 1 to 0 for all lists of this record type,
             // not just for this one.
             EXPECT_EQ(CAdvListBox<Data_Info>::FirstSelectionFlag(), 0);
             EXPECT_EQ(c.SelectItemById(6), 1);
             EXPECT_EQ(Marked(c), std::vector<int>{6});
             EXPECT_EQ(c.m_nSelId, 6);
             // No such id: the old mark goes, nothing is marked.
             EXPECT_EQ(c.SelectItemById(5), 0);
             EXPECT_EQ(Marked(c), std::vector<int>{});
             EXPECT_EQ(c.m_nSelId, -1);
         }},
        {"after a refill the first selection marks but answers 0",
         [](ChannelList& c, FileList&, CAdvListBox<Data_Info>&) {
             c.AddItemWithId(L"ch", 1);
             c.SelectItemById(1);
             c.ResetContent();
             c.AddItemWithId(L"ch", 1);
             c.AddItemWithId(L"ch", 2);
             // An answer of 0 doesn't prove that nothing is marked: id 2 gets its mark while
             // m_nSelId stays at -1. Callers that need the mark must look at the records.
             EXPECT_EQ(c.SelectItemById(2), 0);
             EXPECT_EQ(Marked(c), std::vector<int>{2});
             EXPECT_EQ(c.m_nSelId, -1);
         }},
        {"paging brings a far id into view",
         [](ChannelList& c, FileList&, CAdvListBox<Data_Info>&) {
             for (int id = 1; id <= 30; ++id)
                 c.AddItemWithId(L"ch " + std::to_wstring(id), id);
             // The list is 100 pixels high and a row takes 20, which gives five. Id 8 sits in row
             // 7, so it is in view when the top row is between 3 and 7; id 3 sits in row 2 and
             // needs a top row of 2 or less.
             ASSERT_EQ(c.VisibleCount(), 5);
             EXPECT_EQ(c.GetTopIndex(), 0);
             c.SelectItemById(8);
             EXPECT_LE(c.GetTopIndex(), 7);
             EXPECT_GT(c.GetTopIndex() + c.VisibleCount(), 7);
             c.SelectItemById(3);
             EXPECT_LE(c.GetTopIndex(), 2);
         }},
        {"a name too wide ends in ...",
         [](ChannelList& c, FileList&, CAdvListBox<Data_Info>&) {
             const QFontMetrics fm(QFont(QStringLiteral("Arial"), 8));
             const QString cut = ElideListText(QStringLiteral("A very long channel name that cannot fit"), fm, 60);
             EXPECT_TRUE(cut.endsWith(QStringLiteral("...")));
             EXPECT_LT(cut.size(), 40);
             EXPECT_EQ(ElideListText(QStringLiteral("Short"), fm, 60), QStringLiteral("Short"));
             // Nothing left of the name still gives "...", never a negative cut.
             EXPECT_EQ(ElideListText(QStringLiteral("WWWWWWWWWWWWWWWWWWWWWWWW"), fm, 1), QStringLiteral("..."));
             // The cut name fits its row at every width, its last dot whole.
             for (int w = 40; w <= 160; ++w) {
                 // Trying each width from 40 to 160 catches a cut that is a pixel too wide only
                 // where a letter happens to end.
                 const QString name = ElideListText(QStringLiteral("2. C12-261224-203010_000.mp4"), fm, w);
                 EXPECT_LE(fm.horizontalAdvance(name), w) << name.toStdString();
             }
             (void)c;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // SetUp runs once for the whole table, so a case that selects would otherwise leave 0 for
        // the next. Only the Data_Info flag needs this, as no case selects in the file list.
        CAdvListBox<Data_Info>::FirstSelectionFlag() = 1;
        ChannelList channels(&m_parent, 32932);
        FileList files(&m_parent, 1272);
        channels.SetHost(&m_host);
        files.SetHost(&m_host);
        CAdvListBox<Data_Info> plain(&m_parent, 1);
        channels.setGeometry(0, 0, 150, 100);
        files.setGeometry(0, 100, 150, 100);
        plain.setGeometry(0, 0, 150, 100);
        for (QWidget* w : {static_cast<QWidget*>(&channels), static_cast<QWidget*>(&files),
                           static_cast<QWidget*>(&plain)})
            w->show();
        c.run(channels, files, plain);
    }
}

TEST_F(Lists, RowColoursForSelectionMarkAndTheRest)
{
    // The parent owns this list and deletes it, so the test must not.
    CAdvListBox<Data_Info>& list = *new Chn_list<Data_Info>(&m_parent, 32932);
    list.SetHost(&m_host);
    list.setGeometry(0, 0, 150, 60);
    list.show();
    // Full blocks: their inside is drawn in the text colour itself.
    for (const wchar_t* n : {L"\u2588\u2588\u2588\u2588", L"\u2588\u2588\u2588\u2588", L"\u2588\u2588\u2588\u2588"})
        list.AddItem(n);
    // The mark comes first and the selection last, leaving row 0 selected, row 1 marked with id 2
    // and row 2 neither: one row for each colour.
    list.SelectItemById(2);
    list.SetCurSel(0);
    QApplication::processEvents();
    // The grab is taken from the parent, so whatever the list leaves unpainted shows the parent's
    // black.
    const QImage img = m_parent.grab().toImage().convertToFormat(QImage::Format_RGB32);
    auto rowHas = [&](int row, QRgb c) {
        // Item rectangles are relative to the list and the picture to the parent, hence the shift
        // by the list's position. It is zero here but would matter if the list were moved.
        const QRect r = list.visualItemRect(list.item(row)).translated(list.pos());
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if ((img.pixel(x, y) & 0xFFFFFF) == (c & 0xFFFFFF))
                    return true;
        // One pixel of the exact colour is enough for a match, so blended edges of the letters
        // don't matter.
        return false;
    };
    const QRgb white = qRgb(255, 255, 255), marked = qRgb(47, 151, 255), silver = qRgb(192, 192, 192);
    EXPECT_TRUE(rowHas(0, white));
    EXPECT_TRUE(rowHas(1, marked));
    EXPECT_FALSE(rowHas(1, qRgb(255, 151, 47)));  // the colour with its bytes swapped
    EXPECT_TRUE(rowHas(2, silver));
    // White belongs to the selected row; finding it here would mean the selection colour had
    // spread to a plain row.
    EXPECT_FALSE(rowHas(2, white));
    // The background is the parent's.
    EXPECT_EQ(img.pixel(140, 10) & 0xFFFFFF, 0u);
    m_parent.hide();
}

TEST_F(Lists, DoubleClicksAndKeysReachTheOwner)
{
    ChannelList channels(&m_parent, 32932);
    channels.SetHost(&m_host);
    channels.setGeometry(0, 0, 150, 100);
    channels.show();
    channels.AddItemWithId(L"One", 11);
    channels.AddItemWithId(L"Two", 12);
    DoubleClick(channels, 1);
    // The owner gets the id 12, not the row 1 that was clicked, and the double click leaves no row
    // selected.
    EXPECT_EQ(m_host.calls, (std::vector<std::string>{"tune 12"}));
    EXPECT_EQ(channels.GetCurSel(), -1);
    m_host.calls.clear();
    // In a channel list the arrows ask the owner for the next or previous channel, where the plain
    // list moves its own mark.
    QTest::keyClick(&channels, Qt::Key_Up);
    QTest::keyClick(&channels, Qt::Key_Down);
    // A press below the last item drags the owner.
    QTest::mousePress(channels.viewport(), Qt::LeftButton, {}, QPoint(10, 90));
    EXPECT_EQ(m_host.calls, (std::vector<std::string>{"up", "down", "drag"}));

    FileList files(&m_parent, 1272);
    files.SetHost(&m_host);
    files.setGeometry(0, 100, 150, 100);
    files.show();
    files.AddPlayListFile(L"first.mp4", L"/rec/first.mp4");
    files.AddPlayListFile(L"second.mp4", L"/rec/second.mp4");
    // Local files, linked to a box: the file plays in state 17 and is marked.
    m_host.calls.clear();
    m_host.idle = false;
    DoubleClick(files, 1);
    EXPECT_EQ(m_host.lastText, L"/rec/second.mp4");
    // The file must start before the state changes and the controls follow. The state depends on
    // NetIdle: 17 when it answers false, 11 when it answers true.
    EXPECT_EQ(m_host.calls, (std::vector<std::string>{"play", "state 17", "update 4369"}));
    EXPECT_EQ(Marked(files), std::vector<int>{2});
    // Enter plays the selection; idle, it is state 11; a failed play changes nothing.
    m_host.calls.clear();
    m_host.idle = true;
    files.SetCurSel(0);
    QTest::keyClick(&files, Qt::Key_Return);
    EXPECT_EQ(m_host.lastText, L"/rec/first.mp4");
    EXPECT_EQ(m_host.calls, (std::vector<std::string>{"play", "state 11", "update 4369"}));
    m_host.calls.clear();
    // With a failed play the sequence stops after "play": neither the state nor the controls are
    // touched.
    m_host.playOk = false;
    files.SetCurSel(1);
    QTest::keyClick(&files, Qt::Key_Enter);
    EXPECT_EQ(m_host.calls, (std::vector<std::string>{"play"}));
    m_host.calls.clear();
    QTest::keyClick(&files, Qt::Key_Delete);
    EXPECT_EQ(m_host.calls, (std::vector<std::string>{"delete"}));

    // The box's recordings: each row names its piece.
    m_host.calls.clear();
    // From here the same double click takes the box path, which passes a row number instead of a
    // file path. The local entries are dropped first, so the ids start again at 1.
    m_host.boxFiles = true;
    files.ResetContent();
    files.AddItem(L"#20240101.mp4");
    files.AddItem(L"   20240102.mp4");
    DoubleClick(files, 0);
    EXPECT_EQ(m_host.lastText, L"0");
    DoubleClick(files, 1);
    EXPECT_EQ(m_host.lastText, L"1");
    // The row is selected before playing starts, and the current id is set last. Row 1 therefore
    // shows up as "1" in lastText and as "current 2" here.
    EXPECT_EQ(m_host.calls, (std::vector<std::string>{"select box file", "play box files", "current 1",
                                                       "select box file", "play box files", "current 2"}));
    m_parent.hide();
}

TEST_F(Lists, AnIdAddedTwiceKeepsOneRowAndAGapNeverLosesTheMark)
{
    CAdvListBox<Data_Info> list(&m_parent, 32932);
    list.SetHost(&m_host);
    list.setGeometry(0, 0, 150, 100);
    list.AddItemWithId(L"Old", 5);
    // Adding a known id replaces the name in both the record and the visible row, so the two can't
    // drift apart.
    list.AddItemWithId(L"New", 5);
    EXPECT_EQ(list.GetCount(), 1);
    std::wstring name;
    list.GetItemName(5, name);
    EXPECT_EQ(name, L"New");
    EXPECT_EQ(list.item(0)->text(), QStringLiteral("New"));

    // With 5 already there, rows 0 to 3 hold ids 5, 6, 9 and 10. Stepping by id would look for 7
    // after 6 and find nothing, so the arrows have to step by row.
    for (int id : {6, 9, 10})
        list.AddItemWithId(L"ch", id);
    list.setCurrentRow(1);  // id 6
    QTest::keyClick(&list, Qt::Key_Down);
    EXPECT_EQ(Marked(list), std::vector<int>{9});
    EXPECT_EQ(list.GetCurSelId(1), 9);
    QTest::keyClick(&list, Qt::Key_Up);
    EXPECT_EQ(Marked(list), std::vector<int>{6});
    QTest::keyClick(&list, Qt::Key_Up);
    QTest::keyClick(&list, Qt::Key_Up);  // at the top: stays
    EXPECT_EQ(Marked(list), std::vector<int>{5});
}

}  // namespace
