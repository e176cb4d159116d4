/*
 * Paints the round trips, losses and alerts handed to it over a clock-time axis. SetSamples copies
 * the samples, fixes the time range and works out a rounded top for the round-trip axis. SetAlerts
 * stores the alert times. paintEvent draws the grid, the time ticks from TimeTicks and the legend.
 * It then draws the samples with DrawLine, or with DrawColumns when there are more than two
 * samples per pixel column, and finally the alert triangles. run_ and columns_ are scratch buffers
 * reused from one paint to the next.
 */
#include "latency_plot.h"

#include <QDateTime>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>

#include "res/resource.h"
#include "res/string_table.h"

namespace {

// Four steps give five horizontal grid lines, from 0 to topMs_.
constexpr int kGridSteps = 4;
constexpr int kLossBand = 7;  // pixels below the time axis where losses are marked
const QColor kLineColor(0x1f, 0x4e, 0x9c);
const QColor kLossColor(0xd0, 0x20, 0x20);
const QColor kAlertColor(0xe0, 0x80, 0x00);

// The smallest of 1, 2, 5 × 10^k that is at least `value`.
int NiceCeiling(int value) {
    // Tries 1, 2, 5, 10, 20, 50 and so on: 13 gives 20, 3 gives 5, and any value up to 1 gives 1.
    for (int scale = 1;; scale *= 10) {
        for (int step : {1, 2, 5}) {
            if (step * scale >= value) return step * scale;
        }
    }
}

constexpr int64_t kMinute = 60'000, kHour = 60 * kMinute, kDay = 24 * kHour;

}  // namespace

// The step is the smallest entry of kSteps that fits the span at most six times. For example, a
// 1-hour span skips 1, 2 and 5 minutes (60, 30 and 12 steps) and takes 10 minutes (6 steps).
std::vector<TimeTick> TimeTicks(int64_t fromMs, int64_t toMs) {
    static constexpr int64_t kSteps[] = {
        kMinute,  2 * kMinute, 5 * kMinute, 10 * kMinute, 15 * kMinute, 30 * kMinute,
        kHour,    2 * kHour,   3 * kHour,   6 * kHour,    12 * kHour,   kDay,
        2 * kDay, 7 * kDay,    14 * kDay,   30 * kDay,    91 * kDay,    365 * kDay};
    // The span is at least 1 ms, so an empty range still finds a step.
    const int64_t span = std::max<int64_t>(1, toMs - fromMs);
    // A span too long even for yearly steps keeps the largest step.
    int64_t step = kSteps[std::size(kSteps) - 1];
    for (int64_t s : kSteps) {
        if (span / s <= 6) {
            step = s;
            break;
        }
    }
    // Round times of the local clock: the step is counted from local midnight.
    const int64_t offset = int64_t{QDateTime::fromMSecsSinceEpoch(fromMs).offsetFromUtc()} * 1000;
    const QDateTime first = QDateTime::fromMSecsSinceEpoch(fromMs);
    const QDateTime last = QDateTime::fromMSecsSinceEpoch(toMs);
    const bool spansDays = first.date() != last.date();
    std::vector<TimeTick> ticks;
    int64_t local = fromMs + offset;
    // Rounds up to a multiple of the step in local time, then converts back. For example, with a
    // 10-minute step, local 08:03 gives a first tick at 08:10.
    int64_t t = (local + step - 1) / step * step - offset;
    if (t < fromMs) t += step;
    // Never more than 20 ticks, whatever the step.
    for (; t <= toMs && ticks.size() < 20; t += step) {
        const QDateTime at = QDateTime::fromMSecsSinceEpoch(t);
        QString text;
        // Steps of a day or more show only the date; shorter steps add the date only when the
        // range crosses a date.
        if (step >= kDay) {
            text = at.toString(QStringLiteral("MM-dd"));
        } else if (spansDays) {
            text = at.toString(QStringLiteral("MM-dd HH:mm"));
        } else {
            text = at.toString(QStringLiteral("HH:mm"));
        }
        ticks.push_back({t, text});
    }
    return ticks;
}

