/*
 * Extends a table widget into a report list with a value per row, colours and pictures per cell,
 * and optional check boxes. A row's value first sits in the item data of column 0; AttachRowRecord
 * moves it into a heap record that also holds a text and a back colour for each column, which the
 * delegate reads when it paints. The list owns these records, so rows must be removed through
 * DeleteItem or DeleteAllItems, which free them. The colour vectors and m_alignments are indexed
 * by column and have to change along with the columns.
 */
#include "setup/report_ctrl.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QHelpEvent>
#include <QStyledItemDelegate>
#include <QToolTip>

#include <algorithm>

#include "platform/ui/commands.h"

namespace {

// Item data of column 0: the owner's value, and the row's record once attached.
constexpr int kItemDataRole = Qt::UserRole;
constexpr int kRecordRole = Qt::UserRole + 1;
constexpr int kImageRole = Qt::UserRole + 2;

// 1 centres and 2 aligns right; other numbers, among them the 0 SetHeadings uses when none is
// given, align left.
Qt::Alignment AlignmentFlags(int alignment) {
  switch (alignment) {
    case 1: return Qt::AlignHCenter | Qt::AlignVCenter;
    case 2: return Qt::AlignRight | Qt::AlignVCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
  }
}

// Paints each cell in its row record's colours (selected rows keep the
// selection colours).
class RecordColorDelegate : public QStyledItemDelegate {
 public:
  explicit RecordColorDelegate(CReportCtrl* list) : QStyledItemDelegate(list), list_(list) {}

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    const ReportRowRecord* r = list_->RowRecord(index.row());
    const auto c = static_cast<std::size_t>(index.column());
    // A row without a record, or a column its record does not cover, keeps the look the base class
    // chose.
    if (!r || c >= r->textColors.size()) return;
    option->backgroundBrush = r->backColors[c];
    option->palette.setColor(QPalette::Text, r->textColors[c]);
    // The style's hover and focus tints would hide the cell's own colour.
    option->state &= ~(QStyle::State_MouseOver | QStyle::State_HasFocus);
  }

 public:
  // A cell too narrow for its text (a long network name) shows the whole
  // text in a tip; a cell that shows it all has none.
  bool helpEvent(QHelpEvent* e, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override {
    if (e->type() != QEvent::ToolTip || !view) return QStyledItemDelegate::helpEvent(e, view, option, index);
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QStyle* style = view->style();
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    // The text is drawn with this margin on both sides, so it counts twice: a rectangle 100 wide
    // with a margin of 3 leaves 94 for the text.
    const int room = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, view).width() - 2 * margin;
    if (!opt.text.isEmpty() && opt.fontMetrics.horizontalAdvance(opt.text) > room)
      QToolTip::showText(e->globalPos(), opt.text, view->viewport(), view->visualRect(index));
    else
      QToolTip::hideText();
    return true;
  }

 private:
  CReportCtrl* list_;
};

}  // namespace

CReportCtrl::CReportCtrl(QWidget* parent, int id) : QTableWidget(parent) {
  if (id) SetControlId(this, id);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setShowGrid(false);
  setWordWrap(false);
  verticalHeader()->hide();
  // Lets a column be as narrow as its heading asks, down to 0; the header's own minimum would
  // widen it.
  horizontalHeader()->setMinimumSectionSize(0);
  horizontalHeader()->setHighlightSections(false);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setItemDelegate(new RecordColorDelegate(this));
}

// The items hold the records only as numbers, so Qt would destroy the items without freeing the
// records.
CReportCtrl::~CReportCtrl() { DeleteAllItems(); }

// The active colours: a row attached while the list is disabled keeps them.
QColor CReportCtrl::DefaultTextColor() const { return palette().color(QPalette::Active, QPalette::Text); }
QColor CReportCtrl::DefaultBackColor() const { return palette().color(QPalette::Active, QPalette::Base); }

bool CReportCtrl::SetHeadings(const QString& headings) {
  // Rows go first, so their records are freed before the columns they are reached through
  // disappear.
  DeleteAllItems();
  while (columnCount() > 0) DeleteColumn(columnCount() - 1);
  int added = 0;
  // Each heading is "name,width,alignment", parted by semicolons: "Name,120,2;State" makes a
  // right-aligned column 120 wide and a left-aligned one 100 wide. A width that is not a number
  // becomes 0.
  for (const QString& description : headings.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
    const QStringList parts = description.split(QLatin1Char(','));
    const int width = parts.size() > 1 ? parts[1].trimmed().toInt() : 100;
    const int alignment = parts.size() > 2 ? parts[2].trimmed().toInt() : 0;
    InsertColumn(columnCount(), parts[0], alignment, width);
    ++added;
  }
  return added > 0;
}

