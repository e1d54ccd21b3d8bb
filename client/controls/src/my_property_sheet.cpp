/*
 * A property sheet that replaces the tab bar with a list of page titles at the left and uses fixed
 * positions for list, page and buttons. Titles are matched to pages by index and copied into the
 * list by FillPageList. A click goes through OnClickPageList to SetActivePage, and
 * OnActivePageChanged then brings list, title and m_nCurPage back in line with the page that is
 * really active. The rows are painted by DrawPageListItem, called from the delegate.
 */
#include "controls/my_property_sheet.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabBar>

#include <algorithm>

#include "controls/cell_font.h"
#include "controls/skin_loader.h"
#include "platform/ui/commands.h"
#include "platform/ui/prompter.h"

namespace {

// The sheet's fixed places, in its client coordinates.
const QRect kPageRect(151, 40, 398, 352);
const QRect kListRect(12, 40, 128, 330);
// The title beside the skin's icon in the strip above the page list and page.
const QRect kTitleRect(42, 8, 586 - 42 - 10, 24);
constexpr int kButtonsTop = 405, kButtonW = 70, kButtonH = 24;
// Left edges by button id. With a width of 70 the buttons stand 10 pixels apart: the first ends at
// 370, the next starts at 380.
const std::pair<int, int> kButtonsLeft[] = {{IDOK, 300}, {IDCANCEL, 380}, {ID_APPLY_NOW, 460}};

}  // namespace

// Draws the page list's rows as the sheet wants them.
class PageListDelegate : public QStyledItemDelegate {
public:
    // The sheet is the delegate's parent and so destroys it; an item view does not take ownership
    // of its delegate.
    explicit PageListDelegate(CMyPropertySheet* sheet) : QStyledItemDelegate(sheet), m_sheet(sheet) {}
    void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const override
    {
        // DrawPageListItem changes pen, brush, font and render hints, and the view uses the same
        // painter for the next row.
        p->save();
        m_sheet->DrawPageListItem(*p, opt.rect, index.row(), (opt.state & QStyle::State_Selected) != 0);
        p->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        // The row height comes from m_listFont, although the text is drawn in the smaller
        // m_itemFont. Changing m_listFont therefore changes the row spacing and not the lettering.
        return QSize(kListRect.width(), QFontMetrics(m_sheet->m_listFont).height());
    }

private:
    CMyPropertySheet* m_sheet;
};

// The start page is stored unchecked, because pages may still be added; OnInitDialog clamps it.
CMyPropertySheet::CMyPropertySheet(const QString& caption, QWidget* parent, UINT iSelectPage)
    : CPropertySheet(caption, parent, iSelectPage), m_nCurPage(int(iSelectPage)), m_nFirstPage(int(iSelectPage))
{
    m_itemFont = CellHeightFont(QStringLiteral("Arial"), 15, true);
}

// Titles have to be added in page order. The return value is the new count, so the first title
// gives 1, not its index 0.
int CMyPropertySheet::AddPageTitle(std::wstring title)
{
    m_titles.push_back(std::move(title));
    return int(m_titles.size());
}

void CMyPropertySheet::ClearPageTitles()
{
    m_titles.clear();
}

void CMyPropertySheet::SetTitle(const std::wstring& title)
{
    // Text beyond kTitleChars is cut off. The label exists only once OnInitDialog has made it;
    // until then just the string is kept, and OnInitDialog sets the title again from the selected
    // row.
    m_szTitle = title.substr(0, kTitleChars);
    if (m_titleStrip)
        m_titleStrip->setText(QString::fromStdWString(m_szTitle));
}

void CMyPropertySheet::FillPageList()
{
    // Clearing also drops the selection, so callers have to select a row again afterwards.
    m_pageList->clear();
    // A page without a title gets an empty one.
    for (int i = 0; i < GetPageCount(); ++i) {
        const std::wstring title = i < int(m_titles.size()) ? m_titles[size_t(i)] : std::wstring();
        m_pageList->addItem(QString::fromStdWString(title));
    }
}

// Needed to show titles or pages changed after the sheet was opened. Before OnInitDialog there is
// no list and this does nothing, as the list is filled there anyway.
void CMyPropertySheet::RebuildPageList()
{
    if (!m_pageList)
        return;
    FillPageList();
    m_bFirstPaint = 1;
    const int active = GetActiveIndex();
    if (QListWidgetItem* it = m_pageList->item(active)) {
        it->setSelected(true);
        SetTitle(it->text().toStdWString());
    }
}

