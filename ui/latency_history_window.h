#pragma once
#include <QString>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "measure/latency_history.h"

class LatencyPlot;
class MeasurementControl;
class QLabel;

// A small window of its own with one host's round trips of the current measurement as a line
// over the last ten minutes, losses marked on the time axis, and the lowest, average and
// highest round trip and the losses of what it shows beside it. It follows new results while
// the measurement runs and stands still once it stops. Esc closes it; it deletes itself when
// closed.
class LatencyHistoryWindow : public QWidget {
    Q_OBJECT

public:
    // How often the window looks for new results and moves its time axis.
    static constexpr int kRefreshMs = 250;
    // The time axis spans at least this much, so a young measurement is not stretched.
    static constexpr int64_t kShortestSpanMs = 60'000;

    LatencyHistoryWindow(const MeasurementControl& control, uint32_t address, const QString& label,
                         QWidget* parent);

    uint32_t Address() const { return address_; }
    // The samples drawn now, oldest first.
    const std::vector<LatencyHistory::Sample>& Samples() const;
    QString FiguresText() const;
    // Reads the history again and redraws when anything changed (the timer calls it).
    void Refresh();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    const MeasurementControl& control_;
    const uint32_t address_;
    LatencyPlot* plot_;
    QLabel* figures_;
    QTimer timer_;
    std::vector<LatencyHistory::Sample> samples_;  // reused from refresh to refresh
    uint64_t shownCount_ = UINT64_MAX;
    int64_t shownEndMs_ = -1;
};
