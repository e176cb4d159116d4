/*
 * Main window, built from the dialog template and wired together in its constructor. A window sink
 * receives posted messages, and its handle (Window()) is given to the ping worker starter and the
 * test probe. MeasurementControl runs the host lists and reports through a dialog-backed view,
 * while SingleHostTest runs the single-host test the same way. Worker results come back as posted
 * messages, and OnWindowMessage routes each one by its message number to a handler that passes it
 * on with its list kind. Control commands arrive at OnCommand. The destructor unhooks watchers and
 * sinks in a fixed order before the members go.
 */
#include "speedtest_dialog.h"

#include <QComboBox>
#include <QRadioButton>
#include <QUrl>
#include <functional>
#include <utility>

#include "combo_list_file.h"
#include "host_details.h"
#include "latency_history_window.h"
#include "line_alerts.h"
#include "list_actions.h"
#include "list_columns.h"
#include "measurement_views.h"
#include "node_choice.h"
#include "ping_workers.h"
#include "platform/qt/qt_window_sink.h"
#include "platform/qt/window_services.h"
#include "record/recorder.h"
#include "report_list_view.h"
#include "res/resource.h"
#include "res/string_table.h"
#include "route_window.h"
#include "single_host_test.h"

#ifndef SERVICE_SITE
#error "SERVICE_SITE (host name of the service web site) must be set by the build"
#endif

// Registers the compiled resource set "speedtest" so that ":/res/icon32.png" and
// ":/res/icon16.png" resolve; Q_INIT_RESOURCE may not be used inside a namespace, hence this
// file-level function.
static void InitResources() { Q_INIT_RESOURCE(speedtest); }

namespace {

// Built at compile time by string-literal concatenation, so SERVICE_SITE must expand to a string
// literal.
constexpr char kWebsiteUrl[] = "http://" SERVICE_SITE;
constexpr char kDownloadUrl[] = "http://" SERVICE_SITE "/index.php?mod=Article&action=download";

}  // namespace

SpeedTestDialog::SpeedTestDialog(QWidget* parent)
    : TemplateDialog(SpeedTestDialogTemplate(), parent) {
    InitResources();
    // Both sizes go into one icon; the platform picks the size it needs.
    icon_.addFile(QStringLiteral(":/res/icon32.png"), QSize(32, 32));
    icon_.addFile(QStringLiteral(":/res/icon16.png"), QSize(16, 16));

    // CustomizeWindowHint limits the frame to the buttons listed here, so there is no maximize
    // button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);

    // Made first because Window() returns this sink's handle, which the starter and the test probe
    // below are given.
    sink_ = std::make_unique<platform::QtWindowSink>(
        [this](platform::WindowMessage& message) { OnWindowMessage(message); });

    starter_ = std::make_unique<PingWorkerStarter>(Window());
    measurementView_ = std::make_unique<DialogMeasurementView>(*this);
    control_ = std::make_unique<MeasurementControl>(lists_, *starter_, *measurementView_);
    testProbe_ = std::make_unique<PingTestProbe>(Window());
    testView_ = std::make_unique<DialogTestView>(*this);
    singleTest_ = std::make_unique<SingleHostTest>(*testProbe_, *testView_);
    // OnInitDialog creates the list columns and loads the lists before SetUpListExtras.
    // SetUpListExtras creates listActions_, which the alerts' pause action is then added to.
    OnInitDialog();
    SetUpListExtras();
    SetUpRecord();
    alerts_ = new LineAlerts(*control_, this);
    control_->SetServerNodeWatcher(alerts_);
    listActions_->AddMenuAction(alerts_->PauseAction());
    RecordAlerts();

    // The echo client tells of an outage once, from a worker's thread; the window hears of it
    // through its queue like of a result.
    const platform::WindowHandle window = Window();
    // Captures the handle by value, not this, and posts a copy of the status, so the worker thread
    // never touches the dialog itself.
    platform::SetEchoOutageHandler([window](const platform::EchoServiceStatus& status) {
        platform::PostMessageToWindow(window, WM_ECHO_SERVICE_DOWN, 0,
                                      std::make_unique<platform::EchoServiceStatus>(status));
    });
}

// Workers that still run are not stopped: they end with the process, and their results
// find no window.
SpeedTestDialog::~SpeedTestDialog() {
    // control_ is destroyed as a member, while alerts_, a child object, lives on until QWidget's
    // own destructor, so the two are unhooked from each other first.
    control_->SetServerNodeWatcher(nullptr);
    alerts_->SetSink(nullptr);
    // After this, no outage can be posted to this window's handle.
    platform::SetEchoOutageHandler({});
    // Writes what is queued; its fault handler may still post to this window meanwhile.
    control_->SetResultSink(nullptr);
    recorder_.reset();
    // No result may arrive while the rest of the window goes away.
    sink_.reset();
    // It follows the lists' rows, which go away next.
    delete nodeChoice_;
    // Nulled so that nothing later mistakes the deleted object for a live one.
    nodeChoice_ = nullptr;
}

