#pragma once
#include <sys/epoll.h>
#include <time.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "echo/echo_wire.h"
#include "icmp_packet.h"
#include "icmp_socket.h"
#include "probe_table.h"
#include "send_rate.h"

namespace echohelper {

// The helper's single event loop: requests come in on `in`, answers go out on `out`, and the
// probes go out over the ICMP sockets in turn (AddBurstSockets says why there are several).
// Requests queue in arrival order for the send rate; the probe table (probe_table.h) matches
// what comes back.
class Engine {
public:
    // Called with each valid request before it is queued; true when it took the request (no
    // answer is then given). Only test builds of the helper set one.
    using RequestHook = std::function<bool(const platform::echo_wire::EchoRequest&)>;

    // `sockets` are all of one kind, each with an identifier of its own; at least one.
    Engine(std::vector<IcmpSocket> sockets, int in, int out, uint64_t seed,
           RequestHook hook = nullptr);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Serves until the input ends and the last probe is answered, or the output is gone.
    // Returns the process exit code.
    int Run();

private:
    int Wait(epoll_event* events, int max, const timespec* wait);
    void ReadInput();
    void HandleLine(std::string_view line);
    void SendWaiting();
    void StartProbe(platform::echo_wire::EchoRequest request);
    bool UseTtl(size_t socket, uint8_t ttl, int& error);
    bool SendPacket(const IcmpSocket& socket, const std::vector<uint8_t>& packet, uint32_t target,
                    int64_t& sentNs, int& error);
    void DrainReplies();
    void ReadReadySockets();
    void ReadSocket(const IcmpSocket& socket);
    void ReadErrorQueue(const IcmpSocket& socket);
    void Offer(const IcmpEvent& event, int64_t nowNs, int64_t lagNs);
    void ExpireDue(int64_t nowNs);
    void Emit(const platform::echo_wire::Answer& answer);
    void Flush();
    void UpdateInterest();

    std::vector<IcmpSocket> sockets_;
    size_t nextSocket_ = 0;           // the next probe goes out on this one
    std::vector<uint8_t> socketTtl_;  // per socket, the TTL its sends carry; 0: the default
    int in_;
    int out_;
    int epoll_ = -1;
    int socketsEpoll_ = -1;  // the ICMP sockets; itself watched by epoll_
    bool inputOpen_ = true;
    bool inputWatched_ = false;
    bool outputWatched_ = false;
    bool outputBroken_ = false;
    bool discarding_ = false;  // skipping the rest of an over-long line
    bool noPwait2_ = false;    // epoll_pwait2 is missing or refused: epoll_pwait instead
    int restoreFlags_ = -1;    // the output's file status flags to put back on exit
    bool ownOutput_ = false;   // out_ is our own reopening of the caller's output
    std::string inBuffer_;
    std::string outBuffer_;

    RequestHook hook_;
    SendRate rate_;
    ProbeTable table_;
    std::deque<platform::echo_wire::EchoRequest> waiting_;  // for the send rate, in order
    std::unordered_set<std::string> tokens_;                // waiting and in flight
    int sendsSinceDrain_ = 0;
    std::vector<uint8_t> packetBuffer_;
};

}  // namespace echohelper
