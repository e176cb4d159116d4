// Reads what scripts/bench.sh collected and prints the one comparison table.
//
//   compare_table RESULTS_DIR LAB_CONFIG
//
// RESULTS_DIR holds rtt/, loss/ and cad-N/ (N hosts) with each tool's raw output (ours.txt,
// ping/ + ping.cost, fping.txt + fping.cost, fping-timed.txt) and its capture (TOOL.wire),
// window-N/ (window.cost, window.wire, fping.txt + fping.cost), ui-*.txt from compare_ui, and
// settings.txt, whose lines are printed under the table.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "bench_results.h"

namespace {

using namespace bench;
using platform::Ipv4Address;

// One table line, with cells in column order. The first row pushed is the header.
struct Row {
    std::string measure, ours, ping, fping, target, met;
};

std::string Format(const char* format, auto... values) {
    // Text longer than 255 bytes is cut off by snprintf.
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, format, values...);
    return buffer;
}

// Display width: UTF-8 continuation bytes take no room.
size_t Width(const std::string& s) {
    // UTF-8 continuation bytes have the form 10xxxxxx: "±20" is four bytes but width 3, so columns
    // with µs or ± still line up.
    return static_cast<size_t>(
        std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

std::string Pad(const std::string& s, size_t width) {
    // Never shortens a cell; text wider than `width` is kept whole.
    return s + std::string(width > Width(s) ? width - Width(s) : 0, ' ');
}

void Print(const std::vector<Row>& rows) {
    const auto cells = [](const Row& r) {
        return std::vector<std::string>{r.measure, r.ours, r.ping, r.fping, r.target, r.met};
    };
    // The first pass finds each column's widest cell, and the second pads every cell to it.
    std::vector<size_t> widths(6, 0);
    for (const Row& r : rows) {
        auto c = cells(r);
        for (size_t i = 0; i < c.size(); ++i) widths[i] = std::max(widths[i], Width(c[i]));
    }
    bool header = true;
    for (const Row& r : rows) {
        std::string line = "|";
        for (size_t i = 0; auto& c : cells(r)) line += " " + Pad(c, widths[i++]) + " |";
        std::puts(line.c_str());
        // Only after the first row, the header, comes a rule of dashes. Each dash run is w + 2
        // long, to cover the spaces on both sides of the cell.
        if (header) {
            line = "|";
            for (size_t w : widths) line += std::string(w + 2, '-') + "|";
            std::puts(line.c_str());
            header = false;
        }
    }
}

std::string Percent(double share, int decimals) {
    // For example, 0.0123 with 2 decimals gives "1.23 %".
    return Format("%.*f %%", decimals, 100.0 * share);
}

// Our requests carry 32 bytes of data, ping's and fping's 56: ICMP lengths 40 and 64.
constexpr int kOurLength = 40;
constexpr int kTheirLength = 64;

std::string Share(long part, long whole) {
    // For example, 999 of 1000 gives "99.90 % of 1000". Callers check that `whole` is non-zero
    // first.
    return Percent(static_cast<double>(part) / static_cast<double>(whole), 2) +
           Format(" of %ld", whole);
}

bool MetExact(const WireRttFigures& f) {
    // At least 99.9 % exact: 1000 answered probes need 999. With no answered probes the target is
    // never met.
    return f.probes > 0 && static_cast<double>(f.exact) >= 0.999 * static_cast<double>(f.probes);
}

void Add(WireRttFigures& total, const WireRttFigures& f) {
    total.probes += f.probes;
    total.exact += f.exact;
    total.falseLoss += f.falseLoss;
    total.unmatched += f.unmatched;
}

std::string WireRttCell(const WireRttFigures& f) {
    // "-" when no probe the tool reported was answered on the wire.
    if (f.probes == 0) return "-";
    std::string cell = Share(f.exact, f.probes);
    if (f.falseLoss) cell += Format(", %ld lost", f.falseLoss);
    return cell;
}

std::string LossCell(const LossFigures& f) {
    if (f.probes == 0) return "-";
    const double n = static_cast<double>(f.probes);
    // Reported and configured loss as shares of the reported probes, then the count of probes
    // whose outcome differs. For example, with 100 probes, 10 reported lost and 10 configured to
    // drop, all the same ones: "10.0/10.0 %, 0 wrong".
    return Format("%.1f/%.1f %%, %ld wrong", 100.0 * static_cast<double>(f.reportedLost) / n,
                  100.0 * static_cast<double>(f.configuredLost) / n, f.falseLoss + f.falseAnswer);
}

std::string CadenceCell(const CadenceFigures& f) {
    if (f.intervals == 0) return "-";
    // The "±20" is fixed text; every caller passes a tolerance of 20.
    return Format("%.0f ms, %.1f %% in ±20, p99 %.0f", f.meanMs, 100.0 * f.within, f.p99AbsDevMs);
}

std::string WindowCadenceCell(const Run& run, bool ownPace) {
    if (!run.present) return "-";
    // The period is 1000 ms, the tolerance 20 ms and the time-out 5000 ms, matching the notes
    // printed under the table.
    return CadenceCell(Cadence(run, ownPace, 1000, 20, 5000));
}

// One tool's raw output in a folder, with its capture.
struct Tool {
    Run run;
    Wire wire;
};

Tool Ours(const std::string& folder) {
    // The length filter keeps only our 40-byte requests from our capture, and only 64-byte
    // requests from ping's and fping's.
    return {ReadOurs(folder + "/ours.txt"), ReadWire(folder + "/ours.wire", kOurLength)};
}
Tool Ping(const std::string& folder) {
    return {ReadPingFolder(folder + "/ping"), ReadWire(folder + "/ping.wire", kTheirLength)};
}
Tool Fping(const std::string& folder) {
    return {ReadFpingCounts(folder + "/fping.txt"), ReadWire(folder + "/fping.wire", kTheirLength)};
}

double CpuPerProbeUs(const Run& run) {
    const size_t probes = run.Probes();
    // -1 means no figure: no cost line or no probes. For example, 0.5 s of tool CPU plus 0.3 s of
    // helper CPU over 4000 probes gives 200 µs.
    if (!run.cost.ok || probes == 0) return -1;
    return (run.cost.cpuSeconds + run.cost.helperCpuSeconds) * 1e6 / static_cast<double>(probes);
}

// For example, 49152 KiB gives "48.0 MB".
std::string Mib(long kib) { return Format("%.1f MB", static_cast<double>(kib) / 1024.0); }

// N of every folder PREFIX-N.
std::vector<int> HostCounts(const std::string& dir, const std::string& prefix) {
    std::vector<int> counts;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
        const std::string name = e.path().filename().string();
        // Files count too, and a name whose suffix does not start with a digit becomes 0. A
        // missing directory gives an empty list, and the sort puts the rows in increasing host
        // count.
        if (name.rfind(prefix, 0) == 0) counts.push_back(std::atoi(name.c_str() + prefix.size()));
    }
    std::sort(counts.begin(), counts.end());
    return counts;
}

std::string Verdict(bool measured, bool met) { return !measured ? "-" : met ? "yes" : "NO"; }

// The real window's cost over its steady span (window.cost), per request it put on the wire
// (window.wire) in that span.
struct WindowCost {
    bool present = false;
    // -1 stays when no requests fell within the span.
    double windowUs = -1, helperUs = -1, totalUs = -1;
    long rssKiB = 0, rssNowKiB = 0, helperRssKiB = 0;
    CadenceFigures wire;
};

WindowCost ReadWindowCost(const std::string& folder) {
    WindowCost cost;
    auto v = ReadTaggedLine(folder + "/window.cost", "cost");
    // Without a cpu_s key, the folder counts as having no run, and present stays false.
    if (!v.count("cpu_s")) return cost;
    cost.present = true;
    // A missing key reads as 0, because v[key] inserts an empty string.
    const auto number = [&](const char* key) { return std::atof(v[key].c_str()); };
    const Wire ours = ReadWire(folder + "/window.wire", kOurLength);
    cost.wire = WireCadence(ours, true, 1000, 20, 5000);
    // "from" and "to" are seconds on the capture's clock, scaled to ms to compare with the request
    // times.
    const long probes = WireRequests(ours, number("from") * 1000, number("to") * 1000);
    if (probes > 0) {
        // For example, 1.2 s of CPU over 6000 requests gives 200 µs per request.
        cost.windowUs = number("cpu_s") * 1e6 / static_cast<double>(probes);
        cost.helperUs = number("helper_cpu_s") * 1e6 / static_cast<double>(probes);
        cost.totalUs = cost.windowUs + cost.helperUs;
    }
    cost.rssKiB = static_cast<long>(number("rss_kib"));
    cost.rssNowKiB = static_cast<long>(number("rss_now_kib"));
    cost.helperRssKiB = static_cast<long>(number("helper_rss_kib"));
    return cost;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    // The vector is sorted as a copy. An odd count takes the middle value, and an even count
    // averages the two middles: {1, 2, 3, 4} gives 2.5. Callers pass only non-empty vectors.
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// "42 µs (40–45)": the median of lone runs and their range.
std::string MedianRangeCell(const std::vector<double>& values, const char* unit) {
    if (values.empty()) return "-";
    return Format("%.0f %s (%.0f–%.0f)", Median(values), unit,
                  *std::min_element(values.begin(), values.end()),
                  *std::max_element(values.begin(), values.end()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: compare_table RESULTS_DIR LAB_CONFIG\n");
        return 2;
    }
    const std::string dir = argv[1];
    std::ifstream configFile(argv[2]);
    std::stringstream configText;
    configText << configFile.rdbuf();
    std::string error;
    // Parse gets the file's whole text. An unreadable file gives it an empty text.
    auto config = lab::LabConfig::Parse(configText.str(), error);
    if (!config) {
        std::fprintf(stderr, "compare_table: %s: %s\n", argv[2], error.c_str());
        return 1;
    }

    std::vector<Row> rows;
    rows.push_back({"Measure", "ours", "ping", "fping", "target (ours)", "met"});

    // Round-trip accuracy against the wire, per configured delay.
    {
        const Tool tools[3] = {Ours(dir + "/rtt"), Ping(dir + "/rtt"), Fping(dir + "/rtt")};
        WireRttFigures totals[3];
        // One row per configured delay. A host whose delay is not in this list falls into no row
        // and is missing from the "all delays" total too.
        for (uint32_t delay : {0u, 1u, 25u, 150u, 399u, 2000u}) {
            Row row{
                Format("RTT exact vs wire, %u ms hosts", delay), "-", "-", "-", "≥ 99.9 %", "-"};
            std::string* cells[3] = {&row.ours, &row.ping, &row.fping};
            for (int t = 0; t < 3; ++t) {
                const WireRttFigures f = WireRtt(tools[t].run, tools[t].wire, [&](Ipv4Address a) {
                    const lab::HostBehaviour* b = config->Find(a.NetworkOrder());
                    return b && b->delayMs == delay;
                });
                Add(totals[t], f);
                *cells[t] = WireRttCell(f);
                // Only our column decides the verdict; ping and fping are shown for comparison.
                if (t == 0) row.met = Verdict(f.probes > 0, MetExact(f));
            }
            rows.push_back(row);
        }
        rows.push_back({"RTT exact vs wire, all delays", WireRttCell(totals[0]),
                        WireRttCell(totals[1]), WireRttCell(totals[2]), "≥ 99.9 %",
                        Verdict(totals[0].probes > 0, MetExact(totals[0]))});
    }

    // Loss against deterministic drop patterns, and against the wire.
    {
        const Tool tools[3] = {Ours(dir + "/loss"), Ping(dir + "/loss"), Fping(dir + "/loss")};
        // One group per drop setting that occurs among the hosts probed.
        std::vector<std::pair<uint32_t, std::string>> settings;
        // Drop settings are collected from the hosts any tool reported. Each distinct (dropEvery,
        // pattern) pair is kept once, and sorting orders the rows by dropEvery, then by pattern.
        for (const Tool& tool : tools) {
            for (const auto& [address, probes] : tool.run.series) {
                const lab::HostBehaviour* b = config->Find(address.NetworkOrder());
                if (!b) continue;
                std::pair<uint32_t, std::string> key{b->dropEvery, b->pattern};
                if (std::find(settings.begin(), settings.end(), key) == settings.end()) {
                    settings.push_back(key);
                }
            }
        }
        std::sort(settings.begin(), settings.end());
        long hostsTotal = 0;
        for (const auto& [every, pattern] : settings) {
            auto select = [every, pattern](const lab::HostBehaviour& b) {
                return b.dropEvery == every && b.pattern == pattern;
            };
            // When dropEvery is set, the name shows only dropEvery, even if the host also has a
            // pattern.
            std::string name = every             ? Format("drop-every=%u", every)
                               : pattern.empty() ? std::string("no drops")
                                                 : "pattern=" + pattern;
            Row row{"", "-", "-", "-", "0 wrong", "-"};
            std::string* cells[3] = {&row.ours, &row.ping, &row.fping};
            long hosts = 0;
            for (int t = 0; t < 3; ++t) {
                if (!tools[t].run.present) continue;
                LossFigures f = Loss(tools[t].run, *config, select);
                // Tools may have reported different numbers of hosts, so the row shows the
                // largest.
                hosts = std::max(hosts, f.hosts);
                *cells[t] = LossCell(f);
                if (t == 0) row.met = Verdict(f.probes > 0, f.falseLoss + f.falseAnswer == 0);
            }
            hostsTotal += hosts;
            row.measure = Format("Loss, %s (%ld hosts)", name.c_str(), hosts);
            rows.push_back(row);
        }
        Row falseLoss{Format("False loss vs wire, %ld hosts", hostsTotal), "-", "-", "-", "0", "-"};
        std::string* cells[3] = {&falseLoss.ours, &falseLoss.ping, &falseLoss.fping};
        for (int t = 0; t < 3; ++t) {
            // Over all hosts: the probes answered on the wire that the tool reported lost.
            const WireRttFigures f =
                WireRtt(tools[t].run, tools[t].wire, [](Ipv4Address) { return true; });
            if (f.probes > 0) *cells[t] = Format("%ld of %ld answered", f.falseLoss, f.probes);
            if (t == 0) falseLoss.met = Verdict(f.probes > 0, f.falseLoss == 0);
        }
        rows.push_back(falseLoss);
    }

    // Cadence, round trips, cost and memory at several host counts.
    std::vector<Row> costRows, memoryRows;
    for (int n : HostCounts(dir, "cad-")) {
        const std::string sub = dir + "/cad-" + std::to_string(n);
        const Tool ours = Ours(sub), ping = Ping(sub), fping = Fping(sub);
        // The timed fping run supplies the printed time stamps for fping's cadence at the window;
        // the counted output has no times.
        const Run fpingTimed = ReadFpingTimed(sub + "/fping-timed.txt");
        // Ours is judged against the next request 1000 ms after the previous reply; ping and fping
        // are judged against a fixed 1000 ms period.
        const CadenceFigures wire = WireCadence(ours.wire, true, 1000, 20, 5000);
        const auto fixedPace = [](const Wire& w) {
            return w.empty() ? std::string("-")
                             : CadenceCell(WireCadence(w, false, 1000, 20, 5000));
        };
        rows.push_back({Format("Cadence on the wire, %d hosts", n), CadenceCell(wire),
                        fixedPace(ping.wire), fixedPace(fping.wire), "≥ 99.5 % in ±20 ms",
                        Verdict(wire.intervals > 0, wire.within >= 0.995)});
        rows.push_back({Format("Cadence at the window, %d hosts", n),
                        WindowCadenceCell(ours.run, true), WindowCadenceCell(ping.run, false),
                        WindowCadenceCell(fpingTimed, false), "", ""});
        const auto all = [](Ipv4Address) { return true; };
        const WireRttFigures exact = WireRtt(ours.run, ours.wire, all);
        rows.push_back({Format("RTT exact vs wire, %d hosts", n), WireRttCell(exact),
                        WireRttCell(WireRtt(ping.run, ping.wire, all)),
                        WireRttCell(WireRtt(fping.run, fping.wire, all)), "≥ 99.9 %",
                        Verdict(exact.probes > 0, MetExact(exact))});
        // Cost and memory rows are held back and appended after every host count's cadence and
        // round-trip rows, so they stay grouped together.
        Row cost{Format("CPU per probe, %d hosts (stand-in)", n), "-", "-", "-", "", ""};
        const double oursUs = CpuPerProbeUs(ours.run);
        if (oursUs >= 0) {
            // Non-zero here, since CpuPerProbeUs returned a figure only when there are probes.
            const double probes = static_cast<double>(ours.run.Probes());
            cost.ours =
                Format("%.0f µs (%.0f + helper %.0f), %.1f sw", oursUs,
                       ours.run.cost.cpuSeconds * 1e6 / probes,
                       ours.run.cost.helperCpuSeconds * 1e6 / probes,
                       static_cast<double>(ours.run.cost.switches + ours.run.cost.helperSwitches) /
                           probes);
        }
        // Only the tool's own switches count; these tools have no helper.
        for (auto [tool, cell] : {std::pair{&ping.run, &cost.ping}, {&fping.run, &cost.fping}}) {
            const double us = CpuPerProbeUs(*tool);
            if (us >= 0) {
                *cell = Format(
                    "%.0f µs, %.2f sw", us,
                    static_cast<double>(tool->cost.switches) / static_cast<double>(tool->Probes()));
            }
        }
        costRows.push_back(cost);
        Row memory{Format("RSS, %d hosts (stand-in)", n), "-", "-", "-", "", ""};
        if (ours.run.cost.ok) {
            memory.ours = Mib(ours.run.cost.rssKiB + ours.run.cost.helperRssKiB) + " (helper " +
                          Mib(ours.run.cost.helperRssKiB) + ")";
        }
        // rssKiB is the peak of the largest process, that is, of one ping process, hence "each".
        if (ping.run.cost.ok) memory.ping = Mib(ping.run.cost.rssKiB) + " each";
        if (fping.run.cost.ok) memory.fping = Mib(fping.run.cost.rssKiB);
        memoryRows.push_back(memory);
    }
    rows.insert(rows.end(), costRows.begin(), costRows.end());
    rows.insert(rows.end(), memoryRows.begin(), memoryRows.end());

    // The program as a user runs it against fping on the same hosts: each alone in interleaved
    // pairs (the main figure), then both at the same moment.
    for (int n : HostCounts(dir, "window-")) {
        const std::string sub = dir + "/window-" + std::to_string(n);
        std::vector<double> oursAlone, fpingAlone, ratios;
        // Each pair-K folder holds one lone run of the window and one lone run of fping.
        for (int k : HostCounts(sub, "pair-")) {
            const std::string pair = sub + "/pair-" + std::to_string(k);
            const WindowCost ours = ReadWindowCost(pair);
            const double fpingUs = CpuPerProbeUs(ReadFpingCounts(pair + "/fping.txt"));
            if (ours.totalUs >= 0) oursAlone.push_back(ours.totalUs);
            // Only a positive fpingUs is kept, so it is never a zero divisor below.
            if (fpingUs > 0) fpingAlone.push_back(fpingUs);
            if (ours.totalUs >= 0 && fpingUs > 0) ratios.push_back(ours.totalUs / fpingUs);
        }
        if (!ratios.empty()) {
            // The verdict uses the median of the per-pair ratios. For example, pairs of 1.2, 1.4
            // and 1.6 give 1.40, which meets the 1.5 target.
            const double ratio = Median(ratios);
            rows.push_back({Format("Window: CPU per probe, %d hosts, each alone (%zu pairs)", n,
                                   ratios.size()),
                            MedianRangeCell(oursAlone, "µs"), "-",
                            MedianRangeCell(fpingAlone, "µs"),
                            Format("≤ 1.5 × fping (%.2f ×, pairs %.2f–%.2f)", ratio,
                                   *std::min_element(ratios.begin(), ratios.end()),
                                   *std::max_element(ratios.begin(), ratios.end())),
                            Verdict(true, ratio <= 1.5)});
        }

        const WindowCost together = ReadWindowCost(sub);
        // Without a window.cost beside the pairs, there is no run of both at the same moment, and
        // the rest is skipped.
        if (!together.present) continue;
        // The same capture filtered to 64-byte requests holds fping's traffic in the shared lab.
        const Wire theirs = ReadWire(sub + "/window.wire", kTheirLength);
        Run fping = ReadFpingCounts(sub + "/fping.txt");
        rows.push_back(
            {Format("Window: cadence on the wire, %d hosts", n), CadenceCell(together.wire), "-",
             CadenceCell(WireCadence(theirs, false, 1000, 20, 5000)), "≥ 99.5 % in ±20 ms",
             Verdict(together.wire.intervals > 0, together.wire.within >= 0.995)});
        Row cost{Format("Window: CPU per probe, %d hosts, together (same moment)", n),
                 "-",
                 "-",
                 "-",
                 "second figure",
                 "-"};
        if (together.totalUs >= 0) {
            cost.ours = Format("%.0f µs (window %.0f + helper %.0f)", together.totalUs,
                               together.windowUs, together.helperUs);
        }
        const double fpingUs = CpuPerProbeUs(fping);
        if (fpingUs >= 0) cost.fping = Format("%.0f µs", fpingUs);
        if (together.totalUs >= 0 && fpingUs > 0) {
            // The ratio is appended to the target text "second figure".
            cost.target += Format(" (%.2f ×)", together.totalUs / fpingUs);
        }
        rows.push_back(cost);
        rows.push_back({Format("Window: RSS, %d hosts", n),
                        Format("%s (now %s; helper %s)", Mib(together.rssKiB).c_str(),
                               Mib(together.rssNowKiB).c_str(), Mib(together.helperRssKiB).c_str()),
                        "-", fping.cost.ok ? Mib(fping.cost.rssKiB) : "-", "≤ 48 MB (window)",
                        Verdict(together.rssKiB > 0, together.rssKiB <= 48 * 1024)});
    }

    // The window's thread under a steady stream of results.
    const struct {
        // Each entry reads ui-FILE.txt; the row takes its label. A file without busy_share on its
        // "ui" line adds no row.
        const char* file;
        const char* label;
    } uiRuns[] = {{"qt", "ReportListView"},
                  {"fake", "fake rows"},
                  {"qt-history", "ReportListView, 2 history windows"}};
    for (const auto& run : uiRuns) {
        auto v = ReadTaggedLine(dir + "/ui-" + run.file + ".txt", "ui");
        if (!v.count("busy_share")) continue;
        const double share = std::atof(v["busy_share"].c_str());
        // A missing rate, handled or posted key prints as empty text.
        rows.push_back({Format("UI thread busy at %s results/s, %s", v["rate"].c_str(), run.label),
                        Format("%.1f %% (%s of %s handled)", 100.0 * share, v["handled"].c_str(),
                               v["posted"].c_str()),
                        "-", "-", "", ""});
    }

    Print(rows);
    std::puts(
        "\nAll judged by a capture of the lab's TUN device (tcpdump) during each run.\n"
        "RTT exact: probes answered on the wire whose reported time, rounded down, equals the\n"
        "floor of reply-in minus request-out; the tool's k-th probe to a host is the k-th request\n"
        "to it on the wire (a probe answered on the wire but reported lost is a miss, and "
        "counted).\n"
        "Loss: reported/configured loss over the probes each tool reported; wrong: probes whose\n"
        "outcome differs from the configured one. Cadence on the wire: gap between consecutive\n"
        "requests to a host against each tool's pace (ours: 1000 ms after the previous reply came\n"
        "in, or after the 5 s time-out; ping -i 1 and fping -p 1000: 1000 ms between requests);\n"
        "mean gap, share within ±20 ms, 99th percentile of the deviation. At the window: the same\n"
        "for the results as the tool handed them out (ours: the window's queue; ping and fping:\n"
        "their printed time stamps, against their period plus the change in round trip).\n"
        "CPU: CPU time over the probes (ours: process + echo helper), sw: context switches per\n"
        "probe. RSS: peak resident set. Stand-in: the probe workers and a thread emptying the\n"
        "window's queue, no drawing. Window: the program itself on a virtual display (Xvfb), Run\n"
        "pressed, and fping -C -p 1000 -i 0.5 -t 5000 -q on the same hosts; each alone in a lab\n"
        "of its own, in interleaved pairs (median and range; the ratio is of the medians, with\n"
        "the range of the pairs' own ratios), then both at the same moment in one lab, sharing\n"
        "the CPUs (cadence, RSS and the second CPU figure); CPU of the window process and the\n"
        "helper over the steady span, our requests on the wire in that span; fping's CPU over all\n"
        "its probes. UI: CPU time of the window's thread over wall time while results arrive.");
    // Each line of settings.txt is printed after a blank line. A missing file adds only the blank
    // line.
    std::ifstream settings(dir + "/settings.txt");
    std::string line;
    std::puts("");
    while (std::getline(settings, line)) std::puts(line.c_str());
    return 0;
}