bool SpeedTestDialog::HasTestWorker() const { return testProbe_->HasWorker(); }

platform::WindowHandle SpeedTestDialog::Window() const { return sink_->Handle(); }

void SpeedTestDialog::OnCommand(int id) {
    // Each pair of radio buttons selects the same user type: telecom and other1 give 0, netcom and
    // other2 give 1.
    switch (id) {
        case IDC_RUN:
            OnRun();
            break;
        case IDC_DELETE:
            OnDelete();
            break;
        case IDC_TEST_PING:
            OnTestPing();
            break;
        case IDC_USER_TELECOM:
        case IDC_USER_OTHER1:
            OnUserType(0);
            break;
        case IDC_USER_NETCOM:
        case IDC_USER_OTHER2:
            OnUserType(1);
            break;
        case IDC_WEBSITE:
            OnWebsite();
            break;
        case IDC_DOWNLOAD:
            OnDownload();
            break;
        default:
            break;  // IDC_ADD and IDC_BUTTON1 have no handler
    }
}

// The message map: which handler a posted message reaches, with the record its number carries.
void SpeedTestDialog::OnWindowMessage(platform::WindowMessage& message) {
    using platform::HandleMessage;
    // Binds a member handler to this, making the callable that HandleMessage invokes with the
    // message's number and record.
    const auto to = [this](auto handler) { return std::bind_front(handler, this); };
    // The || chain stops at the first HandleMessage that returns true, so each message reaches at
    // most one handler.
    HandleMessage(message, WM_PROBE_SERVER, to(&SpeedTestDialog::OnProbeServer)) ||
        HandleMessage(message, WM_PROBE_TELECOM, to(&SpeedTestDialog::OnProbeTelecom)) ||
        HandleMessage(message, WM_PROBE_NETCOM, to(&SpeedTestDialog::OnProbeNetcom)) ||
        HandleMessage(message, WM_PROBE_TEST, to(&SpeedTestDialog::OnProbeTest)) ||
        HandleMessage(message, WM_ECHO_SERVICE_DOWN,
                      [this](uint32_t, auto status) { OnEchoServiceDown(*status); });
}

bool SpeedTestDialog::OnInitDialog() {
    // Writes targetText_ and resultText_ into the target and result edits.
    UpdateData(false);
    setWindowIcon(icon_);
    SetUpListColumns();
    LoadHostLists();
    if (auto* telecom = qobject_cast<QRadioButton*>(GetDlgItem(IDC_USER_TELECOM))) {
        telecom->setChecked(true);
    }
    FocusFirstControl();
    return true;
}

void SpeedTestDialog::SetUpListColumns() {
    ReportListView* lists[] = {ServerListView(), TelecomListView(), NetcomListView()};
    // Column widths are derived from the dialog's width at this moment.
    for (ReportListView* list : lists) InsertListColumns(*list, width());
    // Takes the server list's current extended style, adds grid lines, full-row selection and flat
    // scroll bars, and applies that one combined style to all three lists.
    const unsigned style = ServerListView()->GetExtendedStyle() | LVS_EX_GRIDLINES |
                           LVS_EX_FULLROWSELECT | LVS_EX_FLATSB;
    for (ReportListView* list : lists) list->SetExtendedStyle(style);
}

void SpeedTestDialog::SetUpListExtras() {
    std::vector<ListCopyActions::List> titled;
    // Every ReportListView in the template gets an entry titled by the caption above it, and a
    // double-click handler that opens its history.
    for (const Control& control : Controls()) {
        auto* list = qobject_cast<ReportListView*>(control.widget);
        if (!list) continue;
        titled.push_back({list, CaptionAboveOf(control)});
        connect(list, &QTableWidget::cellDoubleClicked, this,
                [this, list](int row, int) { OpenHistory(list, row); });
    }
    listActions_ = new ListCopyActions(std::move(titled), this);
    // Copy and CSV carry the figures the lists leave out (jitter); the lists keep their columns.
    AddCopyColumns(*listActions_, [this](const ReportListView* list, int row) {
        const std::optional<platform::Ipv4Address> address = AddressOfRow(list, row);
        // A row that maps to no address yields empty figures.
        return address ? control_->FiguresOf(*address) : HostFigures{};
    });
    // Ctrl+T on a row opens that host's route window.
    listActions_->AddRowAction(IDS_ROUTE_TRACE, "routeTrace", QKeySequence(Qt::CTRL | Qt::Key_T),
                               [this](ReportListView* list, int row) { OpenRoute(list, row); });
    detailsTips_ = new HostDetailsTips(
        [this](const ReportListView* list, int row) { return RowDetails(list, row); }, this);
    for (ReportListView* list : {ServerListView(), TelecomListView(), NetcomListView()}) {
        detailsTips_->Watch(list);
    }
    nodeChoice_ = new NodeChoice(*this, Layout());
    // Lays the controls out for the current size once NodeChoice has been added to the layout.
    Layout().Apply(size());
}

