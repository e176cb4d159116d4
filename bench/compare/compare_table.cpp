// Reads what scripts/bench.sh collected and prints the one comparison table.
//
//   compare_table RESULTS_DIR LAB_CONFIG
//
// RESULTS_DIR holds rtt/, loss/ and cad-N/ (N hosts) with each tool's raw output (ours.txt,
// ping/ + ping.cost, fping.txt + fping.cost, fping-default.txt + fping-default.cost), ui-*.txt
// from compare_ui, and settings.txt, whose lines are printed under the table.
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

struct Row {
    std::string measure, ours, ping, fping, target, met;
};

std::string Format(const char* format, auto... values) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, format, values...);
    return buffer;
}

// Display width: UTF-8 continuation bytes take no room.
size_t Width(const std::string& s) {
    return static_cast<size_t>(
        std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

std::string Pad(const std::string& s, size_t width) {
    return s + std::string(width > Width(s) ? width - Width(s) : 0, ' ');
}

void Print(const std::vector<Row>& rows) {
    const auto cells = [](const Row& r) {
        return std::vector<std::string>{r.measure, r.ours, r.ping, r.fping, r.target, r.met};
    };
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
        if (header) {
            line = "|";
            for (size_t w : widths) line += std::string(w + 2, '-') + "|";
            std::puts(line.c_str());
            header = false;
        }
    }
}

std::string Percent(double share, int decimals) {
    return Format("%.*f %%", decimals, 100.0 * share);
}

std::string RttCell(const Run& run, const lab::LabConfig& config, uint32_t delay,
                    RttFigures* total) {
    if (!run.present) return "-";
    RttFigures f = RttAccuracy(run, config, delay);
    if (total) {
        total->probes += f.probes;
        total->exact += f.exact;
        total->lost += f.lost;
    }
    if (f.probes == 0) return "-";
    std::string cell = Percent(static_cast<double>(f.exact) / static_cast<double>(f.probes), 2) +
                       Format(" of %ld", f.probes);
    if (f.lost) cell += Format(", %ld lost", f.lost);
    return cell;
}

std::string RttTotalCell(const RttFigures& f) {
    if (f.probes == 0) return "-";
    return Percent(static_cast<double>(f.exact) / static_cast<double>(f.probes), 2) +
           Format(" of %ld", f.probes);
}

std::string LossCell(const LossFigures& f) {
    if (f.probes == 0) return "-";
    const double n = static_cast<double>(f.probes);
    return Format("%.1f/%.1f %%, %ld wrong", 100.0 * static_cast<double>(f.reportedLost) / n,
                  100.0 * static_cast<double>(f.configuredLost) / n, f.falseLoss + f.falseAnswer);
}

std::string CadenceCell(const Run& run, bool ownPace, CadenceFigures* out = nullptr) {
    if (!run.present) return "-";
    CadenceFigures f = Cadence(run, ownPace, 1000, 20, 5000);
    if (out) *out = f;
    if (f.intervals == 0) return "no intervals";
    return Format("%.0f ms, %.1f %% in ±20, p99 %.0f", f.meanMs, 100.0 * f.within, f.p99AbsDevMs);
}

double CpuPerProbeUs(const Run& run) {
    const size_t probes = run.Probes();
    if (!run.cost.ok || probes == 0) return -1;
    return (run.cost.cpuSeconds + run.cost.helperCpuSeconds) * 1e6 / static_cast<double>(probes);
}

std::string Mib(long kib) { return Format("%.1f MB", static_cast<double>(kib) / 1024.0); }

std::vector<int> CadenceHostCounts(const std::string& dir) {
    std::vector<int> counts;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("cad-", 0) == 0) counts.push_back(std::atoi(name.c_str() + 4));
    }
    std::sort(counts.begin(), counts.end());
    return counts;
}

