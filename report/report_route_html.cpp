// The report's section with the route to each server node.
#include "measure/route_trace.h"
#include "report_html.h"
#include "report_text.h"
#include "time_span.h"

namespace report {
namespace {

// Loss counts only when it reaches RouteTrace::kLossPercent of the probes sent. Testing lost > 0
// first means a hop that lost nothing is never divided by its sent count.
bool ShowsLoss(const RouteHopRow& hop) {
    return hop.lost > 0 && 100.0 * hop.lost / hop.sent >= RouteTrace::kLossPercent;
}

// The same rule as the route window's: loss at a hop that a later answering hop does not show
// was not carried on (a router limiting its own answers), so that hop is not to blame.
bool NotCarriedOn(const std::vector<RouteHopRow>& hops, size_t i) {
    // Silent hops are neither blamed nor used as evidence. For example, hop 3 losing 40% is not
    // blamed when hop 5 answers below the threshold, even if hop 4 is silent.
    if (hops[i].address.empty() || !ShowsLoss(hops[i])) return false;
    for (size_t later = i + 1; later < hops.size(); ++later) {
        if (!hops[later].address.empty() && !ShowsLoss(hops[later])) return true;
    }
    return false;
}

std::string Td(const std::string& text, const char* cls) {
    return std::string("<td class=\"") + cls + "\">" + EscapeHtml(text) + "</td>";
}

// Gives an empty cell when the value is missing; whole-ms values print as integers and averages
// with one decimal.
std::string Ms(const std::optional<int32_t>& v) { return v ? std::to_string(*v) : ""; }
std::string Ms(const std::optional<double>& v) { return v ? Decimal(*v, 1) : ""; }

std::string Summary(const RouteReport& r) {
    switch (r.source) {
        case RouteReport::Source::kNone:
            return TextOf(Text::kRouteNone);
        case RouteReport::Source::kFailed:
            return Fill(Text::kRouteFailed, r.failure);
        case RouteReport::Source::kRecorded:
        case RouteReport::Source::kTraced:
            break;
    }
    // The route counts as reached only when its last hop answered from the node's own address.
    if (r.hops.empty() || r.hops.back().address != r.address) {
        return TextOf(Text::kRouteNotReached);
    }
    if (r.lossBegins > 0) return Fill(Text::kRouteLossBegins, std::to_string(r.lossBegins));
    return TextOf(Text::kRouteNoLoss);
}

void AppendRoute(std::string& html, const RouteReport& r) {
    html += "<section class=\"route\" data-address=\"" + EscapeHtml(r.address) + "\">";
    html += "<h3>" + EscapeHtml(Fill(Text::kRouteCaption, r.host, r.description)) + "</h3>";
    if (r.source == RouteReport::Source::kRecorded || r.source == RouteReport::Source::kTraced) {
        const Text when =
            r.source == RouteReport::Source::kRecorded ? Text::kRouteRecorded : Text::kRouteTraced;
        html += "<p class=\"route-source\">" +
                EscapeHtml(Fill(when, LocalTimeText(r.timeMs, true))) + "</p>";
    }
    // The raw loss-begins hop number goes in an attribute next to the worded summary.
    html += "<p class=\"route-summary\" data-loss-begins=\"" + std::to_string(r.lossBegins) +
            "\">" + EscapeHtml(Summary(r)) + "</p>";
    if (r.hops.empty()) {
        html += "</section>";
        return;
    }
    html += "<table class=\"route-hops\"><thead><tr>";
    for (Text t :
         {Text::kColumnHop, Text::kColumnAddress, Text::kColumnSent, Text::kColumnLoss,
          Text::kColumnRttAvg, Text::kColumnRttBest, Text::kColumnRttWorst, Text::kColumnRemark}) {
        html += "<th>" + EscapeHtml(TextOf(t)) + "</th>";
    }
    html += "</tr></thead><tbody>";
    for (size_t i = 0; i < r.hops.size(); ++i) {
        const RouteHopRow& hop = r.hops[i];
        // lossBegins is a hop number, so it is compared with each row's hop and not with its
        // index.
        const bool begins = hop.hop == r.lossBegins;
        std::string remark;
        // The first remark that applies wins: silent, then not blamed, then loss begins. The row
        // gets its loss-begins class either way.
        if (hop.address.empty()) {
            remark = TextOf(Text::kRouteHopSilent);
        } else if (NotCarriedOn(r.hops, i)) {
            remark = TextOf(Text::kRouteHopNotBlamed);
        } else if (begins) {
            remark = TextOf(Text::kRouteHopLossBegins);
        }
        // For example, 3 of 10 lost gives "30.0%"; a hop with nothing sent leaves the cell empty.
        const std::string loss =
            hop.sent > 0 ? Decimal(100.0 * hop.lost / hop.sent, 1) + "%" : std::string();
        html += begins ? "<tr class=\"loss-begins\">" : "<tr>";
        html += Td(std::to_string(hop.hop), "n hop") +
                Td(hop.address.empty() ? "*" : hop.address, "address") +
                Td(std::to_string(hop.sent), "n sent") + Td(loss, "n loss") +
                Td(Ms(hop.rttAvg), "n rtt-avg") + Td(Ms(hop.rttMin), "n rtt-best") +
                Td(Ms(hop.rttMax), "n rtt-worst") + Td(remark, "remark") + "</tr>";
    }
    html += "</tbody></table></section>";
}

}  // namespace

std::string RoutesHtml(const ReportData& data) {
    // Empty when no route was collected, so the report also leaves out the heading and the note.
    if (data.routes.empty()) return {};
    std::string html = "<h2>" + EscapeHtml(TextOf(Text::kRoutesHeading)) + "</h2>";
    for (const RouteReport& r : data.routes) AppendRoute(html, r);
    html += "<p class=\"note\">" + EscapeHtml(TextOf(Text::kRouteNote)) + "</p>";
    return html;
}

}  // namespace report
