#include "latency_plot.h"

#include <QPaintEvent>
#include <QPainter>
#include <algorithm>

#include "res/resource.h"
#include "res/string_table.h"

namespace {

constexpr int kGridSteps = 4;

// The smallest of 1, 2, 5 × 10^k that is at least `value`.
int NiceCeiling(int value) {
    for (int scale = 1;; scale *= 10) {
        for (int step : {1, 2, 5}) {
            if (step * scale >= value) return step * scale;
        }
    }
}

// Seconds between labelled times, so that about six labels fit.
int64_t TimeStepMs(int64_t spanMs) {
    static constexpr int64_t kStepsS[] = {5, 10, 15, 30, 60, 120, 300, 600};
    for (int64_t s : kStepsS) {
        if (spanMs / (s * 1000) <= 6) return s * 1000;
    }
    return 600'000;
}

QString MinutesSeconds(int64_t ms) {
    const int64_t s = ms / 1000;
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace

LatencyPlot::LatencyPlot(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void LatencyPlot::SetSamples(const std::vector<LatencyHistory::Sample>& samples, int64_t fromMs,
                             int64_t toMs) {
    samples_.assign(samples.begin(), samples.end());
    fromMs_ = fromMs;
    toMs_ = std::max(toMs, fromMs + 1);
    int highest = 0;
    for (const auto& s : samples_) {
        if (s.timeMs >= fromMs_) highest = std::max(highest, s.roundTrip);
    }
    // A little room above the highest round trip, at least 10 ms of axis, and four grid steps
    // of a round size (1, 2 or 5 × 10^k ms), so every label is a whole number.
    const int needed = std::max(10, highest + highest / 10 + 1);
    topMs_ = kGridSteps * NiceCeiling((needed + kGridSteps - 1) / kGridSteps);
    update();
}

void LatencyPlot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().base());
    const QFontMetrics fm = fontMetrics();
    const int left = fm.horizontalAdvance(QStringLiteral("10000ms")) + 8;
    const int bottom = fm.height() + 8;
    const QRectF area(left, fm.height() / 2 + 4, width() - left - 12,
                      height() - bottom - fm.height() / 2 - 4);
    if (area.width() < 10 || area.height() < 10) return;

    const double xScale = area.width() / static_cast<double>(toMs_ - fromMs_);
    const double yScale = area.height() / topMs_;
    auto x = [&](int64_t ms) { return area.left() + static_cast<double>(ms - fromMs_) * xScale; };
    auto y = [&](int rtt) { return area.bottom() - rtt * yScale; };

    // Grid and labels: kGridSteps steps of latency, time every TimeStepMs.
    const QColor grid = palette().mid().color();
    const QColor text = palette().text().color();
    for (int i = 0; i <= kGridSteps; ++i) {
        const int ms = topMs_ / kGridSteps * i;
        const double gy = y(ms);
        p.setPen(QPen(grid, 0, i == 0 ? Qt::SolidLine : Qt::DotLine));
        p.drawLine(QPointF(area.left(), gy), QPointF(area.right(), gy));
        p.setPen(text);
        p.drawText(QRectF(0, gy - fm.height() / 2.0, left - 6, fm.height()),
                   Qt::AlignRight | Qt::AlignVCenter, LoadResourceString(IDS_MS).arg(ms));
    }
    const int64_t step = TimeStepMs(toMs_ - fromMs_);
    for (int64_t t = (fromMs_ + step - 1) / step * step; t <= toMs_; t += step) {
        const double gx = x(t);
        p.setPen(QPen(grid, 0, Qt::DotLine));
        p.drawLine(QPointF(gx, area.top()), QPointF(gx, area.bottom()));
        p.setPen(text);
        const QString label = MinutesSeconds(t);
        const double w = fm.horizontalAdvance(label);
        const double lx = std::clamp(gx - w / 2, 0.0, width() - w);
        p.drawText(QPointF(lx, area.bottom() + 4 + fm.ascent()), label);
    }
    p.setPen(QPen(grid, 0));
    p.drawLine(area.topLeft(), area.bottomLeft());

    if (samples_.empty()) {
        p.setPen(text);
        p.drawText(area, Qt::AlignCenter, LoadResourceString(IDS_HISTORY_EMPTY));
        return;
    }

    p.setRenderHint(QPainter::Antialiasing, false);
    p.setClipRect(area.adjusted(-1, -1, 1, 1));
    QPen line(QColor(0x1f, 0x4e, 0x9c), 1.0);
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
        if (s.timeMs < fromMs_) continue;
        if (s.roundTrip < 0) {
            flush();
        } else {
            run_.append(QPointF(x(s.timeMs), y(s.roundTrip)));
        }
    }
    flush();

    // Losses last, so they stay visible where the line runs along the axis.
    p.setClipping(false);
    p.setPen(QPen(QColor(0xd0, 0x20, 0x20), 2));
    for (const auto& s : samples_) {
        if (s.timeMs < fromMs_ || s.roundTrip >= 0) continue;
        const double lx = x(s.timeMs);
        p.drawLine(QPointF(lx, area.bottom() - 5), QPointF(lx, area.bottom() + 3));
    }
}
