/*
 * Passes result rows from a reading thread to a writer thread that formats them as CSV. Add packs
 * each row into batch_: its four texts become a numeric identity, and its router text is appended
 * to one string the batch shares. Push hands a batch to queue_, which holds at most
 * kBatchesInFlight batches. Run takes batches in order, learns each batch's new identity texts
 * before reading its rows, and feeds CsvWriter. Finish pushes the rest, closes the queue and
 * joins.
 */
#include "csv_pipeline.h"

#include "report_csv.h"

namespace report {
namespace {

constexpr size_t kBatchRows = 1 << 16;
constexpr size_t kBatchesInFlight = 4;

}  // namespace

CsvPipeline::CsvPipeline(const ChunkSink& sink) : sink_(sink), thread_([this] { Run(); }) {
    batch_.rows.reserve(kBatchRows);
}

CsvPipeline::~CsvPipeline() { Finish(); }

uint32_t CsvPipeline::IdentityOf(const ResultRow& row) {
    // Hosts come round in the same order: the identity that followed the previous one last time
    // is compared before anything is hashed.
    if (last_ < next_.size() && next_[last_] != UINT32_MAX) {
        const uint32_t guess = next_[last_];
        const Identity& i = *identityTexts_[guess];
        if (i.host == row.host && i.list == row.list && i.description == row.description &&
            i.address == row.address) {
            return last_ = guess;
        }
    }
    // The NUL separators keep ("ab", "c") and ("a", "bc") apart as keys.
    key_.assign(row.list).append(1, '\0').append(row.host).append(1, '\0');
    key_.append(row.description).append(1, '\0').append(row.address);
    auto it = identities_.find(key_);
    if (it == identities_.end()) {
        const auto id = static_cast<uint32_t>(identityTexts_.size());
        identityTexts_.push_back(std::make_unique<Identity>(
            Identity{std::string(row.list), std::string(row.host), std::string(row.description),
                     std::string(row.address)}));
        // The new text travels in the current batch, so the writer has it no later than the first
        // row that uses it; ids rise by one, matching the index into the writer's vector.
        batch_.identities.push_back(*identityTexts_.back());
        next_.push_back(UINT32_MAX);
        it = identities_.emplace(key_, id).first;
    }
    // last_ is UINT32_MAX before the first row, so nothing is learned then.
    if (last_ < next_.size()) next_[last_] = it->second;
    return last_ = it->second;
}

void CsvPipeline::Add(const ResultRow& row) {
    const uint32_t identity = IdentityOf(row);
    batch_.rows.push_back({row.timeMs, row.rttMs, row.ttl, identity,
                           static_cast<uint32_t>(batch_.routers.size()),
                           static_cast<uint32_t>(row.router.size())});
    // Router texts are concatenated, and each row keeps its offset and length into the batch's
    // string.
    batch_.routers.append(row.router);
    if (batch_.rows.size() >= kBatchRows) Push();
}

void CsvPipeline::Push() {
    std::unique_lock lock(mutex_);
    // Blocks the reader while four batches are waiting, which bounds memory when writing is slower
    // than reading.
    changed_.wait(lock, [this] { return queue_.size() < kBatchesInFlight; });
    queue_.push_back(std::move(batch_));
    changed_.notify_all();
    lock.unlock();
    batch_ = {};
    batch_.rows.reserve(kBatchRows);
}

bool CsvPipeline::Finish() {
    if (!finished_) {
        finished_ = true;
        // Also pushes the last batch, even an empty one.
        Push();
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    return written_;
}

void CsvPipeline::Run() {
    std::vector<Identity> identities;
    CsvWriter csv(sink_);
    while (true) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !queue_.empty() || closed_; });
        // The loop ends only once the queue is closed and drained, so every pushed batch is
        // written.
        if (queue_.empty()) break;
        Batch batch = std::move(queue_.front());
        queue_.pop_front();
        changed_.notify_all();
        lock.unlock();
        for (Identity& i : batch.identities) identities.push_back(std::move(i));
        for (const Packed& p : batch.rows) {
            const Identity& i = identities[p.identity];
            csv.Add({p.timeMs, i.list, i.host, i.description, i.address, p.rttMs, p.ttl,
                     std::string_view(batch.routers).substr(p.routerBegin, p.routerSize)});
        }
    }
    // Written only by this thread, read by the reader after join.
    written_ = csv.Finish();
}

}  // namespace report
