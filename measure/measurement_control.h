#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "host_list.h"
#include "jitter_tracker.h"
#include "latency_history.h"
#include "list_columns.h"
#include "platform/ipv4_address.h"
#include "probe_result.h"
#include "probe_stats.h"
#include "result_sink.h"

// The three list views that show results.
enum class ListKind { Server = 0, Telecom = 1, Netcom = 2 };
inline constexpr int kListCount = 3;

// Rows of one list view, as the control writes them.
class ListRows {
public:
    virtual ~ListRows() = default;
    virtual int RowCount() const = 0;
    // Appends a row with `label` in column 0 and returns its index.
    virtual int AppendRow(const std::string& label) = 0;
    virtual void SetText(int row, int column, const std::string& text) = 0;
    // What a router last reported about the row's host (shown as the row's tooltip); an
    // empty report takes it away.
    virtual void SetRouterReport(int row, const RouterReport& report) = 0;
    virtual void DeleteAllRows() = 0;
};

// A started probe worker, as the control reaches it.
class Worker {
public:
    virtual ~Worker() = default;
    virtual std::string TargetText() const = 0;
    // Tells the worker's thread to end. The control drops this object right after and never
    // reaches the thread again; the thread cleans up after itself.
    virtual void Quit() = 0;
};

// Starts workers that probe `hostText` and post their results with `message`.
class WorkerStarter {
public:
    virtual ~WorkerStarter() = default;
    // nullptr when no worker could be started.
    virtual std::unique_ptr<Worker> StartWorker(const std::string& hostText,
                                                ResultMessage message) = 0;
};

// The window side that the control drives besides the rows.
class MeasurementView {
public:
    virtual ~MeasurementView() = default;
    virtual ListRows& Rows(ListKind list) = 0;
    virtual void SetRunCaption(const std::string& caption) = 0;
    virtual void EnableUserTypes(bool enable) = 0;
    // Waits on the UI thread; the window does not respond meanwhile.
    virtual void WaitMs(int milliseconds) = 0;
};

// Watches the server nodes' lines (alerts): told when a measurement starts and stops, and of
// every result of the server-node list while measuring. Called on the UI thread.
class ServerNodeWatcher {
public:
    virtual ~ServerNodeWatcher() = default;
    virtual void OnMeasurementStarted() = 0;
    virtual void OnMeasurementStopped() = 0;
    // `nowMs` by the control's clock (below).
    virtual void OnServerResult(platform::Ipv4Address address, const ProbeResult& result,
                                int64_t nowMs) = 0;
};

// The four host lists, owned by the window.
struct HostLists {
    HostList serverA;  // server nodes for the telecom group
    HostList serverB;  // server nodes for the netcom group
    HostList telecom;
    HostList netcom;
};

// Run/Stop of a measurement and routing of its results into list rows. Lives on the UI thread.
class MeasurementControl {
public:
    static constexpr int kStopWaitMs = 2000;
    // A monotonic clock in ms: stamps the results kept in the latency history.
    using Clock = std::function<int64_t()>;

    MeasurementControl(const HostLists& lists, WorkerStarter& starter, MeasurementView& view);
    ~MeasurementControl();

    void OnRunClicked();
    // A result for the rows of `list`; `address` is the probed one (the message's wparam).
    void OnResult(ListKind list, uint32_t address, std::unique_ptr<ProbeResult> result);

    bool HasWorker(const std::string& hostText) const;
    // Quits and forgets the worker whose target is `hostText`; false when there is none.
    bool StopWorker(const std::string& hostText);

    int UserType() const { return userType_; }
    void SetUserType(int userType) { userType_ = userType; }
    bool Running() const { return running_; }
    size_t WorkerCount() const { return workers_.size(); }
    const StatsMap& Stats() const { return stats_; }
    // The latest router error about the probes of `address` in this measurement, kept until
    // the host answers itself; empty when there is none.
    RouterReport LastRouterReport(platform::Ipv4Address address) const;

