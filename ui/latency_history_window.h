#pragma once
#include <QString>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <vector>

#include "measure/latency_history.h"
#include "platform/ipv4_address.h"
#include "record/record_reader.h"
#include "record/recorder.h"

class LatencyPlot;
class MeasurementControl;
class QButtonGroup;
class QLabel;

// A small window of its own with one host's round trips from the measurement record, over
// clock time: the last 10 minutes, hour, 24 hours, 7 days or everything recorded. Losses are
// marked below the time axis and alerts along the top; beside the plot stand the range and
// the lowest, average and highest round trip and the loss rate of what it shows. It follows
// new results (also those not yet written to the file) while the measurement runs, and stands
// still once it stops. It opens from the record, also after Stop or a restart. Esc closes it;
// it deletes itself when closed.
class LatencyHistoryWindow : public QWidget {
    Q_OBJECT

public:
    // How often the window looks for new results and moves its time axis.
    static constexpr int kRefreshMs = 250;
    enum class Range { k10Minutes, kHour, k24Hours, k7Days, kAll };

    // `recorder` may be null (no record): the window then shows nothing.
    LatencyHistoryWindow(const MeasurementControl& control, record::Recorder* recorder, int list,
                         platform::Ipv4Address address, const QString& label, QWidget* parent);

    platform::Ipv4Address Address() const { return address_; }
    int List() const { return list_; }
    // The samples drawn now, oldest first (clock time, Unix epoch ms).
    const std::vector<LatencyHistory::Sample>& Samples() const;
    QString FiguresText() const;
    const LatencyPlot& Plot() const { return *plot_; }
    Range CurrentRange() const { return range_; }
    void SetRange(Range range);
    // Looks for new results and redraws when anything changed (the timer calls it).
    void Refresh();
    // Reads the whole range from the record again (after the record was cleared).
    void Reload();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    int64_t NowMs() const;
    void UpdateFigures(int64_t fromMs, int64_t toMs);

    const MeasurementControl& control_;
    record::Recorder* recorder_;
    const int list_;
    const platform::Ipv4Address address_;
    const std::string dotted_;
    std::unique_ptr<record::RecordReader> reader_;
    LatencyPlot* plot_;
    QLabel* figures_;
    QButtonGroup* ranges_;
    QTimer timer_;
    Range range_ = Range::k10Minutes;
    // From the file: summaries of minutes older than its samples (range "all"), then samples
    // up to loadedUntilMs_. Pending results are added behind them on each refresh.
    std::vector<record::RecordReader::Minute> minutes_;
    std::vector<LatencyHistory::Sample> stored_;
    int64_t loadedFromMs_ = 0;
    int64_t loadedUntilMs_ = 0;
    std::vector<record::Recorder::Pending> pending_;
    std::vector<LatencyHistory::Sample> shown_;  // reused
    size_t shownCount_ = SIZE_MAX;
    int64_t shownEndMs_ = -1;
};
