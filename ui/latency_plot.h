#pragma once
#include <QPolygonF>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "measure/latency_history.h"

// Draws one host's round trips as a line over time, with each loss as a red mark on the time
// axis. The time axis runs from `fromMs` to `toMs` (ms since the measurement began) and is
// labelled in minutes and seconds; the latency axis starts at 0 ms. A loss breaks the line.
class LatencyPlot : public QWidget {
    Q_OBJECT

public:
    explicit LatencyPlot(QWidget* parent = nullptr);

    // Takes a copy of the samples (its storage is kept from call to call) and repaints.
    void SetSamples(const std::vector<LatencyHistory::Sample>& samples, int64_t fromMs,
                    int64_t toMs);
    const std::vector<LatencyHistory::Sample>& Samples() const { return samples_; }
    int64_t FromMs() const { return fromMs_; }
    int64_t ToMs() const { return toMs_; }
    // The top of the latency axis in ms.
    int TopMs() const { return topMs_; }

    QSize sizeHint() const override { return {480, 240}; }
    QSize minimumSizeHint() const override { return {240, 140}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<LatencyHistory::Sample> samples_;
    int64_t fromMs_ = 0;
    int64_t toMs_ = 0;
    int topMs_ = 10;
    QPolygonF run_;  // points of one unbroken part of the line, reused
};