LatencyPlot::LatencyPlot(QWidget* parent) : QWidget(parent) {
    // paintEvent fills its whole rect before drawing, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void LatencyPlot::SetSamples(const std::vector<LatencyHistory::Sample>& samples, int64_t fromMs,
                             int64_t toMs) {
    samples_.assign(samples.begin(), samples.end());
    fromMs_ = fromMs;
    // toMs_ stays above fromMs_, so the divisions by toMs_ − fromMs_ below never divide by zero.
    toMs_ = std::max(toMs, fromMs + 1);
    int highest = 0;
    for (const auto& s : samples_) {
        // Only samples inside the range set the scale; losses are negative and never raise it.
        if (s.timeMs >= fromMs_ && s.timeMs <= toMs_) highest = std::max(highest, s.roundTrip);
    }
    // A little room above the highest round trip, at least 10 ms of axis, and four grid steps
    // of a round size (1, 2 or 5 × 10^k ms), so every label is a whole number.
    const int needed = std::max(10, highest + highest / 10 + 1);
    // For example, a highest of 87 gives needed = 96, 24 per step, a rounded step of 50 and topMs_
    // = 200. With no answers, needed = 10 gives a step of 5 and a top of 20.
    topMs_ = kGridSteps * NiceCeiling((needed + kGridSteps - 1) / kGridSteps);
    update();
}

void LatencyPlot::SetAlerts(std::vector<int64_t> alertsMs) {
    alerts_ = std::move(alertsMs);
    update();
}

