// The wizard's list control, always in report view: columns set from one
// heading text, and per row a record of the owner's user data and of a text
// and a background colour for each cell, in which the cell is painted.
// Rows get their record with AttachRowRecord right after InsertItem; a row
// without one is painted in the default colours. A cell cut short shows its
// whole text in a tip. The space bar never
// toggles a check box; with the check-box style 0 the rows have none.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QTableWidget>

#include <cstdint>
#include <memory>
#include <vector>

struct ReportRowRecord {
  std::uintptr_t userData = 0;
  std::vector<QColor> textColors;  // one per column
  std::vector<QColor> backColors;
};

class CReportCtrl : public QTableWidget {
  Q_OBJECT
 public:
  explicit CReportCtrl(QWidget* parent = nullptr, int id = 0);
  ~CReportCtrl() override;

  // "name[,width[,alignment]]" descriptions separated by ';' (empty ones
  // skipped); width in pixels, 100 when absent, 0 hides the column;
  // alignment 1 centred, 2 right, else left. Removes all rows and columns
  // first. True when at least one column was added.
  bool SetHeadings(const QString& headings);
  // Appends or inserts a column; every row record gets a default colour pair there.
  int InsertColumn(int column, const QString& name, int alignment = 0, int width = 100);
  bool DeleteColumn(int column);

  // Inserts a row (text in column 0) at row, or at the end; returns its index.
  int InsertItem(int row, const QString& text);
  bool SetItemText(int row, int column, const QString& text);
  QString GetItemText(int row, int column) const;
  // Gives the row its record; the record's user data takes the row's item data.
  bool AttachRowRecord(int row);
  const ReportRowRecord* RowRecord(int row) const;
  bool SetItemData(int row, std::uintptr_t data);
  std::uintptr_t GetItemData(int row) const;
  bool SetItemColors(int row, int column, const QColor& text, const QColor& back);
  bool DeleteItem(int row);
  // Frees every row's record and deletes the rows; returns the former count.
  int DeleteAllItems();
  int GetItemCount() const { return rowCount(); }

  // 1 (the default) shows a check box on each row, 0 none.
  void SetCheckboxStyle(int style);
  int CheckboxStyle() const { return m_nCheckboxStyle; }
  // The small images cells can show.
  void SetImageList(const std::vector<QPixmap>& images);
  bool SetItemImage(int row, int column, int image);
  // The image a cell shows, -1 for none.
  int GetItemImage(int row, int column) const;

  QColor DefaultTextColor() const;
  QColor DefaultBackColor() const;

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  ReportRowRecord* Record(int row) const;
  QTableWidgetItem* Cell(int row, int column);

  std::vector<Qt::Alignment> m_alignments;  // per column
  std::vector<QPixmap> m_images;
  int m_nCheckboxStyle = 1;
};
