#pragma once
#include <QPolygonF>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "measure/latency_history.h"

// Draws one host's round trips as a line over clock time (Unix epoch ms, shown in local time
// as HH:MM, with the date when the range spans days), each loss as a red mark in a band
// below the time axis, and alerts as marks along the top. Where there are more samples than
// pixel columns, each column is drawn as the span from its lowest to its highest round trip,
// so a week of one-second samples stays fast and keeps its peaks. A loss breaks the line.
class LatencyPlot : public QWidget {
    Q_OBJECT

public:
    explicit LatencyPlot(QWidget* parent = nullptr);

    // Takes a copy of the samples (time-ordered; its storage is kept from call to call) and
    // repaints. The time axis runs from `fromMs` to `toMs`.
    void SetSamples(const std::vector<LatencyHistory::Sample>& samples, int64_t fromMs,
                    int64_t toMs);
    // Times of alerts about the host, marked along the top of the plot.
    void SetAlerts(std::vector<int64_t> alertsMs);
    const std::vector<int64_t>& Alerts() const { return alerts_; }
    const std::vector<LatencyHistory::Sample>& Samples() const { return samples_; }
    int64_t FromMs() const { return fromMs_; }
    int64_t ToMs() const { return toMs_; }
    // The top of the latency axis in ms.
    int TopMs() const { return topMs_; }

    QSize sizeHint() const override { return {520, 260}; }
    QSize minimumSizeHint() const override { return {240, 150}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void DrawLine(QPainter& p, const QRectF& area);
    void DrawColumns(QPainter& p, const QRectF& area, int columns);

    std::vector<LatencyHistory::Sample> samples_;
    std::vector<int64_t> alerts_;
    int64_t fromMs_ = 0;
    int64_t toMs_ = 0;
    int topMs_ = 10;
    QPolygonF run_;  // points of one unbroken part of the line, reused
    struct Column {
        int lowest, highest, first, last, losses, probes;
    };
    std::vector<Column> columns_;  // reused
};

// The labelled times of a time axis from `fromMs` to `toMs` (Unix epoch ms) in local time at
// a round step, about six of them, with their texts.
struct TimeTick {
    int64_t ms;
    QString text;
};
std::vector<TimeTick> TimeTicks(int64_t fromMs, int64_t toMs);
