#pragma once
#include <cstdint>
#include <string>

#include "platform/ipv4_address.h"
#include "probe_result.h"

// One result as the window handled it, for whoever keeps results beyond the window (the
// measurement record). Texts are UTF-8.
struct HandledResult {
    int list;                        // 0 server nodes, 1 telecom, 2 netcom (ListKind)
    const std::string& hostText;     // the host's text as in its list
    const std::string& description;  // the text after the address in the list line
    platform::Ipv4Address probedAddress;
    const ProbeResult& result;
    int64_t wallMs;  // Unix epoch ms, UTC, when the window handled it
};

// Receives every result that reaches a row, and the start and end of each measurement. Called
// on the window's thread: an implementation must return at once and never wait on the disk.
class ResultSink {
public:
    virtual ~ResultSink() = default;
    virtual void OnResult(const HandledResult& result) = 0;
    virtual void OnRunStarted(int userType, int64_t wallMs) = 0;
    virtual void OnRunStopped(int64_t wallMs) = 0;
};
