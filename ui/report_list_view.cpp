#include "report_list_view.h"

#include <QHeaderView>
#include <QTableWidgetItem>

ReportListView::ReportListView(QWidget* parent) : QTableWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    verticalHeader()->setVisible(false);
    // Rows as tall as a line of the list's font plus a little air, like a report list.
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    SetExtendedStyle(0);
}

int ReportListView::InsertColumn(int column, const QString& header, int width) {
    column = qBound(0, column, columnCount());
    insertColumn(column);
    auto* item = new QTableWidgetItem(header);
    item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setHorizontalHeaderItem(column, item);
    setColumnWidth(column, width);
    return column;
}

void ReportListView::SetExtendedStyle(unsigned style) {
    extendedStyle_ = style;
    setShowGrid((style & LVS_EX_GRIDLINES) != 0);
    setSelectionBehavior((style & LVS_EX_FULLROWSELECT) ? QAbstractItemView::SelectRows
                                                        : QAbstractItemView::SelectItems);
}

int ReportListView::AppendItem(const QString& label) {
    const int row = rowCount();
    insertRow(row);
    SetItemText(row, 0, label);
    return row;
}

void ReportListView::SetItemText(int row, int column, const QString& text) {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return;
    if (QTableWidgetItem* existing = item(row, column)) {
        existing->setText(text);
        return;
    }
    auto* created = new QTableWidgetItem(text);
    created->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    if (const QTableWidgetItem* first = item(row, 0)) created->setToolTip(first->toolTip());
    setItem(row, column, created);
}

QString ReportListView::GetItemText(int row, int column) const {
    const QTableWidgetItem* found = item(row, column);
    return found ? found->text() : QString();
}

void ReportListView::SetRowToolTip(int row, const QString& text) {
    if (row < 0 || row >= rowCount()) return;
    for (int column = 0; column < columnCount(); ++column) {
        if (QTableWidgetItem* cell = item(row, column)) cell->setToolTip(text);
    }
}

QString ReportListView::GetRowToolTip(int row) const {
    const QTableWidgetItem* first = item(row, 0);
    return first ? first->toolTip() : QString();
}

void ReportListView::DeleteAllItems() { setRowCount(0); }
