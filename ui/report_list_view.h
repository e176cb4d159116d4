#pragma once
#include <QColor>
#include <QString>
#include <QTableWidget>
#include <QTimer>
#include <vector>

#include "measure/list_columns.h"

// Extended style bits of a report list.
inline constexpr unsigned LVS_EX_GRIDLINES = 0x0001;
inline constexpr unsigned LVS_EX_FULLROWSELECT = 0x0020;
inline constexpr unsigned LVS_EX_FLATSB = 0x0100;

// A list of rows with left-aligned column headers (report view): single selection, no
// editing, no row headers. Rows are addressed by index, columns by position.
//
// Rows are shown in the order they were added unless the list is sorted (a header click).
// Row numbers of the methods below are the rows as shown; each row also keeps the index it
// was added under ("item"), which never changes while it lives, so a writer that addresses
// rows by their append index goes through RowOfItem().
class ReportListView : public QTableWidget {
    Q_OBJECT

public:
    explicit ReportListView(QWidget* parent = nullptr);

    // Inserts a left-aligned column that a header click sorts as `sort` says; returns its
    // position.
    int InsertColumn(int column, const QString& header, int width,
                     ColumnSort sort = ColumnSort::kFigure);

    unsigned GetExtendedStyle() const { return extendedStyle_; }
    // Grid lines and full-row selection take effect; flat scroll bars look no different here.
    void SetExtendedStyle(unsigned style);

    int GetItemCount() const { return rowCount(); }
    // Appends a row with `label` in column 0; returns the new row's index.
    int AppendItem(const QString& label);
    void SetItemText(int row, int column, const QString& text);
    QString GetItemText(int row, int column) const;
    // Tooltip of the whole row (every column); an empty text takes it away.
    void SetRowToolTip(int row, const QString& text);
    QString GetRowToolTip(int row) const;
    void DeleteAllItems();

    // The row that shows the item appended as number `item`, and back; -1 when there is none.
    int RowOfItem(int item) const;
    int ItemOfRow(int row) const;

    // Header clicks sort: first click ascending, second descending, third back to the order
    // rows were added. Numbers compare as numbers, texts without one (IDS_TIMEOUT, IDS_NONE)
    // come after every figure in both directions; a kAddress column compares by its leading
    // address.
    void SetSortable(bool sortable);
    // Column sorted by, or -1 for the order rows were added.
    int SortColumn() const { return sortColumn_; }
    Qt::SortOrder SortOrder() const { return sortOrder_; }
    void SortBy(int column, Qt::SortOrder order);
    void ClearSort() { SortBy(-1, Qt::AscendingOrder); }
    // Rows of a sorted list move at most this often as their figures change, so that a row
    // does not jump away under the pointer between two results.
    static constexpr int kResortMs = 1000;

    // Tints the row of `item` (-1: none), for example the recommended node.
    void SetMarkedItem(int item);
    static QColor MarkColor() { return QColor(0xFF, 0xF1, 0xC4); }  // a light amber
    int MarkedItem() const { return markedItem_; }

    // The first column takes the width the others leave, so that the columns never need a
    // horizontal scroll bar (also when the vertical one appears).
    void SetFitFirstColumn(bool fit);

    // Order of two cells of the sorted column (used by the cells' own comparison).
    bool CellLess(const QTableWidgetItem& a, const QTableWidgetItem& b) const;

protected:
    bool viewportEvent(QEvent* event) override;

private:
    void OnHeaderClicked(int column);
    void Resort();
    void FitFirstColumn();
    void PaintRow(int row, const QBrush& brush);
    QTableWidgetItem* NewCell(const QString& text) const;

    unsigned extendedStyle_ = 0;
    static constexpr int kMinFirstColumn = 60;
    std::vector<int> rowOf_;         // row of each item
    std::vector<ColumnSort> sorts_;  // by column
    int sortColumn_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    bool resortDue_ = false;
    QTimer resortTimer_;
    int markedItem_ = -1;
    bool fitFirstColumn_ = false;
};
