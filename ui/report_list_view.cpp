/*
 * A QTableWidget that behaves like a report list. Each appended row gets a fixed item number,
 * stored on its cells under kItemRole, and rowOf_ maps item numbers to shown rows, so writers that
 * use append indexes still find their rows after a sort. Header clicks cycle through ascending,
 * descending and unsorted. Cells compare through ReportCell and CellLess, by leading address or
 * leading figure, with wordless cells last and append order breaking ties. Writes to the sorted
 * column only set resortDue_, and a timer that runs every kResortMs performs the resort and
 * rebuilds rowOf_. The view also tints a marked item and can stretch its first column to the free
 * width.
 */
#include "report_list_view.h"

#include <QEvent>
#include <QHeaderView>
#include <QTableWidgetItem>
#include <limits>

namespace {

// Each cell knows the item (append index) of its row, so that comparing two cells while the
// list sorts needs no search for their rows.
constexpr int kItemRole = Qt::UserRole + 1;

// Infinity marks "no figure"; CellLess tests it only by equality and never orders it numerically.
constexpr double kNoFigure = std::numeric_limits<double>::infinity();

// A cell that sorts by the figure it shows, through its list.
class ReportCell : public QTableWidgetItem {
public:
    using QTableWidgetItem::QTableWidgetItem;
    // Outside a table the cell falls back to the default text comparison.
    bool operator<(const QTableWidgetItem& other) const override {
        const auto* list = static_cast<const ReportListView*>(tableWidget());
        return list ? list->CellLess(*this, other) : QTableWidgetItem::operator<(other);
    }
};

// The leading dotted address of a label ("198.18.1.10-node 1"), as one number; none when the
// label does not start with one.
double AddressKey(const QString& text) {
    double key = 0;
    qsizetype i = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (i >= text.size() || text[i] != QLatin1Char('.')) return kNoFigure;
            ++i;
        }
        int value = 0, digits = 0;
        // Reading at most 4 digits keeps the value small: "10000" reads as 1000, which is above
        // 255 and so rejected.
        while (i < text.size() && text[i].isDigit() && digits < 4) {
            value = value * 10 + text[i].digitValue();
            ++i;
            ++digits;
        }
        if (digits == 0 || value > 255) return kNoFigure;
        key = key * 256 + value;
    }
    return key;
}

// The leading number of a figure ("30ms(...)", "2.5%"); none for a word (IDS_TIMEOUT,
// IDS_NONE) or an empty cell.
double FigureKey(const QString& text) {
    qsizetype end = 0;
    while (end < text.size() && (text[end].isDigit() || text[end] == QLatin1Char('.'))) ++end;
    if (end == 0) return kNoFigure;
    bool ok = false;
    const double value = QStringView(text).left(end).toDouble(&ok);
    return ok ? value : kNoFigure;
}

}  // namespace

ReportListView::ReportListView(QWidget* parent) : QTableWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    verticalHeader()->setVisible(false);
    // Rows as tall as a line of the list's font plus a little air, like a report list.
    verticalHeader()->setMinimumSectionSize(1);
    // Rows are one font line plus 4 pixels high; a minimum section size of 1 lets that height go
    // below the header's default minimum.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setHighlightSections(false);
    // Headers stay unclickable until SetSortable(true).
    horizontalHeader()->setSectionsClickable(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Starts with no grid and per-cell selection.
    SetExtendedStyle(0);
    resortTimer_.setInterval(kResortMs);
    // The timer fires every kResortMs while the list is sortable, but resorts only when a change
    // flagged it.
    connect(&resortTimer_, &QTimer::timeout, this, [this] {
        if (resortDue_) Resort();
    });
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this,
            &ReportListView::OnHeaderClicked);
}

QTableWidgetItem* ReportListView::NewCell(const QString& text) const {
    auto* cell = new ReportCell(text);
    cell->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return cell;
}

