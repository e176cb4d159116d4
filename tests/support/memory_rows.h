#pragma once
#include <array>
#include <string>
#include <vector>

#include "measure/measurement_control.h"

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

// A view for the control alone: one set of rows in memory serves every list, and the captions,
// radio buttons and waits go nowhere.
struct QuietMeasurementView : MeasurementView {
    MemoryRows rows;
    ListRows& Rows(ListKind) override { return rows; }
    void SetRunCaption(const std::string&) override {}
    void EnableUserTypes(bool) override {}
    void WaitMs(int) override {}
};
