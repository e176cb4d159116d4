/*
 * Traces routes live by starting one thread per host and TTL. Each thread sends paced echo probes
 * at its TTL and records every result in its host's RouteTrace under the host's mutex. The first
 * TTL at which the host itself answers lowers the host's shared limit, and threads probing beyond
 * it stop before their next probe. TraceRoutesNow joins all threads before reading any trace, then
 * turns each trace into report rows. A route is marked failed when the helper could not start or
 * its first hop never got a probe out.
 */
#include "route_now.h"

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "echo/echo_client.h"
#include "echo/echo_service.h"
#include "measure/route_trace.h"
#include "platform/ipv4_address.h"
#include "report_text.h"
#include "time_span.h"

namespace report {
namespace {

using Clock = std::chrono::steady_clock;

struct HostTrace {
    platform::Ipv4Address address;
    std::mutex mutex;
    RouteTrace trace;
    std::atomic<int> limit{RouteTrace::kMaxHops};  // the host answered here: larger TTLs stop
    std::atomic<bool> serviceFailed{false};
};

// Only a single reply is read; otherwise the result keeps its defaults apart from the TTL. A
// status whose high byte is 11 counts as time exceeded, and any other nonzero status as another
// error.
HopResult ResultOf(uint8_t ttl, uint32_t replies, const platform::IcmpEchoReply& reply) {
    HopResult result;
    result.ttl = ttl;
    if (replies == 1) {
        result.address = platform::Ipv4Address::FromNetworkOrder(reply.address);
        result.roundTripMs = static_cast<int32_t>(reply.roundTripTime);
        result.kind = reply.status == 0         ? HopResult::Kind::kReached
                      : reply.status >> 8 == 11 ? HopResult::Kind::kTimeExceeded
                                                : HopResult::Kind::kOtherError;
    }
    return result;
}

// One hop's probes, paced a second apart: routers limit how fast they answer expired probes,
// and a burst would show loss that is not there.
void ProbeHop(HostTrace& host, uint8_t ttl, const RouteTraceOptions& options) {
    // Each thread opens its own echo handle, so the hop threads share only their HostTrace.
    platform::EchoHandle echo = platform::IcmpCreateFile();
    if (!echo) {
        host.serviceFailed = true;
        return;
    }
    std::array<uint8_t, 32> request;
    request.fill(0xAA);
    const platform::IpOptionInformation ip{ttl};
    for (int round = 0; round < options.probesPerHop; ++round) {
        const auto start = Clock::now();
        // Checked before every probe: once a lower TTL has reached the host, this hop sends
        // nothing more.
        if (ttl > host.limit.load()) break;
        platform::IcmpEchoReply reply{};
        const uint32_t replies =
            platform::IcmpSendEcho(echo, host.address.NetworkOrder(), request.data(),
                                   request.size(), &ip, &reply, options.timeoutMs);
        if (replies == 0 && platform::IcmpLastFailure() == platform::EchoFailure::kService) {
            // Our own helper failing says nothing about the hop.
            host.serviceFailed = true;
            break;
        }
        const HopResult result = ResultOf(ttl, replies, reply);
        {
            // The RouteTrace is shared by all of the host's hop threads.
            std::lock_guard lock(host.mutex);
            host.trace.Record(result);
        }
        if (result.kind == HopResult::Kind::kReached) {
            // Lowers the limit to this TTL unless a lower one is already there. A failed exchange
            // reloads `seen`, so the loop retries against the newest value.
            int seen = host.limit.load();
            while (ttl < seen && !host.limit.compare_exchange_weak(seen, ttl)) {
            }
        }
        if (round + 1 < options.probesPerHop) {
            // Sleeps until a full interval after this probe started, so a slow reply does not
            // stretch the pace; there is no sleep after the last probe.
            std::this_thread::sleep_until(start + std::chrono::milliseconds(options.intervalMs));
        }
    }
    platform::IcmpCloseHandle(echo);
}

// In Chinese, without the helper's path or the system's words, which may name folders.
std::string HelperFailure(const platform::EchoServiceStatus& status) {
    using platform::EchoStartFailure;
    switch (status.failure) {
        case EchoStartFailure::kNotFound:
            return TextOf(Text::kRouteHelperMissing);
        case EchoStartFailure::kPermission:
            return TextOf(Text::kRouteHelperDenied);
        case EchoStartFailure::kUnsupported:
            return TextOf(Text::kRouteNoIcmp);
        default:
            return TextOf(Text::kRouteHelperBroken);
    }
}

}  // namespace

void TraceRoutesNow(std::vector<RouteReport>& routes, const RouteTraceOptions& options) {
    if (routes.empty()) return;
    const platform::EchoServiceStatus status = platform::StartEchoService();
    const int64_t now = NowMs();
    // Every route gets the same cause, since no probe can be sent.
    if (!status.ok) {
        for (RouteReport& r : routes) {
            r.source = RouteReport::Source::kFailed;
            r.failure = HelperFailure(status);
            r.timeMs = now;
        }
        return;
    }
    // HostTrace holds a mutex and atomics and is kept by pointer, so its place does not move while
    // threads hold references to it.
    std::vector<std::unique_ptr<HostTrace>> traces;
    std::vector<std::thread> threads;
    const int maxHops = std::min(options.maxHops, RouteTrace::kMaxHops);
    for (const RouteReport& r : routes) {
        auto trace = std::make_unique<HostTrace>();
        // An address that does not parse gets no threads and keeps the default address, which the
        // loop below skips.
        if (const auto address = platform::Ipv4Address::Parse(r.address)) {
            trace->address = *address;
            trace->limit = maxHops;
            for (int ttl = 1; ttl <= maxHops; ++ttl) {
                // Past the system's thread limit a hop is left unprobed rather than failing
                // the report: its line shows nothing sent.
                try {
                    threads.emplace_back(ProbeHop, std::ref(*trace), static_cast<uint8_t>(ttl),
                                         std::cref(options));
                } catch (const std::system_error&) {
                    break;
                }
            }
        }
        traces.push_back(std::move(trace));
    }
    // The traces are complete only once every thread is joined; reading them earlier would race
    // with Record.
    for (std::thread& t : threads) t.join();

    for (size_t i = 0; i < routes.size(); ++i) {
        RouteReport& r = routes[i];
        const RouteTrace& trace = traces[i]->trace;
        r.timeMs = now;
        r.hops.clear();
        // Not an IPv4 address: nothing to trace.
        if (traces[i]->address == platform::Ipv4Address()) continue;
        // No probe sent at TTL 1 means the helper failed or no thread started, so the route is
        // reported as failed rather than as all loss.
        if (trace.Hop(1).sent == 0) {
            r.source = RouteReport::Source::kFailed;
            r.failure = TextOf(Text::kRouteHelperStopped);
            continue;
        }
        r.source = RouteReport::Source::kTraced;
        r.lossBegins = trace.LossBeginsAt();
        // Rows stop at ShownHops. Hops with no reply keep an empty address and no round trips, and
        // jitter is set only when it has samples.
        for (int ttl = 1; ttl <= trace.ShownHops(); ++ttl) {
            const HopStats& hop = trace.Hop(ttl);
            RouteHopRow row;
            row.hop = ttl;
            row.sent = hop.sent;
            // For example, 10 sent and 7 back gives 3 lost.
            row.lost = hop.sent - hop.received;
            if (hop.received > 0) {
                row.address = hop.address.ToString();
                row.rttMin = hop.bestMs;
                row.rttMax = hop.worstMs;
                row.rttAvg = hop.AverageMs();
                if (hop.jitterCount > 0) row.jitter = hop.JitterMs();
            }
            r.hops.push_back(std::move(row));
        }
    }
}

}  // namespace report