int ReportListView::InsertColumn(int column, const QString& header, int width, ColumnSort sort) {
    // Out-of-range positions are clamped: column 9 in a 3-column list becomes 3, an append. sorts_
    // stays parallel to the columns.
    column = qBound(0, column, columnCount());
    insertColumn(column);
    sorts_.insert(sorts_.begin() + column, sort);
    auto* item = new QTableWidgetItem(header);
    item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setHorizontalHeaderItem(column, item);
    setColumnWidth(column, width);
    FitFirstColumn();
    return column;
}

void ReportListView::SetExtendedStyle(unsigned style) {
    extendedStyle_ = style;
    setShowGrid((style & LVS_EX_GRIDLINES) != 0);
    setSelectionBehavior((style & LVS_EX_FULLROWSELECT) ? QAbstractItemView::SelectRows
                                                        : QAbstractItemView::SelectItems);
}

// The new row always goes to the bottom. Its item number is rowOf_'s size, which restarts at 0
// after DeleteAllItems. A mark set before the row existed tints it here, and a sorted list only
// flags a resort.
int ReportListView::AppendItem(const QString& label) {
    const int row = rowCount();
    const int item = static_cast<int>(rowOf_.size());
    insertRow(row);
    QTableWidgetItem* first = NewCell(label);
    first->setData(kItemRole, item);
    setItem(row, 0, first);
    rowOf_.push_back(row);
    if (item == markedItem_) PaintRow(row, QBrush(MarkColor()));
    if (sortColumn_ >= 0) resortDue_ = true;
    return item;
}

// Out-of-range cells are ignored. A new cell copies the first cell's tooltip, item number and
// tint, so row-wide state and CellLess's kItemRole also hold for cells created later.
void ReportListView::SetItemText(int row, int column, const QString& text) {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return;
    if (column == sortColumn_) resortDue_ = true;
    if (QTableWidgetItem* existing = item(row, column)) {
        existing->setText(text);
        return;
    }
    QTableWidgetItem* created = NewCell(text);
    if (const QTableWidgetItem* first = item(row, 0)) {
        created->setToolTip(first->toolTip());
        created->setData(kItemRole, first->data(kItemRole));
        created->setBackground(first->background());
    }
    setItem(row, column, created);
}

// row is a shown row; a missing cell reads as empty.
QString ReportListView::GetItemText(int row, int column) const {
    const QTableWidgetItem* found = item(row, column);
    return found ? found->text() : QString();
}

// Only existing cells get the tooltip; cells created later copy it from column 0 in SetItemText.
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

// Also drops a pending resort and the mark, because item numbers start again at 0.
void ReportListView::DeleteAllItems() {
    setRowCount(0);
    rowOf_.clear();
    resortDue_ = false;
    markedItem_ = -1;  // item numbers start again
}

// -1 for any item outside rowOf_, including -1 itself.
int ReportListView::RowOfItem(int item) const {
    if (item < 0 || static_cast<size_t>(item) >= rowOf_.size()) return -1;
    return rowOf_[static_cast<size_t>(item)];
}

// -1 when the row has no first cell.
int ReportListView::ItemOfRow(int row) const {
    const QTableWidgetItem* first = item(row, 0);
    return first ? first->data(kItemRole).toInt() : -1;
}

void ReportListView::SetSortable(bool sortable) {
    horizontalHeader()->setSectionsClickable(sortable);
    if (sortable) {
        resortTimer_.start();
    } else {
        // Going unsortable first restores append order, then stops the timer.
        ClearSort();
        resortTimer_.stop();
    }
}

void ReportListView::OnHeaderClicked(int column) {
    if (column != sortColumn_) {
        SortBy(column, Qt::AscendingOrder);
    } else if (sortOrder_ == Qt::AscendingOrder) {
        SortBy(column, Qt::DescendingOrder);
    } else {
        ClearSort();
    }
}

