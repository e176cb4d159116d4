/*
 * Accumulates one host's loss, round-trip, jitter and outage figures, plus an optional plot of
 * columns, from results fed in time order. AddResult and AddMinute both update the running totals,
 * the plot column that Column picks, and the current run of losses. Lost grows that run and copies
 * it into longest_ whenever it passes it. The getters derive averages and percentages from the
 * totals and return nothing when no answer was seen.
 */
#include "host_figures.h"

#include <algorithm>
#include <cstdlib>

namespace report {

HostFigures::HostFigures(int plotColumns, int64_t fromMs, int64_t toMs)
    : plot_(static_cast<size_t>(std::max(plotColumns, 0))),
      fromMs_(fromMs),
      spanMs_(std::max<int64_t>(toMs - fromMs, 1)) {}

PlotColumn* HostFigures::Column(int64_t timeMs) {
    if (plot_.empty() || timeMs < fromMs_) return nullptr;
    // Example: 100 columns over 0 to 60000 ms put 30000 ms in column 30000*100/60000 = 50; a time
    // at or past toMs gives an index past the end and so no column.
    const auto index =
        static_cast<size_t>((timeMs - fromMs_) * static_cast<int64_t>(plot_.size()) / spanMs_);
    return index < plot_.size() ? &plot_[index] : nullptr;
}

void HostFigures::Lost(int64_t firstMs, int64_t lastMs, int64_t count) {
    if (current_.losses == 0) current_.firstMs = firstMs;
    current_.lastMs = lastMs;
    current_.losses += count;
    // Only a strictly longer run replaces it, so of two equal runs the earlier one stays.
    if (current_.losses > longest_.losses) longest_ = current_;
}

void HostFigures::AddResult(int64_t timeMs, int32_t rttMs) {
    ++probes_;
    PlotColumn* column = Column(timeMs);
    if (column) ++column->probes;
    if (rttMs < 0) {
        ++losses_;
        if (column) ++column->losses;
        // A loss between two answers is skipped for the jitter: the chain goes on.
        Lost(timeMs, timeMs, 1);
        return;
    }
    // An answer ends the run of losses; longest_ already holds that run if it was the longest.
    current_ = {};
    rttMin_ = std::min(rttMin_, rttMs);
    rttMax_ = std::max(rttMax_, rttMs);
    rttSum_ += rttMs;
    if (lastRtt_ >= 0) {
        jitterSum_ += std::abs(rttMs - lastRtt_);
        ++jitterCount_;
    }
    lastRtt_ = rttMs;
    if (column) {
        column->rttMin = std::min(column->rttMin, rttMs);
        column->rttMax = std::max(column->rttMax, rttMs);
    }
}

void HostFigures::AddMinute(int64_t minuteMs, int64_t probes, int64_t losses,
                            std::optional<int32_t> rttMin, std::optional<double> rttAvg,
                            std::optional<int32_t> rttMax, std::optional<double> jitter) {
    if (probes <= 0) return;
    losses = std::clamp<int64_t>(losses, 0, probes);
    const int64_t answers = probes - losses;
    probes_ += probes;
    losses_ += losses;
    PlotColumn* column = Column(minuteMs);
    if (column) {
        column->probes += static_cast<int32_t>(probes);
        column->losses += static_cast<int32_t>(losses);
    }
    // A minute without an answer continues an outage; one with answers ends it, after the
    // losses that may have opened the minute, whose order the summary no longer holds.
    if (answers == 0) {
        // A silent minute counts as lost from its start to its last millisecond.
        Lost(minuteMs, minuteMs + 59'999, losses);
    } else {
        current_ = {};
    }
    if (answers > 0 && rttMin && rttMax) {
        rttMin_ = std::min(rttMin_, *rttMin);
        rttMax_ = std::max(rttMax_, *rttMax);
        // Without a mean the midpoint stands in: min 10, max 30 and 4 answers add 20 * 4 = 80.
        rttSum_ += rttAvg.value_or((*rttMin + *rttMax) / 2.0) * static_cast<double>(answers);
        if (column) {
            column->rttMin = std::min(column->rttMin, *rttMin);
            column->rttMax = std::max(column->rttMax, *rttMax);
        }
    }
    // The minute's mean stands for its answers - 1 differences; those across minutes are gone.
    if (jitter && answers >= 2) {
        jitterSum_ += *jitter * static_cast<double>(answers - 1);
        jitterCount_ += answers - 1;
    }
    // The next whole result starts a fresh jitter chain instead of taking a difference against a
    // minute.
    lastRtt_ = -1;
}

double HostFigures::LossPercent() const {
    return probes_ == 0 ? 0.0 : static_cast<double>(losses_) * 100.0 / static_cast<double>(probes_);
}

std::optional<int32_t> HostFigures::RttMin() const {
    // rttMax_ stays -1 until an answer arrives, so it shows whether any answer was seen.
    if (rttMax_ < 0) return std::nullopt;
    return rttMin_;
}

std::optional<int32_t> HostFigures::RttMax() const {
    if (rttMax_ < 0) return std::nullopt;
    return rttMax_;
}

std::optional<double> HostFigures::RttAvg() const {
    if (Answers() == 0 || rttMax_ < 0) return std::nullopt;
    return rttSum_ / static_cast<double>(Answers());
}

std::optional<double> HostFigures::Jitter() const {
    if (jitterCount_ == 0) return std::nullopt;
    return jitterSum_ / static_cast<double>(jitterCount_);
}

Outage HostFigures::LongestOutage() const { return longest_; }

}  // namespace report