BOOL CMyPropertySheet::OnInitDialog()
{
    // With 3 pages a start page of 5 becomes 2; with no pages it becomes 0. The result is stored
    // in m_psh before the base class shows the first page.
    m_nFirstPage = GetPageCount() > 0 ? std::clamp(m_nFirstPage, 0, GetPageCount() - 1) : 0;
    m_psh.nStartPage = UINT(m_nFirstPage);
    m_nCurPage = m_nFirstPage;
    m_rcPage = kPageRect;
    // The list exists before the base shows the first page, so that page's
    // activation finds it.
    m_pageList = new QListWidget(this);
    SetControlId(m_pageList, kPageListId);
    m_pageList->setItemDelegate(new PageListDelegate(this));
    m_pageList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pageList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pageList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pageList->setFrameShape(QFrame::NoFrame);
    m_pageList->setUniformItemSizes(true);
    QPalette pal = m_pageList->palette();
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::Text, Qt::black);
    m_pageList->setPalette(pal);
    m_listFont = QFont(QStringLiteral("Arial"), 24);
    m_pageList->setFont(m_listFont);
    // Both objects are watched because Qt delivers key presses to the list itself but mouse events
    // to its viewport.
    m_pageList->installEventFilter(this);
    m_pageList->viewport()->installEventFilter(this);
    connect(m_pageList, &QListWidget::clicked, this, [this](const QModelIndex& index) { OnClickPageList(index.row()); });

    // The list has no rows yet at this point, so an OnActivePageChanged during this call updates
    // m_nCurPage and finds no item to select.
    const BOOL result = CPropertySheet::OnInitDialog();
    m_bFirstPaint = 1;
    // Without the picture the sheet opens the same, without a background.
    m_hBackground = LoadSkinImageFile(".\\skins\\DlgBack.png");
    m_titleStrip = new QLabel(this);
    m_titleStrip->setObjectName(QStringLiteral("SheetTitle"));
    m_titleStrip->setGeometry(kTitleRect);
    m_titleStrip->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_titleStrip->setTextFormat(Qt::PlainText);
    QFont titleFont(QStringLiteral("DejaVu Sans"));
    titleFont.setPixelSize(15);
    titleFont.setBold(true);
    m_titleStrip->setFont(titleFont);
    // Light text on the skin's dark strip; without the picture the default colours stay readable.
    if (!m_hBackground.isNull()) {
        QPalette titlePal = m_titleStrip->palette();
        titlePal.setColor(QPalette::WindowText, QColor(0xE8, 0xEA, 0xED));
        m_titleStrip->setPalette(titlePal);
    }
    // The page list takes over the job of the tabs, so the tab control is kept but not shown.
    GetTabControl()->hide();
    FillPageList();
    m_pageList->setGeometry(kListRect);
    if (QListWidgetItem* it = m_pageList->item(m_nCurPage)) {
        it->setSelected(true);
        SetTitle(it->text().toStdWString());
    }
    resize(kSheetSize);
    return result;
}

void CMyPropertySheet::LayOut()
{
    // The base layout runs first, and the fixed positions then override it; in the other order
    // they would be lost. Buttons the sheet doesn't have come back null and are skipped.
    CPropertySheet::LayOut();
    SetPageRect(kPageRect);
    for (const auto& [id, left] : kButtonsLeft)
        if (QPushButton* b = GetButton(id))
            b->setGeometry(left, kButtonsTop, kButtonW, kButtonH);
    if (m_pageList)
        m_pageList->setGeometry(kListRect);
    resize(kSheetSize);
}

void CMyPropertySheet::OnActivePageChanged()
{
    // The list follows the active page, whatever changed it.
    m_nCurPage = GetActiveIndex();
    if (!m_pageList)
        return;
    if (QListWidgetItem* it = m_pageList->item(m_nCurPage)) {
        // Keeps the list quiet while its current row is moved from code, since the page has
        // already changed.
        const QSignalBlocker block(m_pageList);
        m_pageList->setCurrentItem(it);
        it->setSelected(true);
        SetTitle(it->text().toStdWString());
    }
}

