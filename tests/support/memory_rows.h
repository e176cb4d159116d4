#pragma once
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "measure/measurement_control.h"
#include "platform/window_message.h"

// List rows kept in memory, for measuring without a window (tests, soak runs, benchmarks).
class MemoryRows : public ListRows {
public:
    using Row = std::array<std::string, kShownColumns>;

    int RowCount() const override { return static_cast<int>(rows_.size()); }
    int AppendRow(const std::string& label) override {
        rows_.emplace_back();
        rows_.back()[kLabelColumn] = label;
        reports_.emplace_back();
        return RowCount() - 1;
    }
    void SetText(int row, int column, const std::string& text) override {
        rows_.at(static_cast<size_t>(row)).at(static_cast<size_t>(column)) = text;
        ++writes_;
    }
    void SetRouterReport(int row, const RouterReport& report) override {
        reports_.at(static_cast<size_t>(row)) = report;
    }
    void DeleteAllRows() override {
        rows_.clear();
        reports_.clear();
        ++deletes_;
    }

    const std::vector<Row>& Rows() const { return rows_; }
    const Row& At(int row) const { return rows_.at(static_cast<size_t>(row)); }
    const RouterReport& ReportAt(int row) const { return reports_.at(static_cast<size_t>(row)); }
    int Deletes() const { return deletes_; }
    // Cell texts written so far.
    int Writes() const { return writes_; }

private:
    std::vector<Row> rows_;
    std::vector<RouterReport> reports_;
    int deletes_ = 0;
    int writes_ = 0;
};

// What the window's message map does with a posted result (SpeedTestDialog::OnWindowMessage),
// for measuring without a window: a list's result goes to `control` as that list's. False for
// any other message.
inline bool RouteResult(platform::WindowMessage& message, MeasurementControl& control) {
    const auto to = [&control](ListKind list) {
        return [&control, list](uint32_t address, std::unique_ptr<ProbeResult> result) {
            control.OnResult(list, address, std::move(result));
        };
    };
    return platform::HandleMessage(message, WM_PROBE_SERVER, to(ListKind::Server)) ||
           platform::HandleMessage(message, WM_PROBE_TELECOM, to(ListKind::Telecom)) ||
           platform::HandleMessage(message, WM_PROBE_NETCOM, to(ListKind::Netcom));
}

// A view for the control alone: one set of rows in memory serves every list, and the captions,
// radio buttons and waits go nowhere.
struct QuietMeasurementView : MeasurementView {
    MemoryRows rows;
    ListRows& Rows(ListKind) override { return rows; }
    void SetRunCaption(const std::string&) override {}
    void EnableUserTypes(bool) override {}
    void WaitMs(int) override {}
};
