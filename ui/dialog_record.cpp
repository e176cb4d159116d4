// The main window's part of the measurement record: the recorder it owns, the line that tells
// of the record's faults, alerts kept in the record, and clearing the record.
#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QPointer>

#include "dialog_units.h"
#include "latency_history_window.h"
#include "line_alerts.h"
#include "list_actions.h"
#include "measure/alert_sink.h"
#include "platform/ipv4_address.h"
#include "platform/qt/window_services.h"
#include "record/record_path.h"
#include "record/recorder.h"
#include "report_list_view.h"
#include "res/resource.h"
#include "res/string_table.h"
#include "speedtest_dialog.h"

namespace {

// Keeps every alert in the record under the row its node's results are recorded under, so that
// the history window marks it and the report lists it.
class AlertRecording : public AlertSink {
public:
    AlertRecording(record::Recorder& recorder, const MeasurementControl& control)
        : recorder_(recorder), control_(control) {}

    void OnAlert(const AlertEvent& event) override {
        const std::optional<platform::Ipv4Address> address =
            platform::Ipv4Address::Parse(event.address);
        if (!address) return;
        std::string host = event.host;
        std::string description = event.description;
        if (auto texts = control_.HostTextsOf(ListKind::Server, *address)) {
            host = texts->hostText;
            description = texts->description;
        }
        recorder_.RecordAlert(event.sinceMs, static_cast<int>(ListKind::Server), host, description,
                              *address, AlertKindName(event.kind), event.text);
    }

private:
    record::Recorder& recorder_;
    const MeasurementControl& control_;
};

}  // namespace

void SpeedTestDialog::RecordAlerts() {
    if (!recorder_) return;
    alertRecording_ = std::make_unique<AlertRecording>(*recorder_, *control_);
    alerts_->SetSink(alertRecording_.get());
}

void SpeedTestDialog::SetUpRecord() {
    // The line sits in the strip below the Run button, across the window.
    recordFaultLine_ = new QLabel(this);
    recordFaultLine_->setObjectName(QStringLiteral("recordFaultLine"));
    recordFaultLine_->setGeometry(MapDialogRect(DluRect{2, 323, 263, 9}, BaseUnits()));
    recordFaultLine_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    recordFaultLine_->setVisible(false);

    const std::string path = record::DefaultRecordPath();
    QPointer<SpeedTestDialog> self(this);
    record::Recorder::Options options;
    options.path = path;
    recorder_ =
        std::make_unique<record::Recorder>(std::move(options), [self](const record::Fault& fault) {
            // From the writer's thread: the window hears of it on its own.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, fault] {
                    if (self) self->OnRecordFault(fault);
                },
                Qt::QueuedConnection);
        });
    control_->SetResultSink(recorder_.get());

    auto* clear = new QAction(LoadResourceString(IDS_CLEAR_RECORD), this);
    clear->setObjectName(QStringLiteral("clearRecord"));
    clear->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Delete));
    connect(clear, &QAction::triggered, this, &SpeedTestDialog::ClearRecord);
    listActions_->AddMenuAction(clear);
}

QString SpeedTestDialog::RecordFaultLine() const { return recordFaultText_; }

void SpeedTestDialog::OnRecordFault(const record::Fault& fault) {
    if (fault.kind == record::FaultKind::kResolved) {
        // A damaged file set aside stays worth knowing; a passing fault does not.
        if (recordFaultKind_ != static_cast<int>(record::FaultKind::kCorrupt)) {
            recordFaultText_.clear();
            recordFaultLine_->setVisible(false);
        }
        return;
    }
    recordFaultKind_ = static_cast<int>(fault.kind);
    const QString text = RecordFaultText(fault);
    if (text == recordFaultText_) return;
    recordFaultText_ = text;
    // The whole text, path included, stays in the tooltip where the line is too narrow.
    recordFaultLine_->setToolTip(text);
    recordFaultLine_->setText(recordFaultLine_->fontMetrics().elidedText(
        text, Qt::ElideMiddle, recordFaultLine_->width()));
    recordFaultLine_->setVisible(true);
}

void SpeedTestDialog::ClearRecord() {
    if (!recorder_) return;
    const QString file = QString::fromStdString(recorder_->Path());
    if (!platform::AskYesNo(LoadResourceString(IDS_CLEAR_RECORD_CONFIRM).arg(file))) return;
    recorder_->Clear();
    for (LatencyHistoryWindow* window : HistoryWindows()) window->Reload();
}
