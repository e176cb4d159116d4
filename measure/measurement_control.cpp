/*
 * Runs a measurement from the Run button. Start clears the rows, statistics, history and jitter,
 * then starts one worker per distinct host text of the selected server list, telecom and netcom.
 * OnResult folds each result into the statistics, latency history and jitter, makes a row per
 * address per list on first sight, and rewrites only the cells that changed. Stop quits the
 * workers, waits, and keeps the final statistics for display. Router errors are kept per address
 * and shown on every row of it until the host answers itself.
 */
#include "measurement_control.h"

#include <algorithm>
#include <chrono>

#include "number_text.h"
#include "texts/string_table.h"

MeasurementControl::MeasurementControl(const HostLists& lists, WorkerStarter& starter,
                                       MeasurementView& view)
    : lists_(lists), starter_(starter), view_(view) {
    // Installs the default steady clock, so clock_ is never empty.
    SetClock({});
}

void MeasurementControl::SetClock(Clock clock) {
    // An empty clock falls back to steady_clock in ms, so SetClock({}) restores the default.
    if (!clock) {
        clock = [] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                .count();
        };
    }
    clock_ = std::move(clock);
}

int64_t MeasurementControl::WallNowMs() const {
    if (wallClock_) return wallClock_();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

const ProbeStats* MeasurementControl::StatsOf(platform::Ipv4Address address) const {
    // While running, the live map answers; after Stop, the moved finishedStats_ answers, so row
    // details keep their last figures.
    const StatsMap& map = running_ ? stats_ : finishedStats_;
    auto found = map.find(address);
    return found == map.end() ? nullptr : &found->second;
}

HostFigures MeasurementControl::FiguresOf(platform::Ipv4Address address) const {
    return {StatsOf(address), jitter_.JitterOf(address)};
}

std::optional<platform::Ipv4Address> MeasurementControl::AddressOfRow(ListKind list,
                                                                      int row) const {
    const auto& addresses = rowAddresses_[static_cast<int>(list)];
    if (row < 0 || static_cast<size_t>(row) >= addresses.size()) return std::nullopt;
    return addresses[static_cast<size_t>(row)];
}

std::optional<MeasurementControl::HostTexts> MeasurementControl::HostTextsOf(
    ListKind list, platform::Ipv4Address address) const {
    const auto& rowOf = rows_[static_cast<int>(list)];
    auto found = rowOf.find(address);
    if (found == rowOf.end()) return std::nullopt;
    return HostTexts{found->second.hostText, found->second.description};
}

// Workers that still run when the window goes are not stopped here: they end with the process.
MeasurementControl::~MeasurementControl() = default;

const HostList* MeasurementControl::ServerList() const {
    // Group 0 selects serverA and group 1 selects serverB; any other value gives nullptr, and
    // Start then starts no server workers.
    switch (userType_) {
        case 0:
            return &lists_.serverA;
        case 1:
            return &lists_.serverB;
        default:
            return nullptr;
    }
}

const HostList* MeasurementControl::DescriptionList(ListKind list) const {
    switch (list) {
        case ListKind::Server:
            return ServerList();
        case ListKind::Telecom:
            return &lists_.telecom;
        case ListKind::Netcom:
            return &lists_.netcom;
    }
    return nullptr;
}

void MeasurementControl::OnRunClicked() {
    if (running_) {
        Stop();
    } else {
        Start();
    }
}

void MeasurementControl::Start() {
    // Rows and per-run state are cleared first, and the history restarts its time at now, so
    // results of the new run never land in old rows or old ticks.
    for (ListKind list : {ListKind::Server, ListKind::Telecom, ListKind::Netcom}) {
        view_.Rows(list).DeleteAllRows();
    }
    for (auto& rows : rows_) rows.clear();
    for (auto& addresses : rowAddresses_) addresses.clear();
    finishedStats_.clear();
    history_.Clear(clock_());
    jitter_.Clear();

    // Lists start in this order, so a host in several lists is probed once, with the first list's
    // message, and its results fill only that list's rows.
    StartList(ServerList(), WM_PROBE_SERVER);
    StartList(&lists_.telecom, WM_PROBE_TELECOM);
    StartList(&lists_.netcom, WM_PROBE_NETCOM);

    running_ = true;
    if (serverWatcher_) serverWatcher_->OnMeasurementStarted();
    if (sink_) sink_->OnRunStarted(userType_, WallNowMs());
    view_.SetRunCaption(StringText(IDS_STOP));
    view_.EnableUserTypes(false);
}

void MeasurementControl::StartList(const HostList* list, ResultMessage message) {
    if (list == nullptr) return;
    for (size_t i = 0; i < list->Count(); ++i) {
        std::string host = list->At(i).address;
        // Hosts are deduplicated by their exact text across all lists through workerTargets_.
        if (HasWorker(host)) continue;
        // A worker that cannot be started leaves its host unmeasured; the others go on.
        if (auto worker = starter_.StartWorker(host, message)) {
            workers_.push_back(std::move(worker));
            workerTargets_.insert(std::move(host));
        }
    }
}

void MeasurementControl::Stop() {
    view_.EnableUserTypes(true);
    // Each worker is told to quit and is then dropped; its thread finishes on its own.
    for (auto& worker : workers_) worker->Quit();
    workers_.clear();
    workerTargets_.clear();
    stoppedAtMs_ = clock_();
    view_.WaitMs(kStopWaitMs);
    // The rows keep their last texts, and their details stay readable until the next start.
    finishedStats_ = std::move(stats_);
    // The moved-from map is cleared explicitly, so the next run starts empty whatever state the
    // move left.
    stats_.clear();
    // Router reports belong to the run; tooltips already set stay on the rows until the next Start
    // deletes them.
    routerReports_.clear();
    running_ = false;
    if (serverWatcher_) serverWatcher_->OnMeasurementStopped();
    if (sink_) sink_->OnRunStopped(WallNowMs());
    view_.SetRunCaption(StringText(IDS_RUN));
}

bool MeasurementControl::HasWorker(const std::string& hostText) const {
    return workerTargets_.count(hostText) != 0;
}

bool MeasurementControl::StopWorker(const std::string& hostText) {
    auto it = std::find_if(workers_.begin(), workers_.end(),
                           [&](const auto& w) { return w->TargetText() == hostText; });
    if (it == workers_.end()) return false;
    (*it)->Quit();
    workers_.erase(it);
    workerTargets_.erase(hostText);
    return true;
}

void MeasurementControl::OnResult(ListKind list, uint32_t networkOrder,
                                  std::unique_ptr<ProbeResult> result) {
    // A result that arrives once running_ is false is dropped, so the finished statistics never
    // change.
    if (!running_ || !result) return;
    // The record is keyed by the address the result carries, which is the message's own.
    result->address = networkOrder;
    const auto address = platform::Ipv4Address::FromNetworkOrder(networkOrder);
    // UpdateStats gives the address's record in stats_; it supplies the row number and the cells
    // below.
    ProbeStats& stats = UpdateStats(stats_, *result);
    history_.Append(address, result->roundTripTime, clock_());
    if (serverWatcher_ && list == ListKind::Server) {
        serverWatcher_->OnServerResult(address, *result, clock_());
    }
    jitter_.Add(address, result->roundTripTime);

    ListRows& rows = view_.Rows(list);
    auto& rowOf = rows_[static_cast<int>(list)];
    auto found = rowOf.find(address);
    // This is the first result of the address in this list: its row is labeled with the dotted
    // address, followed by the description found for that text, if any.
    if (found == rowOf.end()) {
        const std::string dotted = address.ToString();
        std::string label = dotted, description;
        const HostList* descriptions = DescriptionList(list);
        if (descriptions != nullptr) {
            if (auto match = FindDescription(*descriptions, label)) {
                description = DisplayText(match->bytes, match->encoding);
                label += description;
            }
        }
        const int row = rows.AppendRow(label);
        // A host written as a name shows, and is recorded, under the address it resolved to.
        found = rowOf.emplace(address, ShownRow{row, {}, dotted, std::move(description)}).first;
        auto& addresses = rowAddresses_[static_cast<int>(list)];
        // A negative row index is not recorded; rowAddresses_ grows to cover the index so that
        // AddressOfRow can map it back.
        if (row >= 0) {
            if (static_cast<size_t>(row) >= addresses.size()) addresses.resize(row + 1);
            addresses[static_cast<size_t>(row)] = address;
        }
        // The statistics keep the row of the first list the address appeared in.
        if (stats.row < 0) stats.row = row;
        // An address that already has a row in another list may carry a report there.
        if (RouterReport known = LastRouterReport(address)) rows.SetRouterReport(row, known);
    }

    ShownRow& shown = found->second;
    if (sink_) {
        sink_->OnResult({static_cast<int>(list), shown.hostText, shown.description, address,
                         *result, WallNowMs()});
    }
    const HostFigures figures{&stats, jitter_.JitterOf(address)};
    // Each shown figure column is compared with its cached text, so SetText is called only for
    // cells whose text changed.
    for (int column = kLabelColumn + 1; column < kShownColumns; ++column) {
        std::string now = CellText(kListColumns[column], figures);
        std::string& was = shown.texts[static_cast<size_t>(column)];
        if (now == was) continue;
        rows.SetText(shown.row, column, now);
        was = std::move(now);
    }
    // When the report was dropped, result->router is empty, and showing it clears the tooltip on
    // every row of the address.
    if (NoteRouterReport(*result)) ShowRouterReport(address, result->router);
}

RouterReport MeasurementControl::LastRouterReport(platform::Ipv4Address address) const {
    auto found = routerReports_.find(address);
    return found != routerReports_.end() ? found->second : RouterReport{};
}

bool MeasurementControl::NoteRouterReport(const ProbeResult& result) {
    const auto address = platform::Ipv4Address::FromNetworkOrder(result.address);
    if (result.router) {
        // A first report, or one that differs from the kept one, is stored and counts as a change;
        // the same report again does not.
        auto [it, isNew] = routerReports_.try_emplace(address, result.router);
        if (isNew) return true;
        if (it->second == result.router) return false;
        it->second = result.router;
        return true;
    }
    // Only the host's own answer ends the report; a probe that went unanswered keeps it.
    return result.roundTripTime >= 0 && routerReports_.erase(address) > 0;
}

void MeasurementControl::ShowRouterReport(platform::Ipv4Address address,
                                          const RouterReport& report) {
    // The address may have a row in each list, so every list is searched.
    for (ListKind list : {ListKind::Server, ListKind::Telecom, ListKind::Netcom}) {
        const auto& rowOf = rows_[static_cast<int>(list)];
        if (auto found = rowOf.find(address); found != rowOf.end()) {
            view_.Rows(list).SetRouterReport(found->second.row, report);
        }
    }
}

std::optional<std::string> RemoveServerNodeNamedIn(std::string_view text, HostList& serverNodes,
                                                   MeasurementControl& control) {
    // Entries are checked in list order, and only the first whose address occurs as a substring of
    // the text is removed; its worker is stopped if one runs under that exact text.
    for (size_t i = 0; i < serverNodes.Count(); ++i) {
        std::string address = serverNodes.At(i).address;
        if (text.find(address) == std::string_view::npos) continue;
        serverNodes.RemoveAt(i);
        control.StopWorker(address);
        return address;
    }
    return std::nullopt;
}
