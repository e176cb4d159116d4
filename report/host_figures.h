#pragma once
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

// The figures of one host over a span, built from its results in time order: whole results
// (AddResult) and, for parts older than the record keeps whole, per-minute summaries
// (AddMinute). Results of one host must come in time order; minutes before results.
namespace report {

// The longest run of consecutive losses: how many, and the times of its first and last loss.
struct Outage {
    int64_t losses = 0;
    int64_t firstMs = 0;
    int64_t lastMs = 0;
};

// One pixel column of a plot: lowest and highest round trip, results and losses in it.
struct PlotColumn {
    int32_t rttMin = std::numeric_limits<int32_t>::max();
    int32_t rttMax = -1;  // -1: no answer in this column
    int32_t probes = 0;
    int32_t losses = 0;
};

class HostFigures {
public:
    // `plotColumns` columns over [fromMs, toMs); 0 for no plot.
    HostFigures(int plotColumns, int64_t fromMs, int64_t toMs);

    // One result; `rttMs` < 0 for a loss.
    void AddResult(int64_t timeMs, int32_t rttMs);
    // One minute's summary; the round trips are absent when nothing answered.
    void AddMinute(int64_t minuteMs, int64_t probes, int64_t losses, std::optional<int32_t> rttMin,
                   std::optional<double> rttAvg, std::optional<int32_t> rttMax,
                   std::optional<double> jitter);

    int64_t Probes() const { return probes_; }
    int64_t Answers() const { return probes_ - losses_; }
    int64_t Losses() const { return losses_; }
    double LossPercent() const;
    std::optional<int32_t> RttMin() const;
    std::optional<int32_t> RttMax() const;
    std::optional<double> RttAvg() const;
    std::optional<double> Jitter() const;
    // The longest outage so far, the one still going included.
    Outage LongestOutage() const;
    const std::vector<PlotColumn>& Plot() const { return plot_; }

private:
    PlotColumn* Column(int64_t timeMs);
    void Lost(int64_t firstMs, int64_t lastMs, int64_t count);

    int64_t probes_ = 0;
    int64_t losses_ = 0;
    int32_t rttMin_ = std::numeric_limits<int32_t>::max();
    int32_t rttMax_ = -1;
    double rttSum_ = 0;  // over answers
    double jitterSum_ = 0;
    int64_t jitterCount_ = 0;
    int32_t lastRtt_ = -1;  // the previous answer's, -1 when the chain of answers is broken
    Outage longest_;
    Outage current_;
    std::vector<PlotColumn> plot_;
    int64_t fromMs_;
    int64_t spanMs_;
};

}  // namespace report