void CMyPropertySheet::OnClickPageList(int item)
{
    // A negative item comes from eventFilter, for a press that hit no row.
    if (item < 0) {
        // Below the titles: the current page stays selected.
        if (QListWidgetItem* it = m_pageList->item(m_nCurPage))
            it->setSelected(true);
        return;
    }
    if (item == m_nCurPage)
        return;
    QListWidgetItem* it = m_pageList->item(item);
    if (!it)
        return;
    // The title is set ahead of the page change. If the page refuses to be left, the closing
    // OnActivePageChanged puts the old title and row back.
    SetTitle(it->text().toStdWString());
    SetActivePage(item);
    if (CPropertyPage* page = GetActivePage())
        page->setGeometry(QRect(m_rcPage.topLeft(), kPageSize));
    m_pageList->setFocus();
    // A refused change leaves the list on the page that stayed.
    OnActivePageChanged();
}

// Returning true ends the event here, before the list can act on it. That confines page changes
// from the list to plain clicks: double clicks, right presses, context menus and the Up and Down
// keys are dropped.
bool CMyPropertySheet::eventFilter(QObject* watched, QEvent* e)
{
    if (m_pageList && (watched == m_pageList || watched == m_pageList->viewport())) {
        switch (e->type()) {
        case QEvent::MouseButtonDblClick:
            return true;
        case QEvent::MouseButtonPress: {
            auto* me = static_cast<QMouseEvent*>(e);
            if (me->button() == Qt::RightButton)
                return true;
            // The view emits clicked only for a valid row, so a press on the empty area has to be
            // passed on by hand.
            if (!m_pageList->indexAt(me->position().toPoint()).isValid()) {
                OnClickPageList(-1);
                return true;
            }
            break;
        }
        case QEvent::ContextMenu:
            return true;
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent*>(e)->key();
            if (key == Qt::Key_Up || key == Qt::Key_Down)
                return true;
            break;
        }
        default:
            break;
        }
    }
    return CPropertySheet::eventFilter(watched, e);
}

void CMyPropertySheet::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (!m_hBackground.isNull())
        p.drawImage(rect(), m_hBackground);
    if (m_pageList) {
        p.setPen(Qt::white);
        p.setBrush(Qt::NoBrush);
        // An outline is drawn one pixel larger than its rectangle, so shifting just the top left
        // corner puts the frame right outside the list: for x 12 to 139 the lines fall on 11 and
        // 140.
        p.drawRect(m_pageList->geometry().adjusted(-1, -1, 0, 0));
    }
}

void CMyPropertySheet::DrawPageListItem(QPainter& p, const QRect& rect, int row, bool selected)
{
    const QListWidgetItem* it = m_pageList->item(row);
    if (!it)
        return;
    QRect r = rect;
    // The first row starts 3 pixels lower to leave a gap at the top. The fills below still use the
    // unshifted rect, so that gap is painted as well.
    if (row == 0)
        r.setTop(r.top() + 3);
    const int h = rect.height();
    const QFontMetrics fm(m_itemFont);
    // Centred on the full row height. For a row 37 high and a font 17 high the text starts 10
    // below the row's top; in row 0 it is 3 + 10 - 1 = 12.
    const int textY = r.top() + (h - fm.height()) / 2 - (row == 0 ? 1 : 0);
    const QRect text(r.left() + 3 + 13, textY, r.width() - 16, fm.height());
    p.setFont(m_itemFont);
    // On the first paint the current row is drawn as selected even if the view doesn't report it
    // so; the flag is cleared once that row has been drawn.
    const bool first = m_bFirstPaint && row == m_nCurPage;
    if (selected || first) {
        if (first)
            m_bFirstPaint = 0;
        p.fillRect(rect, Qt::white);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(QPen(QColor(178, 212, 245), 1));
        // The plate's blue a shade deeper than RGB(47,144,177), on which the
        // white title read at 3.7:1 only.
        p.setBrush(QColor(40, 122, 150));
        // The half pixels centre the 1-pixel outline on whole pixels. In a row from 0 to 36 the
        // plate covers y 3 to 36, and in x it covers 110 pixels from 9, so the text at 16 sits 7
        // pixels inside it.
        p.drawRoundedRect(QRectF(r.left() + 3 + 6 + 0.5, r.top() + 3 + 0.5, 110 - 1, r.bottom() + 1 - (r.top() + 3) - 1),
                          1, 1);
        p.setPen(Qt::white);
    } else {
        p.fillRect(rect, Qt::white);
        p.setPen(Qt::black);
    }
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, it->text());
}
