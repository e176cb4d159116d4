#pragma once
#include <cstdint>
#include <queue>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "icmp_packet.h"
#include "icmp_socket.h"
#include "platform/echo_wire.h"

namespace echohelper {

// The helper's single event loop: requests come in on `in`, answers go out on `out`, and every
// probe in flight shares the one ICMP socket. A probe lives in a slot indexed by its sequence
// number, so matching an incoming packet is one array look-up.
class Engine {
public:
    Engine(IcmpSocket socket, int in, int out);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Serves until the input ends and the last probe is answered, or the output is gone.
    // Returns the process exit code.
    int Run();

private:
    struct Probe {
        bool active = false;
        uint32_t serial = 0;  // tells a slot's current probe from an earlier one
        std::string token;
        uint32_t target = 0;
        std::vector<uint8_t> payload;
        int64_t sentNs = 0;
    };
    struct Deadline {
        int64_t ns;
        uint16_t seq;
        uint32_t serial;
        bool operator>(const Deadline& o) const { return ns > o.ns; }
    };

    void ReadInput();
    void HandleLine(std::string_view line);
    void StartProbe(platform::echo_wire::EchoRequest request);
    bool SendPacket(const std::vector<uint8_t>& packet, uint32_t target, int64_t& sentNs,
                    int& error);
    void ReadSocket();
    void ReadErrorQueue();
    void Offer(const IcmpEvent& event, int64_t nowNs, int64_t lagNs);
    void Finish(uint16_t seq, const platform::echo_wire::Answer& answer);
    void ExpireDue(int64_t nowNs);
    bool StaleTop() const;
    void Emit(const platform::echo_wire::Answer& answer);
    void Flush();
    void UpdateInterest();

    IcmpSocket socket_;
    int in_;
    int out_;
    int epoll_ = -1;
    bool inputOpen_ = true;
    bool inputWatched_ = false;
    bool outputWatched_ = false;
    bool outputBroken_ = false;
    bool discarding_ = false;  // skipping the rest of an over-long line
    std::string inBuffer_;
    std::string outBuffer_;

    std::vector<Probe> slots_;
    size_t inFlight_ = 0;
    uint16_t nextSeq_ = 0;
    uint32_t nextSerial_ = 1;
    std::unordered_map<std::string, uint16_t> tokens_;
    std::priority_queue<Deadline, std::vector<Deadline>, std::greater<>> deadlines_;
    std::vector<uint8_t> packetBuffer_;
};

}  // namespace echohelper