    // The statistics of `address` in the current measurement, or after Stop those it ended
    // with (the rows keep showing them); nullptr when the address has none.
    const ProbeStats* StatsOf(platform::Ipv4Address address) const;
    // The address whose results a row of `list` shows; nothing for a row the control did not
    // make in this measurement.
    std::optional<platform::Ipv4Address> AddressOfRow(ListKind list, int row) const;
    // The host text and description that the row of `address` in `list` was made from, as the
    // result sink hears them; nothing when the address has no row there.
    struct HostTexts {
        std::string hostText;
        std::string description;
    };
    std::optional<HostTexts> HostTextsOf(ListKind list, platform::Ipv4Address address) const;
    // Round trips of the last ten minutes of every host; cleared when a measurement starts,
    // kept after Stop.
    const LatencyHistory& History() const { return history_; }
    // Now, and the time the last measurement stopped (both by the clock below).
    int64_t NowMs() const { return clock_(); }
    int64_t StoppedAtMs() const { return stoppedAtMs_; }
    void SetClock(Clock clock);
    // Where every handled result also goes (the measurement record); nullptr for nowhere.
    // Not owned. The wall clock stamps what it receives (Unix epoch ms; the system clock when
    // empty).
    void SetResultSink(ResultSink* sink) { sink_ = sink; }
    void SetWallClock(Clock clock) { wallClock_ = std::move(clock); }
    // Now by the wall clock above.
    int64_t WallNowMs() const;
    // Jitter of every host in the current (or last) measurement.
    const JitterTracker& Jitter() const { return jitter_; }
    // What the columns of `address` are made from (kListColumns), as StatsOf and Jitter have
    // it; no statistics for an address without any.
    HostFigures FiguresOf(platform::Ipv4Address address) const;

    // The server-node list that `UserType` selects, or nullptr for an unknown group.
    const HostList* ServerList() const;

    // One watcher or none; it must outlive the control or be taken away first.
    void SetServerNodeWatcher(ServerNodeWatcher* watcher) { serverWatcher_ = watcher; }

private:
    void Start();
    void Stop();
    void StartList(const HostList* list, ResultMessage message);
    const HostList* DescriptionList(ListKind list) const;
    // Keeps the router report of `result` (or drops the old one when the host answered) and
    // shows it on every row of the address. False when nothing changed.
    bool NoteRouterReport(const ProbeResult& result);
    void ShowRouterReport(platform::Ipv4Address address, const RouterReport& report);

    const HostLists& lists_;
    WorkerStarter& starter_;
    MeasurementView& view_;
    int userType_ = 0;
    bool running_ = false;
    std::vector<std::unique_ptr<Worker>> workers_;  // in start order
    // Target texts of `workers_`, so that Run's duplicate test over thousands of entries does
    // not scan every worker for each.
    std::unordered_set<std::string> workerTargets_;
    StatsMap stats_;
    // Cleared with the statistics; addresses without a report have no entry.
    std::unordered_map<platform::Ipv4Address, RouterReport> routerReports_;
    // A row and the texts it shows, so that a result rewrites only the cells it changes.
    struct ShownRow {
        int row;
        std::array<std::string, kShownColumns> texts;  // by column; the label's stays empty
        // The host's text and description as its list has them, for the result sink.
        std::string hostText;
        std::string description;
    };
    // Row of each address in each list: an address that reaches a second list gets a row of
    // its own there instead of writing into another host's row.
    std::unordered_map<platform::Ipv4Address, ShownRow> rows_[kListCount];
    std::vector<platform::Ipv4Address> rowAddresses_[kListCount];  // by row
    StatsMap finishedStats_;  // the statistics a stopped measurement ended with
    LatencyHistory history_;
    JitterTracker jitter_;
    Clock clock_;
    int64_t stoppedAtMs_ = 0;
    ServerNodeWatcher* serverWatcher_ = nullptr;
    ResultSink* sink_ = nullptr;
    Clock wallClock_;
};

// Removes the first entry of `serverNodes` whose address occurs anywhere in `text` and stops
// that host's worker. Gives the removed address, or nothing when no entry matched.
std::optional<std::string> RemoveServerNodeNamedIn(std::string_view text, HostList& serverNodes,
                                                   MeasurementControl& control);