void ReportListView::SortBy(int column, Qt::SortOrder order) {
    // A column past the last one, or any negative one, means unsorted.
    sortColumn_ = column < columnCount() ? column : -1;
    sortOrder_ = order;
    QHeaderView* header = horizontalHeader();
    header->setSortIndicatorShown(sortColumn_ >= 0);
    if (sortColumn_ >= 0) header->setSortIndicator(sortColumn_, sortOrder_);
    Resort();
}

// Unsorted still calls sortItems on column 0, ascending; CellLess then compares only item numbers,
// which restores append order. Afterwards rowOf_ is rebuilt from each row's item number.
void ReportListView::Resort() {
    resortDue_ = false;
    if (rowCount() == 0) return;
    // The model moves rows with their selection and current cell.
    sortItems(sortColumn_ >= 0 ? sortColumn_ : 0,
              sortColumn_ >= 0 ? sortOrder_ : Qt::AscendingOrder);
    for (int row = 0; row < rowCount(); ++row) {
        const int shown = ItemOfRow(row);
        if (shown >= 0 && static_cast<size_t>(shown) < rowOf_.size()) rowOf_[shown] = row;
    }
}

// Qt sorts descending by asking CellLess(right, left). So returning noneA there still puts a
// wordless cell after a figure, and itemA > itemB still keeps equal keys in append order.
bool ReportListView::CellLess(const QTableWidgetItem& a, const QTableWidgetItem& b) const {
    const int itemA = a.data(kItemRole).toInt(), itemB = b.data(kItemRole).toInt();
    // Descending order asks "b < a"; ties and the unsorted order stay in append order, and
    // cells without a figure stay last, in both directions.
    const bool descending = sortColumn_ >= 0 && sortOrder_ == Qt::DescendingOrder;
    if (sortColumn_ >= 0) {
        const auto column = static_cast<size_t>(a.column());
        // Only a kAddress column uses AddressKey; any other column, or one that sorts_ does not
        // cover, uses FigureKey.
        const bool label = column < sorts_.size() && sorts_[column] == ColumnSort::kAddress;
        const double keyA = label ? AddressKey(a.text()) : FigureKey(a.text());
        const double keyB = label ? AddressKey(b.text()) : FigureKey(b.text());
        const bool noneA = keyA == kNoFigure, noneB = keyB == kNoFigure;
        if (noneA != noneB) return descending ? noneA : noneB;
        if (keyA != keyB) return keyA < keyB;
    }
    return descending ? itemA > itemB : itemA < itemB;
}

// The tint is each cell's background, so it moves with its row when the list resorts.
void ReportListView::SetMarkedItem(int item) {
    if (item == markedItem_) return;
    if (const int old = RowOfItem(markedItem_); old >= 0) PaintRow(old, QBrush());
    markedItem_ = item;
    if (const int row = RowOfItem(item); row >= 0) PaintRow(row, QBrush(MarkColor()));
}

void ReportListView::PaintRow(int row, const QBrush& brush) {
    for (int column = 0; column < columnCount(); ++column) {
        if (QTableWidgetItem* cell = item(row, column)) cell->setBackground(brush);
    }
}

void ReportListView::SetFitFirstColumn(bool fit) {
    fitFirstColumn_ = fit;
    if (fit) FitFirstColumn();
}

// Example: a 400-pixel viewport with other columns of 250 pixels gives column 0 a width of 150; if
// the others take 380 pixels, it gets kMinFirstColumn, 60.
void ReportListView::FitFirstColumn() {
    if (!fitFirstColumn_ || columnCount() == 0) return;
    int others = 0;
    for (int column = 1; column < columnCount(); ++column) others += columnWidth(column);
    setColumnWidth(0, qMax(kMinFirstColumn, viewport()->width() - others));
}

bool ReportListView::viewportEvent(QEvent* event) {
    // Catches viewport resizes too, such as a vertical scroll bar appearing and narrowing the
    // viewport.
    if (event->type() == QEvent::Resize) FitFirstColumn();
    return QTableWidget::viewportEvent(event);
}
