#pragma once
#include <QIcon>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "echo/echo_service.h"
#include "hostlists/host_list.h"
#include "measurement_control.h"
#include "platform/window_message.h"
#include "probe/probe_result.h"
#include "template_dialog.h"

class DialogMeasurementView;
class DialogTestView;
class HostDetailsTips;
class LatencyHistoryWindow;
class AlertSink;
class LineAlerts;
class RouteWindow;
class ListCopyActions;
class NodeChoice;
class PingTestProbe;
class PingWorkerStarter;
class SingleHostTest;
class QComboBox;
class QLabel;
class ReportListView;
namespace record {
class Recorder;
struct Fault;
}  // namespace record
namespace platform {
class QtWindowSink;
}

// Posted to the window when the echo helper cannot be started again while measuring.
using EchoServiceMessage = platform::MessageOf<platform::EchoServiceStatus>;
inline constexpr EchoServiceMessage WM_ECHO_SERVICE_DOWN{kWmUser + 16};

// The main window: three result lists, the user-type radio buttons, Run, the two web links
// and the hidden single-host controls, all made from its window template; this class wires
// them to the measurement, the single-host test, the record and the lists' extras.
class SpeedTestDialog : public TemplateDialog {
    Q_OBJECT

public:
    explicit SpeedTestDialog(QWidget* parent = nullptr);
    ~SpeedTestDialog() override;

    // Where workers post their results (messages WM_PROBE_*); valid while the dialog lives.
    platform::WindowHandle Window() const;

    ReportListView* ServerListView() const;
    ReportListView* TelecomListView() const;
    ReportListView* NetcomListView() const;
    QComboBox* HostCombo() const;

    // Copies the texts of edit IDC_TARGET_EDIT and static IDC_RESULT into the target and
    // result members (save = true), or the members into the controls.
    void UpdateData(bool save);
    const QString& TargetText() const { return targetText_; }
    const QString& ResultText() const { return resultText_; }
    void SetExchangedTexts(const QString& target, const QString& result);

    int UserType() const { return control_->UserType(); }
    // Enables or disables the four user-type radio buttons.
    void EnableUserTypes(bool enable);

    const HostList& ServerListA() const { return lists_.serverA; }
    const HostList& ServerListB() const { return lists_.serverB; }
    const HostList& TelecomList() const { return lists_.telecom; }
    const HostList& NetcomList() const { return lists_.netcom; }

    const MeasurementControl& Measurement() const { return *control_; }
    const SingleHostTest& SingleTest() const { return *singleTest_; }
    // Whether the single-host test's worker has been made (it is made on first use).
    bool HasTestWorker() const;

    // Copy and export of the three lists (shortcuts and context menus).
    ListCopyActions& ListActions() const { return *listActions_; }
    // The list the measurement writes for `view`, or nothing for another widget.
    std::optional<ListKind> ListOf(const ReportListView* view) const;
    // The details tooltip of a row, or nothing for a row without statistics.
    std::optional<QString> RowDetails(const ReportListView* view, int row) const;
    // Opens (or brings forward) the latency history of the host a row shows, as a double
    // click does; nullptr for a row without a host.
    LatencyHistoryWindow* OpenHistory(ReportListView* view, int row);
    QList<LatencyHistoryWindow*> HistoryWindows() const;
    // Opens (or brings forward) the route view of the host a row shows (context menu, Ctrl+T);
    // nullptr for a row without a host.
    RouteWindow* OpenRoute(ReportListView* view, int row);
    QList<RouteWindow*> RouteWindows() const;

    // Notifications and the tray icon about the server nodes' lines.
    LineAlerts& Alerts() const { return *alerts_; }
    // The measurement record every result is written to (nullptr when it has no place).
    record::Recorder* Recorder() const { return recorder_.get(); }
    // The line under the lists that says why the record cannot be written; empty when it can.
    QString RecordFaultLine() const;
    // Asks, then deletes everything recorded (the context menu's IDS_CLEAR_RECORD).
    void ClearRecord();

