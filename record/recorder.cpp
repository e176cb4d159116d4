/*
 * Records measurement events into a Store on a writer thread of its own. Callers on other threads
 * only append entries to queue_ under mutex_ and count them in queuedSeq_. Run wakes every
 * flushMs, or sooner when flushNow_ is set, moves the queue into writing_, writes it, and
 * publishes doneSeq_ so that Flush can return. Opening, retention and fault reporting happen only
 * on the writer thread, and a batch that failed to write stays in writing_ for the next pass. The
 * destructor sets quit_ and joins, after which Run ends any open run and closes the store.
 */
#include "recorder.h"

#include <chrono>

namespace record {
namespace {

// A record that could not be opened is tried again this often.
constexpr int64_t kReopenEveryMs = 5000;

}  // namespace

Recorder::Recorder(Options options, FaultHandler onFault)
    : options_(std::move(options)), onFault_(std::move(onFault)) {
    // Started in the body, so every member that Run touches is already constructed.
    thread_ = std::thread([this] { Run(); });
}

Recorder::~Recorder() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock so that Run's wait predicate cannot miss it between its check and its
        // sleep.
        quit_ = true;
    }
    wake_.notify_one();
    // The join waits for Run's last pass, which still takes and writes whatever was queued before
    // quit_ was seen.
    thread_.join();
}

int64_t Recorder::Now() const {
    // A supplied wallClock replaces the system clock, so every time the writer uses follows what
    // it returns.
    if (options_.wallClock) return options_.wallClock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void Recorder::Enqueue(Entry entry) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(entry));
    ++queuedSeq_;
}

void Recorder::OnResult(const HandledResult& r) {
    ResultEntry entry{r.list,
                      r.hostText,
                      r.description,
                      r.probedAddress,
                      r.wallMs,
                      r.result.roundTripTime,
                      r.result.ttl,
                      platform::Ipv4Address::FromNetworkOrder(r.result.router.node),
                      r.result.router.type,
                      r.result.router.code};
    std::lock_guard lock(mutex_);
    // The key puts the list in the high 32 bits and the address, in network order, in the low 32,
    // so each (list, address) pair has its own slot.
    int64_t& last =
        lastQueuedMs_[(uint64_t(uint32_t(r.list)) << 32) | r.probedAddress.NetworkOrder()];
    // Forces strictly rising times per host: with last at 1000, two results stamped 1000 are
    // queued as 1001 and 1002.
    if (entry.timeMs <= last) entry.timeMs = last + 1;
    last = entry.timeMs;
    queue_.push_back(std::move(entry));
    ++queuedSeq_;
}

void Recorder::OnRunStarted(int userType, int64_t wallMs) {
    Enqueue(RunStartEntry{wallMs, userType});
}

void Recorder::OnRunStopped(int64_t wallMs) {
    Enqueue(RunStopEntry{wallMs});
    // The last minute of the measurement gets its summary now, not when the next one begins.
    std::lock_guard lock(mutex_);
    flushNow_ = true;
    wake_.notify_one();
}

void Recorder::RecordAlert(int64_t timeMs, int list, const std::string& host,
                           const std::string& description, platform::Ipv4Address address,
                           const std::string& kind, const std::string& detail) {
    Enqueue(AlertEntry{list, host, description, address, timeMs, kind, detail});
}

void Recorder::RecordRoute(int64_t timeMs, int list, const std::string& host,
                           const std::string& description, platform::Ipv4Address address,
                           const RouteTrace& trace) {
    RouteEntry entry{list, host, description, address, timeMs, trace.LossBeginsAt(), {}};
    for (int ttl = 1; ttl <= trace.ShownHops(); ++ttl) {
        const HopStats& h = trace.Hop(ttl);
        const bool answered = h.received > 0;
        // A hop with no reply gets an empty address and -1 for best and worst; jitter is -1
        // without jitter samples; the average is taken from the hop as is.
        entry.hops.push_back({ttl, answered ? h.address : platform::Ipv4Address(), h.sent,
                              h.sent - h.received, answered ? h.bestMs : -1,
                              answered ? h.worstMs : -1, h.AverageMs(),
                              h.jitterCount > 0 ? h.JitterMs() : -1.0});
    }
    if (trace.Hop(1).sent == 0) return;  // nothing probed yet: nothing to show anyone
    Enqueue(std::move(entry));
}

void Recorder::Clear() {
    Enqueue(ClearEntry{});
    // Returns once the clear entry, and everything queued before it, has been handed to the store
    // or given up.
    Flush();
}

void Recorder::Flush() {
    std::unique_lock lock(mutex_);
    // A snapshot of the entries queued so far; entries queued after this point do not extend the
    // wait.
    const uint64_t target = queuedSeq_;
    flushNow_ = true;
    wake_.notify_one();
    // doneSeq_ advances even when a write fails, so this also returns after a failed pass.
    written_.wait(lock, [&] { return doneSeq_ >= target; });
}

