/*
 * Shows a list whose rows are painted by the list's own DrawItem, with no background behind them.
 * The delegate installed in the constructor is the link: Qt asks it to size and paint each row,
 * and it hands both jobs back to the list. DrawRowText picks a row's colour and shortens text that
 * is too wide. A row's integer travels in Qt::UserRole, written by AppendRow and read by
 * GetItemData. A left press on empty space goes to the host, which by default moves the top-level
 * window.
 */
#include "controls/adv_list_box.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QWindow>

#include "controls/control_messages.h"
#include "platform/ui/commands.h"

namespace {

// Serves each list whose m_pHost is null, so Host() can return a reference and its callers need no
// null check.
TZ_UI_ListHost g_defaultListHost;

}  // namespace

// Hands each row to its list's DrawItem, at the list's fixed item height.
class AdvListDelegate : public QStyledItemDelegate {
public:
    explicit AdvListDelegate(CAdvListBoxBase* list) : QStyledItemDelegate(list), m_list(list) {}
    void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const override
    {
        // One painter serves row after row, so pen or font changes made in DrawItem must not leak
        // into the next row.
        p->save();
        m_list->DrawItem(*p, opt.rect, index.row(), (opt.state & QStyle::State_Selected) != 0);
        p->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        return QSize(m_list->viewport()->width(), m_list->GetItemHeight());
    }

private:
    CAdvListBoxBase* m_list;
};

void TZ_UI_ListHost::DragOwner(QWidget* list)
{
    if (QWidget* w = list ? list->window() : nullptr)
        if (QWindow* h = w->windowHandle())
            h->startSystemMove();
}

CAdvListBoxBase::CAdvListBoxBase(QWidget* parent, int id) : QListWidget(parent)
{
    SetControlId(this, id);
    setItemDelegate(new AdvListDelegate(this));
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    // Nothing paints a background: the skin picture under the list shows.
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setAttribute(Qt::WA_TranslucentBackground);
}

TZ_UI_ListHost& CAdvListBoxBase::Host() const
{
    return m_pHost ? *m_pHost : g_defaultListHost;
}

int CAdvListBoxBase::GetItemData(int row) const
{
    // -1 means that the row does not exist, so a stored -1 cannot be told apart from it.
    const QListWidgetItem* it = row >= 0 ? item(row) : nullptr;
    return it ? it->data(Qt::UserRole).toInt() : -1;
}

int CAdvListBoxBase::GetCurSel() const
{
    const QList<QListWidgetItem*> sel = selectedItems();
    return sel.isEmpty() ? -1 : row(sel.first());
}

void CAdvListBoxBase::SetCurSel(int r)
{
    if (r < 0 || r >= count()) {
        clearSelection();
        return;
    }
    item(r)->setSelected(true);
}

int CAdvListBoxBase::GetTopIndex() const
{
    // The scroll bar counts rows only because the constructor sets ScrollPerItem; with per-pixel
    // scrolling this would no longer be a row index.
    return count() == 0 ? 0 : verticalScrollBar()->value();
}

void CAdvListBoxBase::SetItemHeight(int h)
{
    if (h <= 0 || h == m_nItemHeight)
        return;
    m_nItemHeight = h;
    doItemsLayout();
}

int CAdvListBoxBase::VisibleCount() const
{
    // A row cut off at the bottom is not counted: 100 pixels at height 18 give 5. The result is at
    // least 1, even for a list lower than one row.
    return std::max(1, viewport()->height() / std::max(1, m_nItemHeight));
}

int CAdvListBoxBase::AppendRow(const std::wstring& text, int itemData)
{
    auto* it = new QListWidgetItem(QString::fromStdWString(text));
    it->setData(Qt::UserRole, itemData);
    addItem(it);
    return count() - 1;
}

void CAdvListBoxBase::SetListFont()
{
    if (m_font.family().isEmpty() || m_font.family() != QStringLiteral("Arial")) {
        m_font = QFont(QStringLiteral("Arial"), 8);
        setFont(m_font);
    }
}

void CAdvListBoxBase::Changed()
{
    viewport()->update();
    if (m_pRedrawWnd)
        m_pRedrawWnd->update();
}

QString ElideListText(const QString& text, const QFontMetrics& fm, int width)
{
    const int textWidth = fm.horizontalAdvance(text);
    if (textWidth <= width)
        return text;
    // One full-width character's width measures how many to drop.
    const int c = std::max(1, fm.horizontalAdvance(QChar(0x5BBD)));
    // The extra 3 makes room for the dots. With 20 characters, 260 pixels of text, a width of 200
    // and c = 12, 60 / 12 = 5 go, then 3 more, and 12 are kept.
    qsizetype keep = std::max<qsizetype>(0, text.size() - (textWidth - width) / c - 3);
    // The estimate can leave it a little wider than the row, its last dot
    // cut: one more character goes until it fits.
    while (keep > 0 && fm.horizontalAdvance(text.left(keep) + QStringLiteral("...")) > width)
        --keep;
    return text.left(keep) + QStringLiteral("...");
}

void CAdvListBoxBase::DrawRowText(QPainter& p, const QRect& rect, const std::wstring& text, bool selected,
                                  bool marked)
{
    // Selection wins over the mark: a row that is both is drawn white.
    const QColor colour = selected ? QColor(255, 255, 255) : marked ? QColor(47, 151, 255) : QColor(192, 192, 192);
    p.setFont(m_font);
    p.setPen(colour);
    const QString shown = ElideListText(QString::fromStdWString(text), QFontMetrics(m_font), rect.width());
    p.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

bool CAdvListBoxBase::RowTextCut(const std::wstring& text, int width) const
{
    return QFontMetrics(m_font).horizontalAdvance(QString::fromStdWString(text)) > width;
}

void CAdvListBoxBase::mousePressEvent(QMouseEvent* e)
{
    QListWidget::mousePressEvent(e);
    // Below the last item the list's owner is dragged by it.
    if (e->button() == Qt::LeftButton && !indexAt(e->position().toPoint()).isValid())
        Host().DragOwner(this);
}
