#include "measurement_control.h"

#include <algorithm>

namespace {

bool ListOfMessage(uint32_t message, ListKind& list) {
    switch (message) {
        case WM_PROBE_SERVER:
            list = ListKind::Server;
            return true;
        case WM_PROBE_TELECOM:
            list = ListKind::Telecom;
            return true;
        case WM_PROBE_NETCOM:
            list = ListKind::Netcom;
            return true;
        default:
            return false;
    }
}

}  // namespace

std::string DottedAddress(uint32_t address) {
    const auto* b = reinterpret_cast<const unsigned char*>(&address);
    return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." +
           std::to_string(b[3]);
}

MeasurementControl::MeasurementControl(const HostLists& lists, WorkerStarter& starter,
                                       MeasurementView& view)
    : lists_(lists), starter_(starter), view_(view) {}

// Workers that still run when the window goes are not stopped here: they end with the process.
MeasurementControl::~MeasurementControl() = default;

const HostList* MeasurementControl::ServerList() const {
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
    for (ListKind list : {ListKind::Server, ListKind::Telecom, ListKind::Netcom}) {
        view_.Rows(list).DeleteAllRows();
    }
    for (auto& rows : rows_) rows.clear();

    StartList(ServerList(), WM_PROBE_SERVER);
    StartList(&lists_.telecom, WM_PROBE_TELECOM);
    StartList(&lists_.netcom, WM_PROBE_NETCOM);

    running_ = true;
    view_.SetRunCaption("停止");
    view_.EnableUserTypes(false);
}

void MeasurementControl::StartList(const HostList* list, uint32_t message) {
    if (list == nullptr) return;
    for (size_t i = 0; i < list->Count(); ++i) {
        std::string host = list->At(i).address;
        if (HasWorker(host)) continue;
        // A worker that cannot be started leaves its host unmeasured; the others go on.
        if (auto worker = starter_.StartWorker(host, message)) {
            workers_.push_back(std::move(worker));
        }
    }
}

void MeasurementControl::Stop() {
    view_.EnableUserTypes(true);
    for (auto& worker : workers_) worker->Quit();
    workers_.clear();
    view_.WaitMs(kStopWaitMs);
    stats_.clear();
    running_ = false;
    view_.SetRunCaption("运行");
}

bool MeasurementControl::HasWorker(const std::string& hostText) const {
    return std::any_of(workers_.begin(), workers_.end(),
                       [&](const auto& w) { return w->TargetText() == hostText; });
}

bool MeasurementControl::StopWorker(const std::string& hostText) {
    auto it = std::find_if(workers_.begin(), workers_.end(),
                           [&](const auto& w) { return w->TargetText() == hostText; });
    if (it == workers_.end()) return false;
    (*it)->Quit();
    workers_.erase(it);
    return true;
}

void MeasurementControl::OnResult(uint32_t message, uint32_t address,
                                  std::unique_ptr<ProbeResult> result) {
    ListKind list;
    if (!running_ || !result || !ListOfMessage(message, list)) return;
    // The record is keyed by the address the result carries, which is the message's own.
    result->address = address;
    ProbeStats& stats = UpdateStats(stats_, *result);

    ListRows& rows = view_.Rows(list);
    auto& rowOf = rows_[static_cast<int>(list)];
    auto found = rowOf.find(address);
    if (found == rowOf.end()) {
        std::string label = DottedAddress(address);
        const HostList* descriptions = DescriptionList(list);
        if (descriptions != nullptr) {
            if (auto match = FindDescription(*descriptions, label)) {
                label += DisplayText(match->bytes, match->encoding);
            }
        }
        const int row = rows.AppendRow(label);
        found = rowOf.emplace(address, ShownRow{row, {}}).first;
        if (stats.row < 0) stats.row = row;
    }

    ShownRow& shown = found->second;
    RowTexts texts = MakeRowTexts(stats);
    const auto update = [&](int column, std::string& was, std::string& now) {
        if (now == was) return;
        rows.SetText(shown.row, column, now);
        was = std::move(now);
    };
    update(1, shown.texts.currentLatency, texts.currentLatency);
    update(2, shown.texts.averageLatency, texts.averageLatency);
    update(3, shown.texts.lossRate, texts.lossRate);
}

std::optional<std::string> RemoveServerNodeNamedIn(std::string_view text, HostList& serverNodes,
                                                   MeasurementControl& control) {
    for (size_t i = 0; i < serverNodes.Count(); ++i) {
        std::string address = serverNodes.At(i).address;
        if (text.find(address) == std::string_view::npos) continue;
        serverNodes.RemoveAt(i);
        control.StopWorker(address);
        return address;
    }
    return std::nullopt;
}
