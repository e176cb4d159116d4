#pragma once
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "record_fault.h"
#include "record_store.h"
#include "result_sink.h"
#include "route_trace.h"

namespace record {

// Writes every handled result, with its wall-clock time, to the record file on a thread of its
// own: the window's thread only appends to a queue, and the writer commits what has queued
// about once a second in one transaction. A fault never stops measuring; it is told through
// the fault handler (once per kind until writing works again) and the writer tries again
// later.
class Recorder : public ResultSink {
public:
    struct Options {
        std::string path;
        int64_t flushMs = 1000;
        Retention retention;
        int64_t retentionEveryMs = 10 * 60 * 1000;
        // A writer that cannot write keeps at most this many entries, dropping the oldest.
        size_t maxBacklog = 200'000;
        // Unix epoch ms; the system clock when empty.
        std::function<int64_t()> wallClock;
    };
    using FaultHandler = std::function<void(const Fault&)>;
    // A point of a host's history that is queued but not yet in the file.
    struct Pending {
        int64_t timeMs;
        int32_t rtt;
    };

    // Opens the record on the writer thread; `onFault` is called on that thread.
    Recorder(Options options, FaultHandler onFault);
    // Writes what is queued, summarises the open minutes and closes the file.
    ~Recorder() override;

    void OnResult(const HandledResult& result) override;
    void OnRunStarted(int userType, int64_t wallMs) override;
    void OnRunStopped(int64_t wallMs) override;
    // An alert about a host (kind "bad" or "recovered", detail the text the user was shown).
    void RecordAlert(int64_t timeMs, int list, const std::string& host,
                     const std::string& description, platform::Ipv4Address address,
                     const std::string& kind, const std::string& detail);
    // A snapshot of the route to a host as a route window shows it (one row per hop shown).
    void RecordRoute(int64_t timeMs, int list, const std::string& host,
                     const std::string& description, platform::Ipv4Address address,
                     const RouteTrace& trace);
    // Deletes everything recorded so far (the running measurement keeps its run).
    void Clear();

    // Waits until everything queued before the call has been written or has failed.
    void Flush();
    // Results of (list, address) queued or being written, oldest first, into `out`.
    void ReadPending(int list, platform::Ipv4Address address, std::vector<Pending>& out) const;

    const std::string& Path() const { return options_.path; }
    // Whether the file is open for writing now.
    bool Writable() const;

private:
    void Enqueue(Entry entry);
    void Run();
    int64_t Now() const;
    void Report(const std::optional<Fault>& fault);

    const Options options_;
    const FaultHandler onFault_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable written_;
    std::vector<Entry> queue_;
    std::vector<Entry> writing_;  // taken by the writer, not yet committed
    uint64_t queuedSeq_ = 0;      // entries ever queued
    uint64_t doneSeq_ = 0;        // entries written or given up
    bool flushNow_ = false;
    bool quit_ = false;
    bool writable_ = false;
    // Newest time queued per (list, address): a host's times are kept apart by at least 1 ms,
    // so two of its results never share a key.
    std::unordered_map<uint64_t, int64_t> lastQueuedMs_;
    // The writer thread's own state.
    Store store_;
    int lastFault_ = -1;
    std::thread thread_;
};

}  // namespace record