    // A control's command, as its click or the keyboard issues it.
    void OnCommand(int id) override;

    // Handlers of the measurement (Run/Stop, results into rows) and the single-host test.
    // The message map hands each result message to its handler, which owns the record;
    // `address` is the message's first parameter. A list's handler gives the result to the
    // measurement as that list's.
    virtual void OnRun();       // IDC_RUN
    virtual void OnDelete();    // IDC_DELETE
    virtual void OnTestPing();  // IDC_TEST_PING, also Enter
    virtual void OnProbeServer(uint32_t address, std::unique_ptr<ProbeResult> result);
    virtual void OnProbeTelecom(uint32_t address, std::unique_ptr<ProbeResult> result);
    virtual void OnProbeNetcom(uint32_t address, std::unique_ptr<ProbeResult> result);
    virtual void OnProbeTest(uint32_t address, std::unique_ptr<ProbeResult> result);
    // The echo helper could not be started again: says so with the start-up message.
    // Measuring goes on; rows resume once a helper starts.
    virtual void OnEchoServiceDown(const platform::EchoServiceStatus& status);
    // The record could not be written, or was started anew: told once, in the fault line.
    void OnRecordFault(const record::Fault& fault);

private:
    bool OnInitDialog();
    void SetUpListColumns();
    void SetUpListExtras();
    void LoadHostLists();
    void OnWindowMessage(platform::WindowMessage& message);
    void OnUserType(int userType);
    void OnWebsite();
    void OnDownload();

    std::unique_ptr<platform::QtWindowSink> sink_;

    QString targetText_;
    QString resultText_;
    QIcon icon_;
    // Host-list files in the current directory.
    const std::string telecomFile_ = "ipList_ctc.ini";
    const std::string netcomFile_ = "ipList_cnc.ini";
    const std::string serverFileA_ = "ipList_vr_ctc.ini";
    const std::string serverFileB_ = "iplist_vr_cnc.ini";
    HostLists lists_;

    // Measuring: Run/Stop and the results of the three lists, and the single-host test.
    std::unique_ptr<PingWorkerStarter> starter_;
    std::unique_ptr<DialogMeasurementView> measurementView_;
    std::unique_ptr<MeasurementControl> control_;
    std::unique_ptr<PingTestProbe> testProbe_;
    std::unique_ptr<DialogTestView> testView_;
    std::unique_ptr<SingleHostTest> singleTest_;

    // Added to the lists: copy and export, details tooltips, latency history windows.
    ListCopyActions* listActions_ = nullptr;
    HostDetailsTips* detailsTips_ = nullptr;
    LineAlerts* alerts_ = nullptr;

    // The measurement record and the line that tells of its faults.
    void SetUpRecord();
    // Alerts go into the record beside the results (after both are set up).
    void RecordAlerts();
    std::unique_ptr<AlertSink> alertRecording_;
    std::unique_ptr<record::Recorder> recorder_;
    QLabel* recordFaultLine_ = nullptr;
    QString recordFaultText_;
    int recordFaultKind_ = -1;
    // Sorting, the recommended node and the lists' empty-state lines.
    NodeChoice* nodeChoice_ = nullptr;

public:
    NodeChoice& Choice() const { return *nodeChoice_; }
    // Sets the clock the measurement stamps its results with (tests drive time by hand).
    void SetMeasurementClock(MeasurementControl::Clock clock) {
        control_->SetClock(std::move(clock));
    }
    // The address a row of a list shows, by the row as shown (sorted or not).
    std::optional<platform::Ipv4Address> AddressOfRow(const ReportListView* view, int row) const;
    // The host-list file the server list reads for the current user type.
    const std::string& ServerFile() const { return UserType() == 1 ? serverFileB_ : serverFileA_; }
    const std::string& TelecomFile() const { return telecomFile_; }
    const std::string& NetcomFile() const { return netcomFile_; }
};
