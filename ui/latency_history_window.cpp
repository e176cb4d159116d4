/*
 * Shows one host's recorded round trips for a chosen clock range, keeping what was read from the
 * record file apart from what is drawn. Reload reads minute summaries, samples and alerts for the
 * whole range and sets loadedFromMs_ and loadedUntilMs_. Refresh, called by the timer every
 * kRefreshMs and at the end of Reload, reads only samples written after loadedUntilMs_ and adds
 * the recorder's pending results that are newer still. It redraws the plot and the figures only
 * when the count or the end of the axis changed. SetRange and the range buttons both end in
 * Reload.
 */
#include "latency_history_window.h"

#include <QButtonGroup>
#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "latency_plot.h"
#include "measure/measurement_control.h"
#include "measure/number_text.h"
#include "res/resource.h"
#include "res/string_table.h"

namespace {

constexpr int64_t kMinuteMs = 60'000;

// Ties a Range value to its button text, button object name and span in ms.
struct RangeChoice {
    LatencyHistoryWindow::Range range;
    int textId;
    const char* name;
    int64_t spanMs;  // 0: everything recorded
};
// The order here is the order of the buttons from left to right.
constexpr RangeChoice kRanges[] = {
    {LatencyHistoryWindow::Range::k10Minutes, IDS_HISTORY_RANGE_10M, "range10Minutes",
     10 * kMinuteMs},
    {LatencyHistoryWindow::Range::kHour, IDS_HISTORY_RANGE_1H, "rangeHour", 60 * kMinuteMs},
    {LatencyHistoryWindow::Range::k24Hours, IDS_HISTORY_RANGE_24H, "range24Hours",
     24 * 60 * kMinuteMs},
    {LatencyHistoryWindow::Range::k7Days, IDS_HISTORY_RANGE_7D, "range7Days",
     7 * 24 * 60 * kMinuteMs},
    {LatencyHistoryWindow::Range::kAll, IDS_HISTORY_RANGE_ALL, "rangeAll", 0},
};

// Linear search; a value missing from the table falls back to the first entry, the 10-minute
// range.
const RangeChoice& ChoiceOf(LatencyHistoryWindow::Range range) {
    for (const auto& c : kRanges) {
        if (c.range == range) return c;
    }
    return kRanges[0];
}

QString Ms(int64_t ms) { return LoadResourceString(IDS_MS).arg(ms); }

// Both ends are shown in local time, and the end leaves out its date when it falls on the same
// day. For example, 08:00 to 09:00 on 12-13 gives "12-13 08:00 – 09:00", while a range crossing
// midnight repeats the date.
QString ClockText(int64_t fromMs, int64_t toMs) {
    const QDateTime from = QDateTime::fromMSecsSinceEpoch(fromMs);
    const QDateTime to = QDateTime::fromMSecsSinceEpoch(toMs);
    const QString format = QStringLiteral("MM-dd HH:mm");
    return from.toString(format) + QStringLiteral(" – ") +
           to.toString(from.date() == to.date() ? QStringLiteral("HH:mm") : format);
}

}  // namespace

