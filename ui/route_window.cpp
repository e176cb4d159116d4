/*
 * Shows live per-hop figures for one address. The constructor builds a bold summary label over a
 * hop table. When probing is on, it also creates a window sink whose WM_ROUTE_HOP messages reach
 * Record, and a RouteProber that posts to that sink's handle. Record adds each hop outcome to
 * trace_, and Refresh redraws the summary and every shown row from it. RecordTo starts a timer
 * that hands the whole trace to a Recorder at a fixed period, and closeEvent writes one last
 * snapshot before the window deletes itself.
 */
#include "route_window.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "measure/measurement_control.h"
#include "measure/number_text.h"
#include "platform/qt/qt_window_sink.h"
#include "probe/route_prober.h"
#include "record/recorder.h"
#include "res/resource.h"
#include "res/string_table.h"

namespace {

QString Text(const std::string& utf8) { return QString::fromStdString(utf8); }
// Puts a number text into the %1 of IDS_MS, so IntegerText(12) becomes the "12" of that string.
QString Ms(const std::string& number) { return LoadResourceString(IDS_MS).arg(Text(number)); }

}  // namespace

RouteWindow::RouteWindow(platform::Ipv4Address address, const QString& label, QWidget* parent,
                         bool probe)
    : QWidget(parent, Qt::Window), address_(address) {
    // The window deletes itself when closed, so its owner holds no pointer to it and finds open
    // ones among its children instead.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("routeWindow"));
    setWindowTitle(LoadResourceString(IDS_ROUTE_TITLE).arg(label));

    summary_ = new QLabel(this);
    summary_->setObjectName(QStringLiteral("routeSummary"));
    summary_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont bold = summary_->font();
    bold.setBold(true);
    summary_->setFont(bold);
    table_ = new QTableWidget(0, kColumns, this);
    table_->setObjectName(QStringLiteral("routeHops"));
    table_->setAccessibleName(LoadResourceString(IDS_ROUTE_TABLE_NAME));
    // One header per tab-separated piece of IDS_ROUTE_COLUMNS, in Column order; the string is
    // expected to hold kColumns pieces.
    table_->setHorizontalHeaderLabels(
        LoadResourceString(IDS_ROUTE_COLUMNS).split(QLatin1Char('\t')));
    table_->verticalHeader()->hide();
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setAlternatingRowColors(true);
    // The figures keep to their width; the address column takes what the window has left.
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table_->horizontalHeader()->setSectionResizeMode(kAddress, QHeaderView::Stretch);
    // No column can shrink below the width of " 10000ms ", so figure columns keep room for
    // five-digit milliseconds even while still empty.
    table_->horizontalHeader()->setMinimumSectionSize(
        table_->fontMetrics().horizontalAdvance(QStringLiteral(" 10000ms ")));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(summary_);
    layout->addWidget(table_, 1);
    resize(720, 400);

    if (probe) {
        // The callback runs on the window's thread; only WM_ROUTE_HOP messages are unpacked into a
        // HopResult and counted.
        sink_ = std::make_unique<platform::QtWindowSink>([this](platform::WindowMessage& m) {
            platform::HandleMessage(
                m, WM_ROUTE_HOP,
                [this](uint32_t, std::unique_ptr<HopResult> hop) { Record(*hop); });
        });
        // The prober needs the sink's handle, so the sink is made first.
        prober_ = std::make_unique<RouteProber>(address_, sink_->Handle());
    }
    // Shows the starting line and an empty table before any hop arrives.
    Refresh();
}

RouteWindow::~RouteWindow() = default;

void RouteWindow::Record(const HopResult& result) {
    trace_.Record(result);
    Refresh();
}

QString RouteWindow::SummaryText() const { return summary_->text(); }