void LatencyPlot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().base());
    const QFontMetrics fm = fontMetrics();
    // The left margin fits a wide axis label; the bottom margin holds the tick labels and the loss
    // band; the top holds the legend.
    const int left = fm.horizontalAdvance(QStringLiteral("10000ms")) + 8;
    const int bottom = fm.height() + 8 + kLossBand;
    const int top = fm.height() + 6;  // the legend
    const QRectF area(left, top, width() - left - 12, height() - bottom - top);
    // A plot area too small to draw in shows only the background.
    if (area.width() < 10 || area.height() < 10) return;

    const double yScale = area.height() / topMs_;
    auto x = [&](int64_t ms) {
        return area.left() + static_cast<double>(ms - fromMs_) * area.width() /
                                 static_cast<double>(toMs_ - fromMs_);
    };
    auto y = [&](int rtt) { return area.bottom() - rtt * yScale; };

    const QColor grid = palette().mid().color();
    const QColor text = palette().text().color();
    for (int i = 0; i <= kGridSteps; ++i) {
        // topMs_ is always a multiple of kGridSteps, so each grid label is exact.
        const int ms = topMs_ / kGridSteps * i;
        const double gy = y(ms);
        p.setPen(QPen(grid, 0, i == 0 ? Qt::SolidLine : Qt::DotLine));
        p.drawLine(QPointF(area.left(), gy), QPointF(area.right(), gy));
        p.setPen(text);
        p.drawText(QRectF(0, gy - fm.height() / 2.0, left - 6, fm.height()),
                   Qt::AlignRight | Qt::AlignVCenter, LoadResourceString(IDS_MS).arg(ms));
    }
    for (const TimeTick& tick : TimeTicks(fromMs_, toMs_)) {
        const double gx = x(tick.ms);
        p.setPen(QPen(grid, 0, Qt::DotLine));
        p.drawLine(QPointF(gx, area.top()), QPointF(gx, area.bottom()));
        p.setPen(text);
        const double w = fm.horizontalAdvance(tick.text);
        // Keeps tick labels inside the widget, so the labels at the ends are not cut off.
        const double lx = std::clamp(gx - w / 2, 0.0, width() - w);
        p.drawText(QPointF(lx, area.bottom() + kLossBand + 4 + fm.ascent()), tick.text);
    }
    p.setPen(QPen(grid, 0));
    p.drawLine(area.topLeft(), area.bottomLeft());

    // Legend: the line, the loss marks and, when there are any, the alert marks.
    {
        // Legend items are placed from right to left, so the round-trip item, added last, stands
        // leftmost. The alert item appears only when there are alerts.
        double lx = area.right();
        auto item = [&](const QString& label, auto drawMark) {
            lx -= fm.horizontalAdvance(label);
            p.setPen(text);
            p.drawText(QPointF(lx, fm.ascent() + 2), label);
            lx -= 18;
            drawMark(QRectF(lx, 2, 14, fm.height() - 2));
            lx -= 10;
        };
        if (!alerts_.empty()) {
            item(LoadResourceString(IDS_HISTORY_LEGEND_ALERT), [&](const QRectF& r) {
                p.setPen(Qt::NoPen);
                p.setBrush(kAlertColor);
                p.drawPolygon(QPolygonF({QPointF(r.center().x(), r.bottom()),
                                         QPointF(r.center().x() - 5, r.top() + 2),
                                         QPointF(r.center().x() + 5, r.top() + 2)}));
                p.setBrush(Qt::NoBrush);
            });
        }
        item(LoadResourceString(IDS_HISTORY_LEGEND_LOSS), [&](const QRectF& r) {
            p.fillRect(QRectF(r.center().x() - 1, r.top() + 1, 3, r.height() - 2), kLossColor);
        });
        item(LoadResourceString(IDS_HISTORY_LEGEND_RTT), [&](const QRectF& r) {
            p.setPen(QPen(kLineColor, 2));
            p.drawLine(QPointF(r.left(), r.center().y()), QPointF(r.right(), r.center().y()));
        });
    }

    if (samples_.empty()) {
        p.setPen(text);
        p.drawText(area, Qt::AlignCenter, LoadResourceString(IDS_HISTORY_EMPTY));
        return;
    }

    p.setRenderHint(QPainter::Antialiasing, false);
    const int columns = static_cast<int>(area.width());
    // The binary searches rely on samples_ being in time order; they count only the samples inside
    // the range.
    const auto begin =
        std::lower_bound(samples_.begin(), samples_.end(), fromMs_,
                         [](const LatencyHistory::Sample& s, int64_t t) { return s.timeMs < t; });
    const auto end =
        std::upper_bound(samples_.begin(), samples_.end(), toMs_,
                         [](int64_t t, const LatencyHistory::Sample& s) { return t < s.timeMs; });
    // For example, a 500-pixel area showing a week of one-second samples (604,800) takes the
    // column drawing.
    if (end - begin > 2 * columns) {
        DrawColumns(p, area, columns);
    } else {
        DrawLine(p, area);
    }

    if (!alerts_.empty()) {
        p.setPen(Qt::NoPen);
        p.setBrush(kAlertColor);
        for (int64_t t : alerts_) {
            // Alerts outside the range are skipped; each one is a triangle hanging from the top
            // edge.
            if (t < fromMs_ || t > toMs_) continue;
            const double ax = x(t);
            p.drawPolygon(QPolygonF({QPointF(ax, area.top() + 8), QPointF(ax - 5, area.top()),
                                     QPointF(ax + 5, area.top())}));
        }
        p.setBrush(Qt::NoBrush);
    }
}

// Consecutive answers are joined into one polyline; a loss flushes the run, so the line breaks
// there. A run of a single answer is drawn as a small dot, so it still shows.
void LatencyPlot::DrawLine(QPainter& p, const QRectF& area) {
    const double xScale = area.width() / static_cast<double>(toMs_ - fromMs_);
    const double yScale = area.height() / topMs_;
    auto x = [&](int64_t ms) { return area.left() + static_cast<double>(ms - fromMs_) * xScale; };
    auto y = [&](int rtt) { return area.bottom() - rtt * yScale; };
    // The clip keeps the line within the plot area, with one pixel to spare at the edges.
    p.setClipRect(area.adjusted(-1, -1, 1, 1));
    QPen line(kLineColor, 1.0);
    // A cosmetic pen stays one pixel wide whatever the painter's transform.
    line.setCosmetic(true);
    auto flush = [&] {
        p.setPen(line);
        if (run_.size() == 1) {
            p.setBrush(line.color());
            p.drawEllipse(run_.front(), 1.5, 1.5);
            p.setBrush(Qt::NoBrush);
        } else if (run_.size() > 1) {
            p.drawPolyline(run_);
        }
        run_.clear();
    };
    for (const auto& s : samples_) {
        if (s.timeMs < fromMs_ || s.timeMs > toMs_) continue;
        if (s.roundTrip < 0) {
            flush();
        } else {
            run_.append(QPointF(x(s.timeMs), y(s.roundTrip)));
        }
    }
    flush();

    // Losses last, in the band below the axis.
    p.setClipping(false);
    p.setPen(QPen(kLossColor, 2));
    for (const auto& s : samples_) {
        if (s.timeMs < fromMs_ || s.timeMs > toMs_ || s.roundTrip >= 0) continue;
        const double lx = x(s.timeMs);
        p.drawLine(QPointF(lx, area.bottom() + 1), QPointF(lx, area.bottom() + kLossBand));
    }
}

