/*
 * Traces a route with one HopWorker thread per TTL, each probing the target about once a second
 * and posting a HopResult per probe to the window. All workers share one Shared record: the target
 * and window, set by the constructor before any thread starts, and an atomic hop limit that a
 * worker lowers when the host answers it, which sends the workers above it idle. The prober keeps
 * only thread identifiers, and its destructor posts WM_QUIT to each without waiting.
 */
#include "route_prober.h"

#include <array>
#include <atomic>
#include <chrono>

#include "echo/echo_client.h"

// Owned jointly by the prober and every worker, so it stays alive until the last worker ends, even
// after the prober is gone.
struct RouteProber::Shared {
    platform::Ipv4Address address;
    platform::WindowHandle window = platform::kNoWindow;
    // The smallest TTL at which the host answered; workers above it idle.
    std::atomic<int> limit{kMaxHops};
};

namespace {

bool QuitWaiting() { return platform::PeekThreadMessage(nullptr, platform::WM_QUIT); }

void SleepUnlessQuit(uint32_t ms) { platform::WaitThreadMessage(ms, platform::WM_QUIT); }

class HopWorker : public platform::CWinThread {
public:
    HopWorker(std::shared_ptr<RouteProber::Shared> shared, uint8_t ttl)
        : shared_(std::move(shared)), ttl_(ttl) {}

    int Run() override {
        using Clock = std::chrono::steady_clock;
        std::array<uint8_t, RouteProber::kRequestSize> request;
        request.fill(0xAA);
        const platform::IpOptionInformation options{ttl_};
        platform::EchoHandle echo = nullptr;
        while (!QuitWaiting()) {
            // Above the host's TTL the worker only sleeps and checks for quit; the limit only ever
            // falls, so such a worker never resumes.
            if (ttl_ > shared_->limit.load(std::memory_order_relaxed)) {
                SleepUnlessQuit(RouteProber::kIntervalMs);
                continue;
            }
            // Opened lazily and retried each round, so a failed open only delays probing.
            if (!echo) echo = platform::IcmpCreateFile();
            if (!echo) {
                SleepUnlessQuit(RouteProber::kIntervalMs);
                continue;
            }
            const auto start = Clock::now();
            platform::IcmpEchoReply reply{};
            const uint32_t replies =
                platform::IcmpSendEcho(echo, shared_->address.NetworkOrder(), request.data(),
                                       request.size(), &options, &reply, RouteProber::kTimeoutMs);
            // A quit that arrived while the worker waited for its answer posts nothing.
            if (QuitWaiting()) break;
            auto result = std::make_unique<HopResult>();
            result->ttl = ttl_;
            if (replies == 1) {
                result->address = platform::Ipv4Address::FromNetworkOrder(reply.address);
                result->roundTripMs = static_cast<int32_t>(reply.roundTripTime);
                // The high byte of status is the ICMP type, read the same way as RouterReport; 11
                // is time exceeded, and any other error becomes kOtherError.
                result->kind = reply.status == 0         ? HopResult::Kind::kReached
                               : reply.status >> 8 == 11 ? HopResult::Kind::kTimeExceeded
                                                         : HopResult::Kind::kOtherError;
            }
            // Our own echo service failing says nothing about the hop: nothing is posted.
            const bool service =
                replies == 0 && platform::IcmpLastFailure() == platform::EchoFailure::kService;
            if (result->kind == HopResult::Kind::kReached) LowerLimit();
            if (!service) {
                platform::PostMessageToWindow(shared_->window, WM_ROUTE_HOP, ttl_,
                                              std::move(result));
            }
            const auto spent =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
            const auto left = std::chrono::milliseconds(RouteProber::kIntervalMs) - spent;
            // Keeps rounds about kIntervalMs apart: a 300 ms answer leaves 700 ms of sleep, and a
            // full timeout leaves none.
            SleepUnlessQuit(left.count() > 0 ? static_cast<uint32_t>(left.count()) : 0);
        }
        if (echo) platform::IcmpCloseHandle(echo);
        return 0;
    }

private:
    void LowerLimit() {
        int seen = shared_->limit.load(std::memory_order_relaxed);
        // On failure, compare_exchange_weak reloads seen, and the loop stops once the limit is at
        // or below ttl_. With 12 stored, an answer at 9 lowers it to 9, and a later answer at 12
        // then changes nothing.
        while (ttl_ < seen && !shared_->limit.compare_exchange_weak(seen, ttl_)) {
        }
    }

    std::shared_ptr<RouteProber::Shared> shared_;
    uint8_t ttl_;
};

}  // namespace

RouteProber::RouteProber(platform::Ipv4Address address, platform::WindowHandle window, int maxHops)
    : shared_(std::make_shared<Shared>()) {
    shared_->address = address;
    shared_->window = window;
    shared_->limit = maxHops;
    for (int ttl = 1; ttl <= maxHops && ttl <= kMaxHops; ++ttl) {
        auto* worker = new HopWorker(shared_, static_cast<uint8_t>(ttl));
        platform::ThreadHandle handle;
        // A worker whose thread cannot start is deleted and its TTL is left out; Workers() counts
        // only the started ones.
        if (!worker->CreateThread(&handle)) {
            delete worker;
            continue;
        }
        threads_.push_back(handle.Id());
    }
}

RouteProber::~RouteProber() {
    for (platform::ThreadId thread : threads_) {
        platform::PostThreadMessage(thread, platform::WM_QUIT);
    }
}