int CReportCtrl::InsertColumn(int column, const QString& name, int alignment, int width) {
  // A position outside the range goes to the nearer end: with 3 columns, 9 appends at 3 and -1
  // inserts at 0.
  column = std::clamp(column, 0, columnCount());
  insertColumn(column);
  auto* head = new QTableWidgetItem(name);
  head->setTextAlignment(AlignmentFlags(alignment));
  setHorizontalHeaderItem(column, head);
  horizontalHeader()->resizeSection(column, std::max(0, width));
  m_alignments.insert(m_alignments.begin() + column, AlignmentFlags(alignment));
  for (int row = 0; row < rowCount(); ++row) {
    if (ReportRowRecord* r = Record(row)) {
      // Inserted at the new column's index, so the colours of the columns after it move along with
      // their cells.
      r->textColors.insert(r->textColors.begin() + column, DefaultTextColor());
      r->backColors.insert(r->backColors.begin() + column, DefaultBackColor());
    }
  }
  return column;
}

bool CReportCtrl::DeleteColumn(int column) {
  if (column < 0 || column >= columnCount()) return false;
  // Done before removeColumn, because the records are reached through the items of column 0.
  for (int row = 0; row < rowCount(); ++row) {
    if (ReportRowRecord* r = Record(row)) {
      r->textColors.erase(r->textColors.begin() + column);
      r->backColors.erase(r->backColors.begin() + column);
    }
  }
  removeColumn(column);
  m_alignments.erase(m_alignments.begin() + column);
  return true;
}

// Makes a cell's item on first use, with its column's alignment and no editable flag. Null means
// that the row or column does not exist, which the setters report as false; the range check also
// guards the index into m_alignments.
QTableWidgetItem* CReportCtrl::Cell(int row, int column) {
  if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return nullptr;
  QTableWidgetItem* it = item(row, column);
  if (!it) {
    it = new QTableWidgetItem;
    it->setTextAlignment(m_alignments[static_cast<std::size_t>(column)]);
    it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    setItem(row, column, it);
  }
  return it;
}

int CReportCtrl::InsertItem(int row, const QString& text) {
  if (columnCount() == 0) return -1;
  // A row out of range appends, so callers should go on with the returned row, not the one they
  // passed.
  if (row < 0 || row > rowCount()) row = rowCount();
  insertRow(row);
  QTableWidgetItem* first = Cell(row, 0);
  first->setText(text);
  if (m_nCheckboxStyle) {
    first->setFlags(first->flags() | Qt::ItemIsUserCheckable);
    first->setCheckState(Qt::Unchecked);
  }
  return row;
}

bool CReportCtrl::SetItemText(int row, int column, const QString& text) {
  QTableWidgetItem* it = Cell(row, column);
  if (!it) return false;
  it->setText(text);
  return true;
}

QString CReportCtrl::GetItemText(int row, int column) const {
  // Read with item rather than Cell, so that looking at an untouched cell does not create one.
  const QTableWidgetItem* it = item(row, column);
  return it ? it->text() : QString();
}

// The pointer is kept as a number in the item data. A row that has none converts to 0, so null
// stands both for a row without a record and for a row that does not exist.
ReportRowRecord* CReportCtrl::Record(int row) const {
  const QTableWidgetItem* it = item(row, 0);
  return it ? reinterpret_cast<ReportRowRecord*>(it->data(kRecordRole).value<quintptr>()) : nullptr;
}

const ReportRowRecord* CReportCtrl::RowRecord(int row) const { return Record(row); }

bool CReportCtrl::AttachRowRecord(int row) {
  QTableWidgetItem* it = Cell(row, 0);
  // A row that already has a record is refused, since a second one would leak the first and lose
  // its colours.
  if (!it || Record(row)) return false;
  auto* r = new ReportRowRecord;
  // Takes over the value set so far; from here on SetItemData and GetItemData use the record's
  // copy and the item's is no longer read.
  r->userData = static_cast<std::uintptr_t>(it->data(kItemDataRole).value<quintptr>());
  r->textColors.assign(static_cast<std::size_t>(columnCount()), DefaultTextColor());
  r->backColors.assign(static_cast<std::size_t>(columnCount()), DefaultBackColor());
  it->setData(kRecordRole, QVariant::fromValue(reinterpret_cast<quintptr>(r)));
  return true;
}

bool CReportCtrl::SetItemData(int row, std::uintptr_t data) {
  if (ReportRowRecord* r = Record(row)) {
    r->userData = data;
    return true;
  }
  QTableWidgetItem* it = Cell(row, 0);
  if (!it) return false;
  it->setData(kItemDataRole, QVariant::fromValue(static_cast<quintptr>(data)));
  return true;
}

