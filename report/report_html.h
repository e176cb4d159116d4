#pragma once
#include <string>
#include <string_view>

#include "host_figures.h"
#include "report_data.h"

// The report as one self-contained HTML page: UTF-8, styles inline, plots as inline SVG, no
// scripts and nothing fetched from elsewhere, laid out for the screen and for paper.
namespace report {

// `text` safe inside HTML text and attribute values: & < > " ' as references, control
// characters dropped, bytes that are not UTF-8 as U+FFFD.
std::string EscapeHtml(std::string_view text);

// A number with `decimals` places and a point, whatever the process locale.
std::string Decimal(double value, int decimals);

// The SVG plot of one server node's round trips and losses over [fromMs, toMs).
std::string PlotSvg(const HostReport& host, int64_t fromMs, int64_t toMs);

// The section with the route to each server node (empty when there is no server node).
std::string RoutesHtml(const ReportData& data);

std::string ReportHtml(const ReportData& data);

}  // namespace report
