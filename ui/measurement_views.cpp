/*
 * Adapts the speed-test dialog to the interfaces that the measurement and the single-host test
 * write through. ReportListRows turns UTF-8 row writes into calls on one ReportListView and maps
 * append indexes to shown rows through RowOfItem. DialogMeasurementView holds one such row writer
 * per list and passes caption, radio and wait calls on to the dialog. DialogTestView reads and
 * writes the hidden single-host controls by their resource ids.
 */
#include "measurement_views.h"

#include <chrono>
#include <thread>

#include "report_list_view.h"
#include "res/resource.h"
#include "res/string_table.h"
#include "speedtest_dialog.h"

namespace {

QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }

}  // namespace

int ReportListRows::RowCount() const { return list_->GetItemCount(); }

// Returns the list's item number (its append index), not the shown row; later SetText and
// SetRouterReport calls pass that number back.
int ReportListRows::AppendRow(const std::string& label) { return list_->AppendItem(Q(label)); }

// The control numbers rows in the order it appended them; a sorted list shows them elsewhere.
void ReportListRows::SetText(int row, int column, const std::string& text) {
    list_->SetItemText(list_->RowOfItem(row), column, Q(text));
}

// The report text becomes the tooltip of every existing cell in the row that shows this item; an
// unknown item maps to -1, which SetRowToolTip ignores.
void ReportListRows::SetRouterReport(int row, const RouterReport& report) {
    list_->SetRowToolTip(list_->RowOfItem(row), RouterReportText(report));
}

void ReportListRows::DeleteAllRows() { list_->DeleteAllItems(); }

DialogMeasurementView::DialogMeasurementView(SpeedTestDialog& dialog)
    : dialog_(dialog),
      server_(dialog.ServerListView()),
      telecom_(dialog.TelecomListView()),
      netcom_(dialog.NetcomListView()) {}

// Any ListKind value outside the three cases falls back to the server rows, so callers always get
// a valid reference.
ListRows& DialogMeasurementView::Rows(ListKind list) {
    switch (list) {
        case ListKind::Server:
            return server_;
        case ListKind::Telecom:
            return telecom_;
        case ListKind::Netcom:
            return netcom_;
    }
    return server_;
}

void DialogMeasurementView::SetRunCaption(const std::string& caption) {
    dialog_.SetDlgItemText(IDC_RUN, Q(caption));
}

void DialogMeasurementView::EnableUserTypes(bool enable) { dialog_.EnableUserTypes(enable); }

// Blocks the calling thread for the whole wait; nothing here processes events while it sleeps.
void DialogMeasurementView::WaitMs(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

std::string DialogTestView::TargetText() const {
    return dialog_.GetDlgItemText(IDC_TARGET_EDIT).toStdString();
}

std::string DialogTestView::ResultText() const {
    return dialog_.GetDlgItemText(IDC_RESULT).toStdString();
}

void DialogTestView::ShowTexts(const std::string& target, const std::string& result) {
    dialog_.SetExchangedTexts(Q(target), Q(result));
    dialog_.UpdateData(false);
}

// When the dialog has no widget for the id, nothing is enabled or disabled.
void DialogTestView::EnableTargetEdit(bool enable) {
    if (QWidget* edit = dialog_.GetDlgItem(IDC_TARGET_EDIT)) edit->setEnabled(enable);
}

void DialogTestView::SetButtonCaption(const std::string& caption) {
    dialog_.SetDlgItemText(IDC_TEST_PING, Q(caption));
}