LatencyHistoryWindow::LatencyHistoryWindow(const MeasurementControl& control,
                                           record::Recorder* recorder, int list,
                                           platform::Ipv4Address address, const QString& label,
                                           QWidget* parent)
    : QWidget(parent, Qt::Window),
      control_(control),
      recorder_(recorder),
      list_(list),
      address_(address),
      dotted_(address.ToString()) {
    // The window deletes itself on close, so whoever opened it must not use it after it is closed.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(LoadResourceString(IDS_HISTORY_TITLE).arg(label));
    // Every read below checks reader_, so without a recorder the window stays empty but still
    // works.
    if (recorder_) reader_ = std::make_unique<record::RecordReader>(recorder_->Path());
    plot_ = new LatencyPlot(this);
    figures_ = new QLabel(this);
    figures_->setObjectName(QStringLiteral("historyFigures"));
    figures_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    figures_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Sized for the widest clock text, one with both dates, so the label does not change width as
    // the range text changes.
    figures_->setMinimumWidth(
        figures_->fontMetrics().horizontalAdvance(QStringLiteral("12-13 08:00 – 12-14 08:00")));

    auto* buttons = new QHBoxLayout;
    ranges_ = new QButtonGroup(this);
    for (const auto& c : kRanges) {
        auto* button = new QToolButton(this);
        button->setText(LoadResourceString(c.textId));
        button->setObjectName(QString::fromLatin1(c.name));
        button->setCheckable(true);
        button->setAutoRaise(false);
        // The button id is the Range value as an int; idClicked below casts it back.
        ranges_->addButton(button, static_cast<int>(c.range));
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    ranges_->button(static_cast<int>(range_))->setChecked(true);
    connect(ranges_, &QButtonGroup::idClicked, this,
            [this](int id) { SetRange(static_cast<Range>(id)); });

    auto* body = new QHBoxLayout;
    body->addWidget(plot_, 1);
    body->addWidget(figures_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addLayout(buttons);
    layout->addLayout(body, 1);
    resize(720, 320);

    // Refresh runs every 250 ms from here on, and Reload already draws once inside the
    // constructor.
    connect(&timer_, &QTimer::timeout, this, &LatencyHistoryWindow::Refresh);
    timer_.start(kRefreshMs);
    Reload();
}

const std::vector<LatencyHistory::Sample>& LatencyHistoryWindow::Samples() const {
    return plot_->Samples();
}

QString LatencyHistoryWindow::FiguresText() const { return figures_->text(); }

int64_t LatencyHistoryWindow::NowMs() const { return control_.WallNowMs(); }

// Checking the button keeps the group in step when SetRange is called from code rather than by a
// click.
void LatencyHistoryWindow::SetRange(Range range) {
    range_ = range;
    if (auto* button = ranges_->button(static_cast<int>(range))) button->setChecked(true);
    Reload();
}

void LatencyHistoryWindow::Reload() {
    minutes_.clear();
    stored_.clear();
    const int64_t span = ChoiceOf(range_).spanMs;
    int64_t from;
    // With a span, the range ends now, or, when the measurement is stopped and the record holds a
    // result, at that result. For example, stopped with a 1-hour range and the last result at T
    // gives from = T − 3,600,000.
    if (span > 0) {
        // A stopped window shows the range that ends with the host's newest result.
        int64_t end = NowMs();
        if (!control_.Running() && reader_) {
            const int64_t last = reader_->LastTime(list_, dotted_);
            if (last >= 0) end = last;
        }
        from = end - span;
    } else {
        // "All" starts at the host's first recorded time, or 10 minutes before now when the record
        // has nothing.
        const int64_t first = reader_ ? reader_->FirstTime(list_, dotted_) : -1;
        from = first >= 0 ? first : NowMs() - 10 * kMinuteMs;
    }
    loadedFromMs_ = from;
    // One before `from`, so a Refresh after an empty load reads from `from` onward.
    loadedUntilMs_ = from - 1;
    std::vector<record::RecordReader::Point> points;
    if (reader_ && reader_->ReadSamples(list_, dotted_, from, INT64_MAX, points)) {
        const int64_t firstSample = points.empty() ? INT64_MAX : points.front().timeMs;
        // Minutes are read only for "all" and only before the first sample, ending at that
        // sample's minute start. For example, a first sample at 125,000 ms ends the minutes at
        // 120,000; with no samples they run to the end.
        if (span == 0 && firstSample > from) {
            // Older than its samples the record keeps minutes: drawn as each minute's lowest
            // and highest round trip, and a loss mark when it had losses.
            reader_->ReadMinutes(
                list_, dotted_, from,
                firstSample == INT64_MAX ? INT64_MAX : firstSample / kMinuteMs * kMinuteMs,
                minutes_);
            // Each minute becomes up to three points, spread out so they stay in time order: its
            // lowest round trip at the start of the minute, a loss (−1) 20 s in, and its highest
            // 40 s in.
            for (const auto& m : minutes_) {
                if (m.rttMin >= 0) stored_.push_back({m.minuteMs, m.rttMin});
                if (m.losses > 0) stored_.push_back({m.minuteMs + 20'000, -1});
                if (m.rttMax >= 0) stored_.push_back({m.minuteMs + 40'000, m.rttMax});
            }
            if (!minutes_.empty()) loadedUntilMs_ = minutes_.back().minuteMs + kMinuteMs - 1;
        }
        for (const auto& p : points) stored_.push_back({p.timeMs, p.rtt});
        if (!points.empty()) loadedUntilMs_ = points.back().timeMs;
    }
    std::vector<int64_t> alerts;
    std::vector<record::RecordReader::Alert> found;
    if (reader_ && reader_->ReadAlerts(list_, dotted_, from, INT64_MAX, found)) {
        for (const auto& a : found) alerts.push_back(a.timeMs);
    }
    plot_->SetAlerts(std::move(alerts));
    // SIZE_MAX never equals a real count, so the Refresh below always redraws after a reload.
    shownCount_ = SIZE_MAX;
    Refresh();
}

void LatencyHistoryWindow::Refresh() {
    if (reader_) {
        std::vector<record::RecordReader::Point> points;
        // Reads only what was written after the last loaded result, so nothing is added twice.
        if (reader_->ReadSamples(list_, dotted_, loadedUntilMs_ + 1, INT64_MAX, points)) {
            for (const auto& p : points) stored_.push_back({p.timeMs, p.rtt});
            if (!points.empty()) loadedUntilMs_ = points.back().timeMs;
        }
    }
    // Results not yet in the file: still queued for the writer, or being written.
    pending_.clear();
    if (recorder_) recorder_->ReadPending(list_, address_, pending_);
    size_t newer = 0;
    // Pending results at or before loadedUntilMs_ are already in stored_ from the file and are not
    // counted again.
    for (const auto& p : pending_) newer += p.timeMs > loadedUntilMs_ ? 1 : 0;

    const size_t count = stored_.size() + newer;
    // When a newer pending result exists, the last entry of pending_ gives the end time.
    const int64_t lastMs = newer > 0         ? pending_.back().timeMs
                           : stored_.empty() ? -1
                                             : stored_.back().timeMs;
    const int64_t span = ChoiceOf(range_).spanMs;
    // The newest result never falls outside: results of one millisecond are recorded 1 ms
    // apart, so the last may stand a moment ahead of the clock.
    const int64_t endMs = std::max(control_.Running() || lastMs < 0 ? NowMs() : lastMs, lastMs);
    if (count == shownCount_ && endMs == shownEndMs_) return;
    shownCount_ = count;
    shownEndMs_ = endMs;

    shown_ = stored_;
    for (const auto& p : pending_) {
        if (p.timeMs > loadedUntilMs_) shown_.push_back({p.timeMs, p.rtt});
    }
    // "All" starts at the earlier of the loaded start and 10 minutes before the end, so its axis
    // is never shorter than 10 minutes.
    const int64_t fromMs =
        span > 0 ? endMs - span : std::min(loadedFromMs_, endMs - 10 * kMinuteMs);
    plot_->SetSamples(shown_, fromMs, endMs);
    UpdateFigures(fromMs, endMs);
}

// The figures cover minute summaries whose start lies in the range, plus drawn samples in the
// range that lie after the last minute.
void LatencyHistoryWindow::UpdateFigures(int64_t fromMs, int64_t toMs) {
    int lowest = -1, highest = -1;
    int64_t probes = 0, losses = 0, answers = 0;
    double sum = 0;
    // Minutes stand for their probes; their drawn points are skipped below.
    const int64_t minutesEnd = minutes_.empty() ? INT64_MIN : minutes_.back().minuteMs + kMinuteMs;
    for (const auto& m : minutes_) {
        // Each minute adds its probes and losses, and its answers weighted by the minute's
        // average. For example, 60 probes, 2 losses and an average of 30 give 58 answers and add
        // 1,740 to the sum.
        if (m.minuteMs < fromMs || m.minuteMs > toMs) continue;
        probes += m.probes;
        losses += m.losses;
        if (m.rttMin >= 0) {
            lowest = lowest < 0 ? m.rttMin : std::min(lowest, m.rttMin);
            highest = std::max(highest, m.rttMax);
            answers += m.probes - m.losses;
            sum += m.rttAvg * (m.probes - m.losses);
        }
    }
    for (const auto& s : shown_) {
        // Samples before minutesEnd are the points drawn from the minutes, which were already
        // counted above.
        if (s.timeMs < fromMs || s.timeMs > toMs || s.timeMs < minutesEnd) continue;
        ++probes;
        if (s.roundTrip < 0) {
            ++losses;
            continue;
        }
        lowest = lowest < 0 ? s.roundTrip : std::min(lowest, s.roundTrip);
        highest = std::max(highest, s.roundTrip);
        ++answers;
        sum += s.roundTrip;
    }
    const QString none = LoadResourceString(IDS_NONE);
    // The loss rate has one decimal place: 3 losses out of 200 probes gives "1.5%". With no probes
    // it shows the "none" text.
    const QString loss =
        probes == 0
            ? none
            : QString::fromStdString(FixedText(100.0 * losses / probes, 1)) + QLatin1Char('%');
    QString text = LoadResourceString(IDS_HISTORY_RANGE_FIGURES)
                       .arg(LoadResourceString(ChoiceOf(range_).textId), ClockText(fromMs, toMs),
                            lowest < 0 ? none : Ms(lowest),
                            answers == 0 ? none : Ms(static_cast<int64_t>(sum / answers)),
                            highest < 0 ? none : Ms(highest), loss, QString::number(losses),
                            QString::number(probes));
    if (!control_.Running())
        text += QLatin1String("\n\n") + LoadResourceString(IDS_HISTORY_STOPPED);
    figures_->setText(text);
}

void LatencyHistoryWindow::keyPressEvent(QKeyEvent* event) {
    // Only a plain Esc closes the window, which also deletes it. Any other key goes to QWidget.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}
