#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "record_reader.h"
#include "write_failure_text.h"

// Formats and writes the CSV on a thread of its own while the caller reads the record, so that
// a day of results costs the longer of the two, not their sum. Results are handed over in
// batches of compact rows; the texts of a host (list, host, description, address) go once.
//
// Threads: Add and Finish on one thread (the reader); the sink is called only on the
// pipeline's own thread, and never after Finish returns.
namespace report {

class CsvPipeline {
public:
    explicit CsvPipeline(const ChunkSink& sink);
    ~CsvPipeline();
    CsvPipeline(const CsvPipeline&) = delete;
    CsvPipeline& operator=(const CsvPipeline&) = delete;

    void Add(const ResultRow& row);
    // Writes the rest and stops the thread; true when every piece was written.
    bool Finish();

private:
    struct Identity {
        std::string list, host, description, address;
    };
    struct Packed {
        int64_t timeMs;
        int32_t rttMs, ttl;
        uint32_t identity;
        uint32_t routerBegin, routerSize;
    };
    struct Batch {
        std::vector<Identity> identities;  // new since the previous batch
        std::vector<Packed> rows;
        std::string routers;
    };

    uint32_t IdentityOf(const ResultRow& row);
    void Push();
    void Run();

    const ChunkSink& sink_;
    // Reader side.
    Batch batch_;
    std::unordered_map<std::string, uint32_t> identities_;
    std::vector<std::unique_ptr<Identity>> identityTexts_;  // by identity
    std::vector<uint32_t> next_;  // by identity: the one that came next last time
    uint32_t last_ = UINT32_MAX;
    std::string key_;
    bool finished_ = false;
    // Shared.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Batch> queue_;
    bool closed_ = false;
    bool written_ = true;
    std::thread thread_;
};

}  // namespace report
