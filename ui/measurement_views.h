#pragma once
#include <string>

#include "measurement_control.h"
#include "single_host_test.h"

class ReportListView;
class SpeedTestDialog;

// The rows of one report list, as the measurement writes them (texts in UTF-8).
class ReportListRows : public ListRows {
public:
    explicit ReportListRows(ReportListView* list) : list_(list) {}
    int RowCount() const override;
    int AppendRow(const std::string& label) override;
    void SetText(int row, int column, const std::string& text) override;
    void SetRouterReport(int row, const RouterReport& report) override;
    void DeleteAllRows() override;

private:
    ReportListView* list_;
};

// The window as the measurement drives it: the three lists, Run's caption, the radios.
class DialogMeasurementView : public MeasurementView {
public:
    explicit DialogMeasurementView(SpeedTestDialog& dialog);
    ListRows& Rows(ListKind list) override;
    void SetRunCaption(const std::string& caption) override;
    void EnableUserTypes(bool enable) override;
    void WaitMs(int milliseconds) override;

private:
    SpeedTestDialog& dialog_;
    ReportListRows server_, telecom_, netcom_;
};

// The hidden single-host controls: target edit, result text and the test button.
class DialogTestView : public SingleHostTestView {
public:
    explicit DialogTestView(SpeedTestDialog& dialog) : dialog_(dialog) {}
    std::string TargetText() const override;
    std::string ResultText() const override;
    void ShowTexts(const std::string& target, const std::string& result) override;
    void EnableTargetEdit(bool enable) override;
    void SetButtonCaption(const std::string& caption) override;

private:
    SpeedTestDialog& dialog_;
};