std::optional<ListKind> SpeedTestDialog::ListOf(const ReportListView* view) const {
    // Any other view gives nullopt, and every caller then returns nullopt or nullptr.
    if (view == ServerListView()) return ListKind::Server;
    if (view == TelecomListView()) return ListKind::Telecom;
    if (view == NetcomListView()) return ListKind::Netcom;
    return std::nullopt;
}

std::optional<platform::Ipv4Address> SpeedTestDialog::AddressOfRow(const ReportListView* view,
                                                                   int row) const {
    const std::optional<ListKind> list = ListOf(view);
    if (!list) return std::nullopt;
    // ItemOfRow turns the row as shown into the list's item, so sorting the view does not change
    // which host is meant.
    return control_->AddressOfRow(*list, view->ItemOfRow(row));
}

std::optional<QString> SpeedTestDialog::RowDetails(const ReportListView* view, int row) const {
    const std::optional<ListKind> list = ListOf(view);
    if (!list) return std::nullopt;
    const std::optional<platform::Ipv4Address> address =
        control_->AddressOfRow(*list, view->ItemOfRow(row));
    if (!address) return std::nullopt;
    const HostFigures figures = control_->FiguresOf(*address);
    // A host with no statistics yet gets no details tip.
    if (!figures.stats) return std::nullopt;
    // The row's own tooltip, what a router last reported about the host, ends the details.
    return HostDetailsText(figures, view->GetRowToolTip(row));
}