// One pixel column per step: its span from lowest to highest round trip, joined to its
// neighbours from the last sample of one to the first of the next; a column with losses gets a
// mark in the band below the axis, as tall as its share of losses (at least three pixels).
void LatencyPlot::DrawColumns(QPainter& p, const QRectF& area, int columns) {
    // −1 means no answer yet. The third and fourth fields are the column's first and last answers,
    // and last becomes −2 after a loss.
    columns_.assign(static_cast<size_t>(columns), Column{-1, -1, -1, -1, 0, 0});
    const double perColumn = static_cast<double>(toMs_ - fromMs_) / columns;
    for (const auto& s : samples_) {
        if (s.timeMs < fromMs_ || s.timeMs > toMs_) continue;
        // For example, one hour over 600 columns is 6,000 ms per column, so a sample 9,000 ms in
        // lands in column 1. The min puts a sample exactly at toMs_ into the last column.
        const int c = std::min(columns - 1, static_cast<int>((s.timeMs - fromMs_) / perColumn));
        Column& col = columns_[static_cast<size_t>(c)];
        ++col.probes;
        if (s.roundTrip < 0) {
            ++col.losses;
            // A later answer in the same column overwrites this, so only a loss that is the
            // column's last result breaks the join to the next column.
            col.last = -2;  // a loss ends the line here
            continue;
        }
        if (col.lowest < 0 || s.roundTrip < col.lowest) col.lowest = s.roundTrip;
        col.highest = std::max(col.highest, s.roundTrip);
        if (col.first == -1) col.first = s.roundTrip;
        col.last = s.roundTrip;
    }
    const double yScale = area.height() / topMs_;
    auto y = [&](int rtt) { return area.bottom() - rtt * yScale; };
    p.setClipRect(area.adjusted(-1, -1, 1, 1));
    p.setPen(QPen(kLineColor, 0));
    int previousLast = -1;
    for (int c = 0; c < columns; ++c) {
        const Column& col = columns_[static_cast<size_t>(c)];
        const double cx = area.left() + c + 0.5;
        if (col.lowest >= 0) {
            p.drawLine(QPointF(cx, y(col.lowest)), QPointF(cx, y(col.highest)));
            // The join runs from the previous column's last answer, one pixel to the left, to this
            // column's first answer.
            if (previousLast >= 0 && col.first >= 0) {
                p.drawLine(QPointF(cx - 1, y(previousLast)), QPointF(cx, y(col.first)));
            }
        }
        // Empty columns leave previousLast as it is; a column that ends in a loss sets it to −1.
        if (col.probes > 0) previousLast = col.last >= 0 ? col.last : -1;
    }
    p.setClipping(false);
    for (int c = 0; c < columns; ++c) {
        const Column& col = columns_[static_cast<size_t>(c)];
        if (col.losses == 0) continue;
        // For example, 2 losses out of 10 probes gives 1.4 pixels, raised to 3; 10 out of 10 gives
        // the full 7.
        const double h = std::max(3.0, kLossBand * static_cast<double>(col.losses) / col.probes);
        p.fillRect(QRectF(area.left() + c, area.bottom() + 1, 1, h), kLossColor);
    }
}