void RouteWindow::Refresh() {
    QString summary;
    // Cases are tried in order: nothing yet sent at TTL 1, then destination not reached, then the
    // hop where persisting loss begins (0 means none), else no loss.
    if (trace_.Hop(1).sent == 0) {
        summary = LoadResourceString(IDS_ROUTE_STARTING);
    } else if (trace_.DestinationHop() == 0) {
        summary = LoadResourceString(IDS_ROUTE_NOT_REACHED);
    } else if (const int begins = trace_.LossBeginsAt()) {
        summary = LoadResourceString(IDS_ROUTE_LOSS_BEGINS).arg(begins);
    } else {
        summary = LoadResourceString(IDS_ROUTE_NO_LOSS);
    }
    summary_->setText(summary);
    // Screen readers read the line itself, under a name that says what it is.
    summary_->setAccessibleName(LoadResourceString(IDS_ROUTE_SUMMARY_NAME));
    summary_->setAccessibleDescription(summary);

    const int hops = trace_.ShownHops();
    // Rows follow the trace as it grows; the items already in existing rows are kept and reused.
    table_->setRowCount(hops);
    const int begins = trace_.LossBeginsAt();
    for (int ttl = 1; ttl <= hops; ++ttl) {
        const HopStats& hop = trace_.Hop(ttl);
        // Cells start empty, so a hop with no answer shows its number, "*", the sent count and the
        // loss, and nothing else.
        QString cells[kColumns];
        cells[kHop] = QString::number(ttl);
        if (hop.received == 0) {
            cells[kAddress] = QStringLiteral("*");
        } else {
            cells[kAddress] = Text(hop.address.ToString());
            cells[kLast] = Ms(IntegerText(hop.lastMs));
            cells[kAverage] = Ms(FixedText(hop.AverageMs(), 1));
            cells[kBest] = Ms(IntegerText(hop.bestMs));
            cells[kWorst] = Ms(IntegerText(hop.worstMs));
            cells[kJitter] = Ms(FixedText(hop.JitterMs(), 1));
        }
        cells[kSent] = QString::number(hop.sent);
        // A hop not yet probed shows no loss percentage at all rather than a figure.
        if (hop.sent > 0) cells[kLoss] = Text(FixedText(hop.LossPercent(), 1)) + QLatin1Char('%');
        QString tip;
        // At most one tip per row, by precedence: a silent hop, then loss that does not carry on,
        // then the hop where loss begins; it is set on every cell of the row.
        if (hop.Silent()) {
            tip = LoadResourceString(IDS_ROUTE_HOP_SILENT);
        } else if (trace_.LossNotCarriedOn(ttl)) {
            tip = LoadResourceString(IDS_ROUTE_HOP_NOT_BLAMED);
        } else if (ttl == begins) {
            tip = LoadResourceString(IDS_ROUTE_HOP_LOSS_BEGINS);
        }
        for (int column = 0; column < kColumns; ++column) {
            QTableWidgetItem* item = table_->item(ttl - 1, column);
            // Each cell gets its item once, with its alignment; later passes change text and
            // tooltip only when they differ, which avoids needless item change notifications.
            if (!item) {
                item = new QTableWidgetItem;
                item->setTextAlignment(column == kAddress ? Qt::AlignLeft | Qt::AlignVCenter
                                                          : Qt::AlignRight | Qt::AlignVCenter);
                table_->setItem(ttl - 1, column, item);
            }
            if (item->text() != cells[column]) item->setText(cells[column]);
            if (item->toolTip() != tip) item->setToolTip(tip);
        }
    }
}

void RouteWindow::RecordTo(record::Recorder* recorder, int list, std::string host,
                           std::string description) {
    recorder_ = recorder;
    list_ = list;
    host_ = std::move(host);
    description_ = std::move(description);
    // A second call replaces the recorder, list and texts; the timer is made once and restarted
    // from zero.
    if (!recordTimer_) {
        recordTimer_ = new QTimer(this);
        connect(recordTimer_, &QTimer::timeout, this, &RouteWindow::RecordSnapshot);
    }
    recordTimer_->start(kRecordEveryMs);
}

void RouteWindow::RecordSnapshot() {
    // Without RecordTo there is no recorder and a snapshot does nothing, which is why closeEvent
    // can call it unconditionally.
    if (!recorder_) return;
    recorder_->RecordRoute(QDateTime::currentMSecsSinceEpoch(), list_, host_, description_,
                           address_, trace_);
}

void RouteWindow::closeEvent(QCloseEvent* event) {
    // The final snapshot comes before the timer stops, so figures newer than the last tick are
    // still kept.
    RecordSnapshot();
    if (recordTimer_) recordTimer_->stop();
    QWidget::closeEvent(event);
}

void RouteWindow::keyPressEvent(QKeyEvent* event) {
    // Only a bare Esc closes; with a modifier the key goes on to QWidget.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}