std::string Verdict(bool measured, bool met) { return !measured ? "-" : met ? "yes" : "NO"; }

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
    auto config = lab::LabConfig::Parse(configText.str(), error);
    if (!config) {
        std::fprintf(stderr, "compare_table: %s: %s\n", argv[2], error.c_str());
        return 1;
    }

    std::vector<Row> rows;
    rows.push_back({"Measure", "ours", "ping", "fping", "target (ours)", "met"});

    // Round-trip accuracy.
    {
        const Run ours = ReadOurs(dir + "/rtt/ours.txt");
        const Run ping = ReadPingFolder(dir + "/rtt/ping");
        const Run fping = ReadFpingCounts(dir + "/rtt/fping.txt");
        RttFigures totals[3];
        for (uint32_t delay : {0u, 1u, 25u, 150u, 399u, 2000u}) {
            RttFigures f = ours.present ? RttAccuracy(ours, *config, delay) : RttFigures{};
            rows.push_back({Format("RTT = ⌊delay⌋, %u ms", delay),
                            RttCell(ours, *config, delay, &totals[0]),
                            RttCell(ping, *config, delay, &totals[1]),
                            RttCell(fping, *config, delay, &totals[2]), "≥ 99.9 %",
                            Verdict(f.probes > 0, static_cast<double>(f.exact) >=
                                                      0.999 * static_cast<double>(f.probes))});
        }
        rows.push_back(
            {"RTT = ⌊delay⌋, all delays", RttTotalCell(totals[0]), RttTotalCell(totals[1]),
             RttTotalCell(totals[2]), "≥ 99.9 %",
             Verdict(totals[0].probes > 0, static_cast<double>(totals[0].exact) >=
                                               0.999 * static_cast<double>(totals[0].probes))});
    }

    // Loss against deterministic drop patterns.
    {
        const Run runs[3] = {ReadOurs(dir + "/loss/ours.txt"), ReadPingFolder(dir + "/loss/ping"),
                             ReadFpingCounts(dir + "/loss/fping.txt")};
        struct Group {
            std::string name;
            std::function<bool(const lab::HostBehaviour&)> select;
        };
        // One group per drop setting that occurs among the hosts probed.
        std::vector<std::pair<uint32_t, std::string>> settings;
        for (const Run& run : runs) {
            for (const auto& [address, probes] : run.series) {
                const lab::HostBehaviour* b = config->Find(address);
                if (!b) continue;
                std::pair<uint32_t, std::string> key{b->dropEvery, b->pattern};
                if (std::find(settings.begin(), settings.end(), key) == settings.end()) {
                    settings.push_back(key);
                }
            }
        }
        std::sort(settings.begin(), settings.end());
        long hostsTotal = 0;
        LossFigures all[3];
        for (const auto& [every, pattern] : settings) {
            auto select = [every, pattern](const lab::HostBehaviour& b) {
                return b.dropEvery == every && b.pattern == pattern;
            };
            std::string name = every             ? Format("drop-every=%u", every)
                               : pattern.empty() ? std::string("no drops")
                                                 : "pattern=" + pattern;
            Row row{"", "-", "-", "-", "0 wrong", "-"};
            std::string* cells[3] = {&row.ours, &row.ping, &row.fping};
            long hosts = 0;
            for (int t = 0; t < 3; ++t) {
                if (!runs[t].present) continue;
                LossFigures f = Loss(runs[t], *config, select);
                hosts = std::max(hosts, f.hosts);
                *cells[t] = LossCell(f);
                all[t].hosts += f.hosts;
                all[t].probes += f.probes;
                all[t].falseLoss += f.falseLoss;
                all[t].falseAnswer += f.falseAnswer;
                if (t == 0) row.met = Verdict(f.probes > 0, f.falseLoss + f.falseAnswer == 0);
            }
            hostsTotal += hosts;
            row.measure = Format("Loss, %s (%ld hosts)", name.c_str(), hosts);
            rows.push_back(row);
        }
        Row falseLoss{Format("False loss, all %ld hosts", hostsTotal), "-", "-", "-", "0", "-"};
        std::string* cells[3] = {&falseLoss.ours, &falseLoss.ping, &falseLoss.fping};
        for (int t = 0; t < 3; ++t) {
            if (runs[t].present && all[t].probes > 0) {
                *cells[t] = Format("%ld of %ld probes", all[t].falseLoss, all[t].probes);
            }
        }
        falseLoss.met = Verdict(all[0].probes > 0, all[0].falseLoss == 0);
        rows.push_back(falseLoss);
    }

    // Cadence, cost and memory at several host counts.
    const std::vector<int> counts = CadenceHostCounts(dir);
    std::vector<Row> costRows, memoryRows;
    for (int n : counts) {
        const std::string sub = dir + "/cad-" + std::to_string(n);
        const Run ours = ReadOurs(sub + "/ours.txt");
        const Run fpingDefault = ReadFpingTimed(sub + "/fping-default.txt");
        const Run fping = ReadFpingCounts(sub + "/fping.txt");
        CadenceFigures f;
        rows.push_back({Format("Cadence, %d hosts", n), CadenceCell(ours, true, &f), "-",
                        CadenceCell(fpingDefault, false), n >= 2000 ? "±20 ms" : "",
                        n >= 2000 ? Verdict(f.intervals > 0, f.within >= 0.999) : ""});
        RttFigures exactOurs = RttAccuracy(ours, *config, 20);
        rows.push_back(
            {Format("RTT = ⌊delay⌋ (20 ms), %d hosts", n), RttCell(ours, *config, 20, nullptr), "-",
             RttCell(fping, *config, 20, nullptr), "≥ 99.9 %",
             Verdict(exactOurs.probes > 0, static_cast<double>(exactOurs.exact) >=
                                               0.999 * static_cast<double>(exactOurs.probes))});
        const double oursUs = CpuPerProbeUs(ours), fpingUs = CpuPerProbeUs(fping);
        Row cost{Format("CPU per probe, %d hosts", n), "-", "-", "-", "≤ 1.5 × fping", "-"};
        if (oursUs >= 0) {
            const double probes = static_cast<double>(ours.Probes());
            cost.ours = Format(
                "%.0f µs (%.0f + helper %.0f), %.1f sw", oursUs,
                ours.cost.cpuSeconds * 1e6 / probes, ours.cost.helperCpuSeconds * 1e6 / probes,
                static_cast<double>(ours.cost.switches + ours.cost.helperSwitches) / probes);
        }
        if (fpingUs >= 0) {
            cost.fping = Format(
                "%.0f µs, %.2f sw", fpingUs,
                static_cast<double>(fping.cost.switches) / static_cast<double>(fping.Probes()));
        }
        if (oursUs >= 0 && fpingUs > 0) {
            cost.target += Format(" (%.2f ×)", oursUs / fpingUs);
            cost.met = Verdict(true, oursUs <= 1.5 * fpingUs);
        }
        costRows.push_back(cost);
        Row memory{Format("RSS, %d hosts", n), "-", "-", "-", n >= 2000 ? "≤ 100 MB" : "", ""};
        if (ours.cost.ok) {
            memory.ours = Mib(ours.cost.rssKiB + ours.cost.helperRssKiB) + " (helper " +
                          Mib(ours.cost.helperRssKiB) + ")";
            if (n >= 2000) {
                memory.met = Verdict(true, ours.cost.rssKiB + ours.cost.helperRssKiB <= 100 * 1024);
            }
        }
        if (fping.cost.ok) memory.fping = Mib(fping.cost.rssKiB);
        memoryRows.push_back(memory);
    }
    rows.insert(rows.end(), costRows.begin(), costRows.end());
    rows.insert(rows.end(), memoryRows.begin(), memoryRows.end());

    // The window's thread under a steady stream of results.
    const struct {
        const char* file;
        const char* label;
    } uiRuns[] = {{"qt", "ReportListView"},
                  {"fake", "fake rows"},
                  {"qt-history", "ReportListView, 2 history windows"}};
    for (const auto& run : uiRuns) {
        auto v = ReadTaggedLine(dir + "/ui-" + run.file + ".txt", "ui");
        if (!v.count("busy_share")) continue;
        const double share = std::atof(v["busy_share"].c_str());
        rows.push_back({Format("UI thread busy at %s results/s, %s", v["rate"].c_str(), run.label),
                        Format("%.1f %% (%s of %s handled)", 100.0 * share, v["handled"].c_str(),
                               v["posted"].c_str()),
                        "-", "-", "", ""});
    }

    Print(rows);
    std::puts(
        "\nRTT: probes whose reported time, rounded down, equals the configured delay (a lost "
        "probe "
        "is a miss).\n"
        "Loss: reported/configured loss over the probes each tool reported; wrong: probes whose "
        "outcome differs\n"
        "from the configured one. Cadence: mean per-host interval between results; share within "
        "±20 ms of the\n"
        "tool's own pace (ours: 1000 ms + this probe's round trip; fping: its period plus the "
        "change in round\n"
        "trip); 99th percentile of the deviation in ms. CPU: CPU time over the probes reported "
        "(ours: workers'\n"
        "process + echo helper), sw: context switches per probe. RSS: peak resident set (ours: "
        "process + helper).\n"
        "UI: CPU time of the window's thread over wall time while results arrive.");
    std::ifstream settings(dir + "/settings.txt");
    std::string line;
    std::puts("");
    while (std::getline(settings, line)) std::puts(line.c_str());
    return 0;
}
