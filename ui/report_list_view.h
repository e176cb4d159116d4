#pragma once
#include <QString>
#include <QTableWidget>

// Extended style bits of a report list.
inline constexpr unsigned LVS_EX_GRIDLINES = 0x0001;
inline constexpr unsigned LVS_EX_FULLROWSELECT = 0x0020;
inline constexpr unsigned LVS_EX_FLATSB = 0x0100;

// A list of rows with left-aligned column headers (report view): single selection, no
// editing, no row headers. Rows are addressed by index, columns by position.
class ReportListView : public QTableWidget {
    Q_OBJECT

public:
    explicit ReportListView(QWidget* parent = nullptr);

    // Inserts a left-aligned column; returns its position.
    int InsertColumn(int column, const QString& header, int width);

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

private:
    unsigned extendedStyle_ = 0;
};
