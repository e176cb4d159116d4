/*
 * Fills ReportData for one span from a RecordReader. Minute summaries cover the part before the
 * oldest whole result, and whole results cover the rest. Then hosts and routers are ordered by
 * list, and the span's user types and alerts are added. HostIndex maps each row to its HostReport,
 * creating the report on first sight, and NoteRouter does the same for router reports. Both keep
 * positions into data's vectors, so those vectors are sorted only after every row has been read.
 */
#include <algorithm>
#include <set>
#include <string_view>
#include <unordered_map>

#include "report_data.h"

namespace report {
namespace {

// This is the sort key for lists: server, then telecom, then netcom, then anything else. The
// stable sorts keep first-seen order within each rank.
int ListRank(std::string_view list) {
    if (list == "server") return 0;
    if (list == "telecom") return 1;
    if (list == "netcom") return 2;
    return 3;
}

// Finds or adds the host of a row; hosts are keyed by list and host text.
class HostIndex {
public:
    HostIndex(ReportData& data, int64_t fromMs, int64_t toMs)
        : data_(data), fromMs_(fromMs), toMs_(toMs) {}

    HostReport& Get(std::string_view list, std::string_view host, std::string_view description,
                    std::string_view address) {
        // Hosts are probed in a round, so results mostly come in the same order of hosts as
        // last time: the host that followed the previous one then is tried before hashing.
        size_t index = last_ < next_.size() ? next_[last_] : kNone;
        // The cached guess is accepted only when both list and host match. On a miss the hash
        // lookup runs and replaces the previous host's guess, so a changed round order is
        // relearned after one round.
        if (index == kNone || data_.hosts[index].host != host || data_.hosts[index].list != list) {
            index = Find(list, host, description, address);
            if (last_ < next_.size()) next_[last_] = index;
        }
        // This host becomes the one whose successor is guessed on the next call.
        last_ = index;
        HostReport& h = data_.hosts[index];
        // Rows arrive minutes first and then results, each in time order, so after the pass the
        // stored description and address are the latest seen.
        if (h.description != description) h.description.assign(description);
        if (h.address != address) h.address.assign(address);
        return h;
    }

private:
    // kNone marks "no guess": it is the value of last_ before the first row, and of next_ for a
    // host not yet followed by another.
    static constexpr size_t kNone = static_cast<size_t>(-1);

    size_t Find(std::string_view list, std::string_view host, std::string_view description,
                std::string_view address) {
        // The key joins list and host with a NUL byte, so the pairs "ab"/"c" and "a"/"bc" get
        // different keys.
        key_.assign(list);
        key_.push_back('\0');
        key_.append(host);
        auto it = index_.find(key_);
        if (it == index_.end()) {
            // Only server hosts get kPlotColumns (480) plot columns; hosts of other lists get
            // figures with zero columns.
            const int columns = list == "server" ? kPlotColumns : 0;
            data_.hosts.push_back({std::string(list), std::string(host), std::string(description),
                                   std::string(address), HostFigures(columns, fromMs_, toMs_)});
            // next_ grows with hosts, so next_[i] exists for every host index Get can return.
            next_.push_back(kNone);
            it = index_.emplace(key_, data_.hosts.size() - 1).first;
        }
        return it->second;
    }

    ReportData& data_;
    size_t last_ = kNone;
    std::vector<size_t> next_;  // by host: the host whose result came next last time
    int64_t fromMs_, toMs_;
    std::string key_;
    std::unordered_map<std::string, size_t> index_;
};

// Counts each distinct combination of list, host and router text. firstMs is set only when the
// entry is created, and lastMs follows every row, which gives the latest time because results come
// in time order. count starts at 0 and is raised by the same call.
void NoteRouter(ReportData& data, std::unordered_map<std::string, size_t>& index,
                const ResultRow& row) {
    std::string key(row.list);
    key.push_back('\0');
    key.append(row.host);
    key.push_back('\0');
    key.append(row.router);
    auto it = index.find(key);
    if (it == index.end()) {
        data.routers.push_back({std::string(row.list), std::string(row.host),
                                std::string(row.router), 0, row.timeMs, row.timeMs});
        it = index.emplace(std::move(key), data.routers.size() - 1).first;
    }
    RouterSeen& seen = data.routers[it->second];
    ++seen.count;
    seen.lastMs = row.timeMs;
}

}  // namespace

bool CollectReport(RecordReader& reader, int64_t fromMs, int64_t toMs, ReportData& data,
                   const std::function<void(const ResultRow&)>& eachResult) {
    data.fromMs = fromMs;
    data.toMs = toMs;
    HostIndex hosts(data, fromMs, toMs);

    // Whole results from the minute of the oldest one on; that minute's summary would count
    // the same probes twice.
    const std::optional<int64_t> earliest = reader.EarliestResult();
    // EarliestResult uses nullopt for "no result", so a query failure can only be detected through
    // Cause().
    if (!reader.Cause().empty()) return false;
    // The oldest result's time is rounded down to its minute: an oldest result at 125000 ms gives
    // wholeFrom 120000. With no whole results, wholeFrom is toMs, so minute summaries cover the
    // whole span.
    const int64_t wholeFrom = earliest ? *earliest / 60'000 * 60'000 : toMs;
    // Minutes are read only for the part of the span before wholeFrom, capped at toMs.
    // minutesBeforeMs is set only when at least one minute row came back.
    if (fromMs < wholeFrom) {
        bool any = false;
        const bool ok =
            reader.ForEachMinute(fromMs, std::min(wholeFrom, toMs), [&](const MinuteRow& m) {
                any = true;
                hosts.Get(m.list, m.host, m.description, m.address)
                    .figures.AddMinute(m.minuteMs, m.probes, m.losses, m.rttMin, m.rttAvg, m.rttMax,
                                       m.jitter);
            });
        if (!ok) return false;
        if (any) data.minutesBeforeMs = std::min(wholeFrom, toMs);
    }

    std::unordered_map<std::string, size_t> routerIndex;
    const bool ok =
        reader.ForEachResult(std::max(fromMs, wholeFrom), toMs, [&](const ResultRow& r) {
            hosts.Get(r.list, r.host, r.description, r.address)
                .figures.AddResult(r.timeMs, r.rttMs);
            // Rows with an empty router text are not counted as router reports.
            if (!r.router.empty()) NoteRouter(data, routerIndex, r);
            eachResult(r);
        });
    if (!ok) return false;

    // The sort comes after all reads because it moves hosts, and HostIndex's stored positions
    // would then point at the wrong entries.
    std::stable_sort(data.hosts.begin(), data.hosts.end(),
                     [](const HostReport& a, const HostReport& b) {
                         return ListRank(a.list) < ListRank(b.list);
                     });
    std::stable_sort(data.routers.begin(), data.routers.end(),
                     [](const RouterSeen& a, const RouterSeen& b) {
                         return ListRank(a.list) < ListRank(b.list);
                     });

    // Each user type is kept once, in the order of the first run that has it. Runs come oldest
    // first.
    const auto runs = reader.Runs(fromMs, toMs);
    if (!runs) return false;
    std::set<int> seen;
    for (const RunRow& run : *runs) {
        if (seen.insert(run.userType).second) data.userTypes.push_back(run.userType);
    }
    // A failed alerts query fails the whole collection, just as the runs query does.
    auto alerts = reader.Alerts(fromMs, toMs);
    if (!alerts) return false;
    data.alerts = std::move(*alerts);
    return true;
}

}  // namespace report
