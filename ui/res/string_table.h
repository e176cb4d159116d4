#pragma once
#include <QString>
#include <cstdint>

#include "echo/echo_service.h"
#include "probe/probe_result.h"
#include "record/record_fault.h"

// Every text the window shows that is not a control's caption comes from here.

// Text of a string resource by number; empty when there is none.
QString LoadResourceString(int id);

// What a router's ICMP error of this type and code says, for example "目标主机不可达".
QString IcmpErrorText(uint8_t type, uint8_t code);

// "<node> 报告：<what it said>", naming the router that reported an error about a probe;
// empty for an empty report.
QString RouterReportText(const RouterReport& report);

// The start-up message: string IDP_SOCKETS_INIT_FAILED, then on a second line why the echo
// helper could not be started, then what the administrator can do (each command on a line of
// its own, as it must be typed).
QString EchoServiceFailureText(const platform::EchoServiceStatus& status);

// The window's line about a record that cannot be written (or was started anew): names the
// file and the cause.
QString RecordFaultText(const record::Fault& fault);