// 0 comes back for a missing row and for a row with no value set, so it cannot be told from a
// stored 0.
std::uintptr_t CReportCtrl::GetItemData(int row) const {
  if (const ReportRowRecord* r = Record(row)) return r->userData;
  const QTableWidgetItem* it = item(row, 0);
  return it ? static_cast<std::uintptr_t>(it->data(kItemDataRole).value<quintptr>()) : 0;
}

bool CReportCtrl::SetItemColors(int row, int column, const QColor& text, const QColor& back) {
  ReportRowRecord* r = Record(row);
  const auto c = static_cast<std::size_t>(column);
  if (!r || column < 0 || c >= r->textColors.size()) return false;
  r->textColors[c] = text;
  r->backColors[c] = back;
  // A cell never written has no item to give its rectangle, so the whole view is repainted
  // instead.
  if (QTableWidgetItem* it = item(row, column)) viewport()->update(visualItemRect(it));
  else viewport()->update();
  return true;
}

bool CReportCtrl::DeleteItem(int row) {
  if (row < 0 || row >= rowCount()) return false;
  ReportRowRecord* r = Record(row);
  // The item forgets the pointer before the record is freed, so a lookup set off by removeRow
  // finds no record instead of freed memory.
  if (QTableWidgetItem* it = item(row, 0)) it->setData(kRecordRole, QVariant());
  delete r;
  removeRow(row);
  return true;
}

int CReportCtrl::DeleteAllItems() {
  const int count = rowCount();
  // Holds back painting while the rows go; switching updates on again repaints the view once.
  setUpdatesEnabled(false);
  for (int row = 0; row < count; ++row) {
    ReportRowRecord* r = Record(row);
    if (QTableWidgetItem* it = item(row, 0)) it->setData(kRecordRole, QVariant());
    delete r;
  }
  // Drops the rows but keeps the columns and their headings, so the list can be filled again.
  setRowCount(0);
  setUpdatesEnabled(true);
  return count;
}

void CReportCtrl::SetCheckboxStyle(int style) {
  m_nCheckboxStyle = style ? 1 : 0;
  for (int row = 0; row < rowCount(); ++row) {
    QTableWidgetItem* it = item(row, 0);
    if (!it) continue;
    if (m_nCheckboxStyle) {
      it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
      // Turning the style on, even when it is on already, unchecks every row.
      it->setCheckState(Qt::Unchecked);
    } else {
      it->setFlags(it->flags() & ~Qt::ItemIsUserCheckable);
      // Clearing the flag alone would leave the box visible: the view draws one as long as this
      // role holds a value.
      it->setData(Qt::CheckStateRole, QVariant());
    }
  }
}

void CReportCtrl::SetImageList(const std::vector<QPixmap>& images) {
  // Cells that already show a picture keep it, since their icons hold their own pixmaps.
  m_images = images;
  // Cells show the images at their own size.
  if (!m_images.empty()) setIconSize(m_images.front().size());
}

bool CReportCtrl::SetItemImage(int row, int column, int image) {
  QTableWidgetItem* it = Cell(row, column);
  // image counts from 0 in the list given to SetImageList; a bad index leaves the cell's picture
  // as it was.
  if (!it || image < 0 || image >= static_cast<int>(m_images.size())) return false;
  // A selected row shows the picture as it is, on a light plate: the
  // style's selected look tints it into the selection's colour, where a
  // signal picture's blue bars disappear.
  const QPixmap& pic = m_images[static_cast<std::size_t>(image)];
  QPixmap plate(pic.size());
  plate.fill(Qt::transparent);
  {
    // The inner block ends the painter before the plate is handed to the icon.
    QPainter p(&plate);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(plate.rect()), 3, 3);
    p.drawPixmap(0, 0, pic);
  }
  QIcon icon(pic);
  icon.addPixmap(plate, QIcon::Selected);
  it->setIcon(icon);
  // Kept beside the icon, because GetItemImage could not find the index from the icon itself.
  it->setData(kImageRole, image);
  return true;
}

int CReportCtrl::GetItemImage(int row, int column) const {
  const QTableWidgetItem* it = item(row, column);
  if (!it) return -1;
  const QVariant v = it->data(kImageRole);
  // An unset role would convert to 0, which is a real index, so it is tested first.
  return v.isValid() ? v.toInt() : -1;
}

void CReportCtrl::keyPressEvent(QKeyEvent* e) {
  // The keyboard never toggles a row's check box.
  if (e->key() == Qt::Key_Space) {
    // The base class would toggle the current cell's box on this key; the mouse still can.
    e->accept();
    return;
  }
  QTableWidget::keyPressEvent(e);
}