bool Recorder::Writable() const {
    std::lock_guard lock(mutex_);
    return writable_;
}

void Recorder::ReadPending(int list, platform::Ipv4Address address,
                           std::vector<Pending>& out) const {
    out.clear();
    std::lock_guard lock(mutex_);
    // writing_ holds the older entries, so scanning it before queue_ yields them oldest first.
    for (const auto* entries : {&writing_, &queue_}) {
        for (const Entry& entry : *entries) {
            const auto* r = std::get_if<ResultEntry>(&entry);
            if (r && r->list == list && r->address == address) {
                out.push_back({r->timeMs, r->rtt < 0 ? -1 : r->rtt});
            }
        }
    }
}

void Recorder::Report(const std::optional<Fault>& fault) {
    if (!fault) {
        // Told once that writing works again, so the window can take its line away.
        if (lastFault_ >= 0 && onFault_) onFault_(Fault{FaultKind::kResolved, options_.path, {}});
        lastFault_ = -1;
        return;
    }
    // A repeat of the same kind is swallowed; a different kind is passed on and becomes the one
    // remembered.
    if (static_cast<int>(fault->kind) == lastFault_) return;
    lastFault_ = static_cast<int>(fault->kind);
    if (onFault_) onFault_(*fault);
}

void Recorder::Run() {
    bool disabled = false;  // a newer program's file: never written
    int64_t nextOpenMs = 0;
    int64_t nextRetentionMs = 0;
    bool stopSeen = false;
    for (;;) {
        const int64_t now = Now();
        // Open attempts are spaced kReopenEveryMs apart, and a file from a newer version stops
        // them for good.
        if (!store_.IsOpen() && !disabled && now >= nextOpenMs) {
            std::optional<Fault> notice;
            // Open may also return a notice, which goes to the handler separately from the fault.
            std::optional<Fault> fault = store_.Open(options_.path, notice, now);
            if (notice && onFault_) onFault_(*notice);
            Report(fault);
            disabled = fault && fault->kind == FaultKind::kNewerVersion;
            nextOpenMs = now + kReopenEveryMs;
            // Retention is due at once, so a freshly opened store is trimmed on this same pass.
            nextRetentionMs = now;
            std::lock_guard lock(mutex_);
            // Published under the lock because Writable reads it from other threads.
            writable_ = store_.IsOpen();
        }
        if (store_.IsOpen() && now >= nextRetentionMs) {
            if (auto fault = store_.ApplyRetention(now, options_.retention)) Report(fault);
            nextRetentionMs = now + options_.retentionEveryMs;
        }

        bool quit;
        uint64_t target;
        {
            std::unique_lock lock(mutex_);
            // Sleeps at most flushMs; Flush, OnRunStopped and the destructor cut the sleep short.
            wake_.wait_for(lock, std::chrono::milliseconds(options_.flushMs),
                           [&] { return quit_ || flushNow_; });
            flushNow_ = false;
            quit = quit_;
            for (Entry& e : queue_) {
                // stopSeen survives a failed write, so the open minutes are still summarised once
                // the retried batch lands.
                if (std::holds_alternative<RunStopEntry>(e)) stopSeen = true;
                writing_.push_back(std::move(e));
            }
            queue_.clear();
            target = queuedSeq_;
        }

        bool written = false;
        if (store_.IsOpen() && !writing_.empty()) {
            std::optional<Fault> fault = store_.Write(writing_);
            if (!fault && stopSeen) fault = store_.SummariseOpenMinutes();
            Report(fault);
            written = !fault;
            if (fault && (fault->kind == FaultKind::kIo || fault->kind == FaultKind::kReadOnly)) {
                // The file may have been damaged or replaced under us: open it again, which
                // also sets a damaged one aside.
                store_.Close();
                // Zero makes the next pass try to open again at once instead of after
                // kReopenEveryMs.
                nextOpenMs = 0;
            }
        }
        {
            std::lock_guard lock(mutex_);
            // A disabled writer drops its batch, since that file is never written.
            if (written || disabled) {
                writing_.clear();
                stopSeen = false;
            } else if (writing_.size() > options_.maxBacklog) {
                writing_.erase(
                    writing_.begin(),
                    writing_.begin() + static_cast<long>(writing_.size() - options_.maxBacklog));
            }
            writable_ = store_.IsOpen();
            // Marks every entry taken on this pass as done, written or not, which is what Flush
            // waits for.
            doneSeq_ = target;
        }
        written_.notify_all();
        if (quit) break;
    }
    if (store_.IsOpen()) {
        // A window closed while measuring ends its run here; only a killed one leaves it open.
        store_.Write({RunStopEntry{Now()}});
        store_.SummariseOpenMinutes();
    }
    store_.Close();
}

}  // namespace record