LatencyHistoryWindow* SpeedTestDialog::OpenHistory(ReportListView* view, int row) {
    const std::optional<ListKind> list = ListOf(view);
    if (!list) return nullptr;
    const std::optional<platform::Ipv4Address> address =
        control_->AddressOfRow(*list, view->ItemOfRow(row));
    if (!address) return nullptr;
    LatencyHistoryWindow* window = nullptr;
    // History windows match on both address and list, so the same address in two lists opens two
    // windows; if several match, the last one found is used.
    for (LatencyHistoryWindow* open : HistoryWindows()) {
        if (open->Address() == *address && open->List() == static_cast<int>(*list)) window = open;
    }
    if (!window) {
        window = new LatencyHistoryWindow(*control_, recorder_.get(), static_cast<int>(*list),
                                          *address, view->GetItemText(row, kLabelColumn), this);
    }
    // An existing window is brought forward and focused rather than duplicated.
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

QList<LatencyHistoryWindow*> SpeedTestDialog::HistoryWindows() const {
    // Direct children only: the windows this dialog opened as their parent.
    return findChildren<LatencyHistoryWindow*>(QString(), Qt::FindDirectChildrenOnly);
}

RouteWindow* SpeedTestDialog::OpenRoute(ReportListView* view, int row) {
    // The row as shown, which sorting may have moved away from the order of first answers.
    const std::optional<platform::Ipv4Address> address = AddressOfRow(view, row);
    if (!address) return nullptr;
    RouteWindow* window = nullptr;
    // Route windows match on address alone, unlike history windows, so one route window serves an
    // address in any list.
    for (RouteWindow* open : RouteWindows()) {
        if (open->Address() == *address) window = open;
    }
    if (!window) {
        window = new RouteWindow(*address, view->GetItemText(row, kLabelColumn), this);
        // What it shows goes into the record, for a report written later.
        if (const std::optional<ListKind> list = ListOf(view); list && recorder_) {
            const auto texts = control_->HostTextsOf(*list, *address);
            window->RecordTo(recorder_.get(), static_cast<int>(*list),
                             texts ? texts->hostText : address->ToString(),
                             texts ? texts->description : std::string());
        }
    }
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

QList<RouteWindow*> SpeedTestDialog::RouteWindows() const {
    return findChildren<RouteWindow*>(QString(), Qt::FindDirectChildrenOnly);
}

// The one place the host-list files are read, in this order.
void SpeedTestDialog::LoadHostLists() {
    // serverA, serverB, telecom, netcom, each into its own member of lists_.
    LoadHostList(serverFileA_, lists_.serverA);
    LoadHostList(serverFileB_, lists_.serverB);
    LoadHostList(telecomFile_, lists_.telecom);
    LoadHostList(netcomFile_, lists_.netcom);
}

void SpeedTestDialog::OnUserType(int userType) {
    control_->SetUserType(userType);
    // The server list reads another file now.
    if (nodeChoice_) nodeChoice_->ShowEmptyStates();
}

void SpeedTestDialog::OnWebsite() { platform::OpenUrl(QUrl(QString::fromUtf8(kWebsiteUrl))); }

void SpeedTestDialog::OnDownload() { platform::OpenUrl(QUrl(QString::fromUtf8(kDownloadUrl))); }

// The same button starts and stops; only after a stop are pending results delivered.
void SpeedTestDialog::OnRun() {
    control_->OnRunClicked();
    if (!control_->Running()) {
        // Results that were already queued belong to the measurement just stopped: let them
        // arrive now, while they are dropped, before the user can start the next one.
        sink_->DeliverPending();
    }
}

void SpeedTestDialog::OnDelete() {
    QComboBox* combo = HostCombo();
    // Host texts are ASCII in practice (addresses and host names), so the byte form of the
    // typed text compares the same whatever the list file's encoding.
    const std::string text = combo->currentText().toStdString();
    // Only serverA is searched; the combo entry is removed only when a node was removed and an
    // entry is selected, and the edit text is cleared either way then.
    if (RemoveServerNodeNamedIn(text, lists_.serverA, *control_)) {
        if (combo->currentIndex() >= 0) combo->removeItem(combo->currentIndex());
        combo->setEditText(QString());
    }

    // The list file is rewritten from the combo's items whether or not anything was removed, each
    // item encoded as GBK; a failed write names the file in a message box.
    std::vector<std::string> items;
    for (int i = 0; i < combo->count(); ++i) {
        items.push_back(EncodeGbk(combo->itemText(i).toStdString()));
    }
    if (!WriteComboListFile(kComboListFile, items)) {
        platform::ShowMessageBox(
            LoadResourceString(IDS_COMBO_SAVE_FAILED).arg(QString::fromUtf8(kComboListFile)));
    }
}

void SpeedTestDialog::OnTestPing() { singleTest_->OnTestClicked(); }

void SpeedTestDialog::OnProbeServer(uint32_t address, std::unique_ptr<ProbeResult> result) {
    // The message number chose the list kind; the address arrives as a uint32_t and is passed on
    // unchanged.
    control_->OnResult(ListKind::Server, address, std::move(result));
}

void SpeedTestDialog::OnProbeTelecom(uint32_t address, std::unique_ptr<ProbeResult> result) {
    control_->OnResult(ListKind::Telecom, address, std::move(result));
}

void SpeedTestDialog::OnProbeNetcom(uint32_t address, std::unique_ptr<ProbeResult> result) {
    control_->OnResult(ListKind::Netcom, address, std::move(result));
}

void SpeedTestDialog::OnProbeTest(uint32_t, std::unique_ptr<ProbeResult> result) {
    // A test message without a result is ignored.
    if (result) singleTest_->OnResult(*result);
}

void SpeedTestDialog::OnEchoServiceDown(const platform::EchoServiceStatus& status) {
    platform::ShowMessageBox(EchoServiceFailureText(status));
}

ReportListView* SpeedTestDialog::ServerListView() const {
    // Assumes the template's control with this number is a ReportListView; the cast does no check.
    return static_cast<ReportListView*>(GetDlgItem(IDC_LIST_SERVERS));
}

ReportListView* SpeedTestDialog::TelecomListView() const {
    return static_cast<ReportListView*>(GetDlgItem(IDC_LIST_TELECOM));
}

ReportListView* SpeedTestDialog::NetcomListView() const {
    return static_cast<ReportListView*>(GetDlgItem(IDC_LIST_NETCOM));
}

QComboBox* SpeedTestDialog::HostCombo() const {
    return static_cast<QComboBox*>(GetDlgItem(IDC_HOST_COMBO));
}

void SpeedTestDialog::SetExchangedTexts(const QString& target, const QString& result) {
    // Only sets the members; UpdateData(false) is needed to show them in the edits.
    targetText_ = target;
    resultText_ = result;
}

void SpeedTestDialog::UpdateData(bool save) {
    // true reads the two edits into the members; false writes the members into the edits.
    if (save) {
        targetText_ = GetDlgItemText(IDC_TARGET_EDIT);
        resultText_ = GetDlgItemText(IDC_RESULT);
    } else {
        SetDlgItemText(IDC_TARGET_EDIT, targetText_);
        SetDlgItemText(IDC_RESULT, resultText_);
    }
}

void SpeedTestDialog::EnableUserTypes(bool enable) {
    // The four radio buttons are enabled or disabled together; a number without a widget is
    // skipped.
    for (int id : {IDC_USER_TELECOM, IDC_USER_OTHER1, IDC_USER_NETCOM, IDC_USER_OTHER2}) {
        if (QWidget* w = GetDlgItem(id)) w->setEnabled(enable);
    }
}
