/*
 * Formats a list row's probe statistics and shows them as a tooltip that stays current.
 * HostDetailsTips filters ToolTip events on a list's viewport and records the list, row and cursor
 * position. Show asks the details_ callback for the row's text and shows it for that row's
 * rectangle. It also restarts a timer whose Refresh calls Show again while the tip is up, so
 * changing figures replace the text. shown_ holds the last text, so identical text is not shown
 * again.
 */
#include "host_details.h"

#include <QHelpEvent>
#include <QToolTip>

#include "list_columns.h"
#include "report_list_view.h"
#include "res/resource.h"
#include "res/string_table.h"

namespace {

QString MsOrNone(int64_t ms) {
    // A negative time means there is no value.
    return ms < 0 ? LoadResourceString(IDS_NONE) : LoadResourceString(IDS_MS).arg(ms);
}

}  // namespace

QString HostDetailsText(const HostFigures& figures, const QString& report) {
    const ProbeStats& s = *figures.stats;
    const int32_t answered = s.probes - s.losses;
    // The same truncating average as the average-latency column.
    int64_t average = -1;
    if (answered > 0) {
        // A sum of 250 over 3 answered probes gives 83.
        average = static_cast<uint32_t>(s.roundTripSum) / static_cast<uint32_t>(answered);
    }
    // A lost probe has no TTL (the record holds 0).
    const QString ttl =
        s.lastRoundTrip < 0 ? LoadResourceString(IDS_NONE) : QString::number(s.lastTtl);
    QString text =
        LoadResourceString(IDS_HOST_DETAILS)
            .arg(QString::number(s.probes), QString::number(answered), QString::number(s.losses),
                 MsOrNone(s.lowestRoundTrip), MsOrNone(s.highestRoundTrip), MsOrNone(average), ttl,
                 QString::number(s.longestRun));
    text += DetailLines(figures);
    // Any report text goes on a new line after the figures.
    if (!report.isEmpty()) text += QLatin1Char('\n') + report;
    return text;
}

HostDetailsTips::HostDetailsTips(Details details, QObject* parent)
    : QObject(parent), details_(std::move(details)) {
    connect(&timer_, &QTimer::timeout, this, &HostDetailsTips::Refresh);
}

void HostDetailsTips::Watch(ReportListView* list) { list->viewport()->installEventFilter(this); }

bool HostDetailsTips::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::ToolTip) return QObject::eventFilter(watched, event);
    // The viewport's parent is the list itself.
    auto* list = qobject_cast<ReportListView*>(watched->parent());
    auto* help = static_cast<QHelpEvent*>(event);
    list_ = list;
    row_ = list ? list->rowAt(help->pos().y()) : -1;
    globalPos_ = help->globalPos();
    // Clearing shown_ makes Show display the tip even if the text is unchanged.
    shown_.clear();
    Show();
    // Returning true keeps Qt from showing its own tooltip as well.
    return true;
}

void HostDetailsTips::Show() {
    std::optional<QString> text;
    // A callback that gives no text hides the tip and stops the refresh.
    if (list_ && row_ >= 0) text = details_(list_, row_);
    if (!text) {
        QToolTip::hideText();
        timer_.stop();
        list_ = nullptr;
        return;
    }
    // When the text is the same and the tip is still up, nothing is redrawn.
    if (*text == shown_ && QToolTip::isVisible()) return;
    shown_ = *text;
    // Shown for the row's rectangle: moving onto another row asks again.
    const QRect rowRect(0, list_->rowViewportPosition(row_), list_->viewport()->width(),
                        list_->rowHeight(row_));
    QToolTip::showText(globalPos_, shown_, list_->viewport(), rowRect);
    timer_.start(kRefreshMs);
}

void HostDetailsTips::Refresh() {
    // Once Qt has hidden the tip, for example when the cursor leaves the row, refreshing stops.
    if (!QToolTip::isVisible() || !list_) {
        timer_.stop();
        list_ = nullptr;
        return;
    }
    Show();
}
