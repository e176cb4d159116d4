#pragma once
#include <QString>
#include <cstdint>

#include "echo/echo_service.h"
#include "probe/probe_result.h"
#include "record/record_fault.h"

// The window's side of the string table (texts/string_table.h): its texts as QStrings, and the
// texts the window composes from several of them.

// Text of a string resource by number; empty when there is none.
QString LoadResourceString(int id);

// What a router's ICMP error of this type and code says (IDS_ICMP_*).
QString IcmpErrorText(uint8_t type, uint8_t code);

// IDS_ROUTER_REPORT: the router that reported an error about a probe and what it said; empty
// for an empty report.
QString RouterReportText(const RouterReport& report);

// The start-up message: string IDP_SOCKETS_INIT_FAILED, then on a second line why the echo
// helper could not be started, then what the administrator can do (each command on a line of
// its own, as it must be typed).
QString EchoServiceFailureText(const platform::EchoServiceStatus& status);

// The window's line about a record that cannot be written (or was started anew): names the
// file and the cause.
QString RecordFaultText(const record::Fault& fault);
