#pragma once
#include <cstdint>
#include <string>

#include "alert_rule.h"

// One alert as the user was told it (or would have been, while alerts are paused): what the
// measurement record keeps of it.
struct AlertEvent {
    int64_t timeMs;    // when it was told: Unix epoch ms, UTC
    int64_t sinceMs;   // when the line went bad, or was back below both limits: epoch ms, UTC
    std::string list;  // "server": alerts are only raised for server nodes
    std::string host;  // the host as its row names it (dotted address)
    std::string description;  // the node's description from its list, UTF-8; '' when none
    std::string address;      // dotted IPv4
    AlertRule::Kind kind;
    std::string text;  // the notification's Chinese text, UTF-8
};

inline const char* AlertKindName(AlertRule::Kind kind) {
    return kind == AlertRule::Kind::Bad ? "bad" : "recovered";
}

// Takes every alert, on the UI thread; must not wait on the disk or anything else.
class AlertSink {
public:
    virtual ~AlertSink() = default;
    virtual void OnAlert(const AlertEvent& event) = 0;
};
