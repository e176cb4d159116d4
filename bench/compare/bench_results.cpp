/*
 * Reads each tool's raw output (our result lines, iputils ping files, fping's counted and timed
 * formats, cost lines and tcpdump captures) into the common Run and Wire shapes, and computes the
 * table's figures from them. The readers fill a Series keyed by address, one Probe per request.
 * ReadCost then merges the tool's cost line into the same Run. ReadWire pairs each captured
 * request with its reply by host, id and sequence. Cadence and WireCadence collect the absolute
 * deviation of every interval from the expected one, and Summarize turns those deviations into the
 * mean gap, the share within tolerance, the 99th percentile and the maximum.
 */
#include "bench_results.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string_view>
#include <tuple>

namespace bench {

namespace {

using platform::Ipv4Address;

// An address as the tools write it, perhaps followed by ':' or ','.
std::optional<Ipv4Address> ParseAddress(std::string_view text) {
    while (!text.empty() && (text.back() == ':' || text.back() == ',')) text.remove_suffix(1);
    return Ipv4Address::Parse(text);
}

std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// "[1700000000.12345]" -> milliseconds.
double BracketedSecondsAsMs(const std::string& word) {
    // strtod stops at the closing bracket. A word that is not bracketed gives -1, which a Probe
    // reads as an unknown time, so ping output without -D has no times.
    if (word.size() < 3 || word.front() != '[') return -1;
    return std::strtod(word.c_str() + 1, nullptr) * 1000.0;
}

// Value after "key=" in a word such as "time=25.1" or "icmp_seq=3".
std::optional<std::string> After(const std::string& word, const std::string& key) {
    // rfind at position 0 is a prefix test: "icmp_seq=3" with key "icmp_seq=" gives "3"; "ttl=64"
    // gives nothing.
    if (word.rfind(key, 0) != 0) return std::nullopt;
    return word.substr(key.size());
}

// Hands the words of every line of `path` to `take`; the run is present when the file is.
template <class Take>
Run ReadWords(const std::string& path, Take take) {
    Run run;
    std::ifstream in(path);
    // A file that cannot be opened leaves present false, which the table shows as "-".
    if (!in) return run;
    run.present = true;
    for (std::string line; std::getline(in, line);) take(Words(line), run.series);
    return run;
}

double Percentile(std::vector<double>& v, double p) {
    if (v.empty()) return 0;
    // Nearest rank: k = ceil(p·n) − 1, capped at n − 1. With 200 values and p 0.99, ceil(198) − 1
    // gives 197. With one value, ceil(0.99) − 1 gives 0. nth_element reorders the caller's vector,
    // so the vector is taken by non-const reference.
    const size_t k = std::min(v.size() - 1, static_cast<size_t>(std::ceil(p * v.size())) - 1);
    std::nth_element(v.begin(), v.begin() + static_cast<long>(k), v.end());
    return v[k];
}

// Cadence figures of the deviations of intervals whose gaps add up to `gapSum`.
CadenceFigures Summarize(std::vector<double>& absDev, double gapSum, double toleranceMs) {
    CadenceFigures f;
    f.intervals = static_cast<long>(absDev.size());
    if (absDev.empty()) return f;
    // The mean gap, not the mean deviation. For example, gaps of 1010 and 990 give 1000.
    f.meanMs = gapSum / static_cast<double>(absDev.size());
    // For example, deviations of 3, 8, 25 and 40 against a tolerance of 20 give 2 / 4 = 0.5.
    f.within = static_cast<double>(std::count_if(absDev.begin(), absDev.end(),
                                                 [&](double d) { return d <= toleranceMs; })) /
               static_cast<double>(absDev.size());
    f.maxAbsDevMs = *std::max_element(absDev.begin(), absDev.end());
    f.p99AbsDevMs = Percentile(absDev, 0.99);
    return f;
}

}  // namespace

// The total over every host; a host's lost probes count too.
size_t Run::Probes() const {
    size_t n = 0;
    for (const auto& [address, probes] : series) n += probes.size();
    return n;
}

std::map<std::string, std::string> ReadTaggedLine(const std::string& path, const std::string& tag) {
    std::map<std::string, std::string> values;
    std::ifstream in(path);
    std::string line;
    // Only the first line whose first word is `tag` is read, because the loop breaks after it.
    // Words without '=' are skipped, and a repeated key keeps its last value. A missing file gives
    // an empty map.
    while (std::getline(in, line)) {
        auto words = Words(line);
        if (words.empty() || words[0] != tag) continue;
        for (size_t i = 1; i < words.size(); ++i) {
            const auto eq = words[i].find('=');
            if (eq != std::string::npos) values[words[i].substr(0, eq)] = words[i].substr(eq + 1);
        }
        break;
    }
    return values;
}

void ReadCost(const std::string& path, Run& run) {
    auto v = ReadTaggedLine(path, "cost");
    // Without cpu_s the cost stays not ok, and CpuPerProbeUs and the RSS cells show "-". Any other
    // missing key reads as 0.
    if (!v.count("cpu_s")) return;
    auto number = [&](const char* key) { return v.count(key) ? std::atof(v[key].c_str()) : 0.0; };
    run.cost.ok = true;
    run.cost.cpuSeconds = number("cpu_s");
    run.cost.helperCpuSeconds = number("helper_cpu_s");
    run.cost.switches = static_cast<long>(number("switches"));
    run.cost.helperSwitches = static_cast<long>(number("helper_switches"));
    run.cost.rssKiB = static_cast<long>(number("rss_kib"));
    run.cost.helperRssKiB = static_cast<long>(number("helper_rss_kib"));
    run.cost.wallSeconds = number("wall_s");
}

Run ReadOurs(const std::string& path) {
    Run run = ReadWords(path, [](const std::vector<std::string>& w, Series& series) {
        if (w.size() != 4 || w[0] != "r") return;
        auto address = ParseAddress(w[1]);
        if (!address) return;
        auto& probes = series[*address];
        // A worker sends its next request only after the previous one's outcome.
        probes.push_back({static_cast<int>(probes.size()) + 1, std::atof(w[3].c_str()),
                          std::atof(w[2].c_str()) / 1000.0});
    });
    ReadCost(path, run);
    return run;
}

Run ReadPingFolder(const std::string& folder) {
    Run run;
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) return run;
    run.present = true;
    // Each file is one host's ping output. The host comes from the "PING" line, the count of sent
    // requests from the "packets transmitted," summary, and the replies from their icmp_seq and
    // time= words.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        std::ifstream in(entry.path());
        std::optional<Ipv4Address> host;
        long transmitted = 0;
        std::map<int, Probe> replies;
        std::string line;
        while (std::getline(in, line)) {
            auto w = Words(line);
            if (w.size() >= 2 && w[0] == "PING") host = ParseAddress(w[1]);
            if (w.size() >= 3 && w[1] == "packets" && w[2] == "transmitted,") {
                transmitted = std::atol(w[0].c_str());
            }
            int seq = 0;
            double rtt = -1, at = -1;
            bool duplicate = false;
            for (const auto& word : w) {
                if (auto v = After(word, "icmp_seq=")) seq = std::atoi(v->c_str());
                if (auto v = After(word, "time=")) rtt = std::atof(v->c_str());
                if (word == "(DUP!)") duplicate = true;
            }
            if (!w.empty()) at = BracketedSecondsAsMs(w[0]);
            // Replies marked (DUP!) are left out, and emplace keeps the first reply for a sequence
            // number, so a repeat never changes a round trip.
            if (seq > 0 && rtt >= 0 && !duplicate) replies.emplace(seq, Probe{seq, rtt, at});
        }
        // A file with no PING line adds nothing. A file with no summary has transmitted 0 and so
        // adds no probes.
        if (!host) continue;
        auto& probes = run.series[*host];
        // Every request up to the transmitted count gets an entry, in sequence order. Sequences
        // that got no reply become lost probes with no time, and replies numbered beyond the count
        // are left out.
        for (int seq = 1; seq <= transmitted; ++seq) {
            auto it = replies.find(seq);
            probes.push_back(it != replies.end() ? it->second : Probe{seq, -1, -1});
        }
    }
    // The cost file sits beside the folder: "loss/ping" uses "loss/ping.cost".
    ReadCost(folder + ".cost", run);
    return run;
}

Run ReadFpingCounts(const std::string& path) {
    Run run = ReadWords(path, [](const std::vector<std::string>& w, Series& series) {
        // The word after ":" is the first probe, so w[2] is request 1, w[3] is request 2, and so
        // on. "-" is a lost probe, and no time is known for any of them.
        if (w.size() < 3 || w[1] != ":") return;
        auto address = ParseAddress(w[0]);
        if (!address || w[2].find('=') != std::string::npos) return;  // not a -C line
        auto& probes = series[*address];
        for (size_t i = 2; i < w.size(); ++i) {
            probes.push_back({static_cast<int>(i - 1), w[i] == "-" ? -1 : std::atof(w[i].c_str())});
        }
    });
    // The extension is replaced: "rtt/fping.txt" uses "rtt/fping.cost".
    ReadCost(path.substr(0, path.rfind('.')) + ".cost", run);
    return run;
}

Run ReadFpingTimed(const std::string& path) {
    Run run = ReadWords(path, [](const std::vector<std::string>& w, Series& series) {
        // [time] ADDRESS : [i], 64 bytes, T ms (...)   or   [time] ADDRESS : [i], timed out (...)
        if (w.size() < 6 || w[2] != ":" || w[3].size() < 3 || w[3][0] != '[') return;
        auto address = ParseAddress(w[1]);
        if (!address) return;
        // fping numbers its requests from 0, and atoi stops at "],": "[0]," becomes request 1.
        const int request = std::atoi(w[3].c_str() + 1) + 1;
        double rtt = -1;
        // Answered lines carry the time in w[6] and "ms" in w[7]. Lines whose fifth word is
        // "timed" are kept as lost, and every other line is ignored.
        if (w.size() >= 8 && w[7] == "ms") {
            rtt = std::atof(w[6].c_str());
        } else if (w[4] != "timed") {
            return;
        }
        series[*address].push_back({request, rtt, BracketedSecondsAsMs(w[0])});
    });
    // Sorting puts each host's probes in request order, which Cadence needs when it pairs
    // neighbours with consecutive numbers.
    for (auto& [address, probes] : run.series) {
        std::sort(probes.begin(), probes.end(),
                  [](const Probe& a, const Probe& b) { return a.request < b.request; });
    }
    ReadCost(path.substr(0, path.rfind('.')) + ".cost", run);
    return run;
}

Wire ReadWire(const std::string& path, int length) {
    Wire wire;
    std::ifstream in(path);
    // (address, id, sequence) -> the request's place in its host's list.
    std::map<std::tuple<Ipv4Address, long, long>, size_t> open;
    for (std::string line; std::getline(in, line);) {
        // TIME IP SRC > DST: ICMP echo request|reply, id N, seq N, length N
        auto w = Words(line);
        if (w.size() < 14 || w[1] != "IP" || w[5] != "ICMP" || w[6] != "echo") continue;
        const bool request = w[7] == "request,";
        if (!request && w[7] != "reply,") continue;
        // A request's host is its destination (w[4], whose trailing ':' ParseAddress drops), and a
        // reply's host is its source. The time stamps are in seconds and become ms.
        auto host = ParseAddress(request ? w[4] : w[2]);
        if (!host) continue;
        const double atMs = std::strtod(w[0].c_str(), nullptr) * 1000.0;
        const long id = std::atol(w[9].c_str()), seq = std::atol(w[11].c_str());
        const int icmpLength = std::atoi(w[13].c_str());
        const auto key = std::make_tuple(*host, id, seq);
        if (request) {
            // Only requests are filtered by length; replies are found through `open`, so a reply
            // to a filtered request finds no entry and is ignored.
            if (length != 0 && icmpLength != length) continue;
            auto& probes = wire[*host];
            // A later request with the same host, id and sequence overwrites the entry, so a later
            // reply pairs with the newest request.
            open[key] = probes.size();
            probes.push_back({atMs, -1});
        } else {
            auto it = open.find(key);
            if (it == open.end()) continue;
            WireProbe& p = wire[*host][it->second];
            if (p.answeredMs < 0) p.answeredMs = atMs;  // duplicates change nothing
        }
    }
    return wire;
}

long WireRequests(const Wire& wire, double fromMs, double toMs) {
    long n = 0;
    for (const auto& [address, probes] : wire) {
        // Both ends are inclusive, and hosts are summed together; the comparison adds 0 or 1.
        for (const WireProbe& p : probes) n += p.sentMs >= fromMs && p.sentMs <= toMs;
    }
    return n;
}

CadenceFigures WireCadence(const Wire& wire, bool afterReply, double pauseMs, double toleranceMs,
                           double timeoutMs) {
    std::vector<double> absDev;
    double gapSum = 0;
    for (const auto& [address, probes] : wire) {
        for (size_t k = 1; k < probes.size(); ++k) {
            // For example, with afterReply, a pause of 1000, a previous round trip of 25 and a gap
            // of 1030, the expected gap is 1025 and the deviation 5. If the previous probe was
            // lost, the expected gap is 1000 + timeoutMs.
            const double gap = probes[k].sentMs - probes[k - 1].sentMs;
            double expected = pauseMs;
            if (afterReply) {
                const double rtt = probes[k - 1].RoundTrip();
                expected += rtt >= 0 ? rtt : timeoutMs;
            }
            gapSum += gap;
            absDev.push_back(std::fabs(gap - expected));
        }
    }
    return Summarize(absDev, gapSum, toleranceMs);
}

bool ConfiguredDrop(const lab::HostBehaviour& b, int request) {
    // For example, dropEvery 3 drops requests 3, 6 and 9. Pattern "110" repeats one character per
    // request from request 1, and each '0' drops, so it also drops 3, 6 and 9.
    if (b.silent) return true;
    if (b.dropEvery && request % static_cast<int>(b.dropEvery) == 0) return true;
    return !b.pattern.empty() &&
           b.pattern[static_cast<size_t>(request - 1) % b.pattern.size()] == '0';
}

CadenceFigures Cadence(const Run& run, bool ownPace, double pauseMs, double toleranceMs,
                       double timeoutMs) {
    std::vector<double> absDev;
    double gapSum = 0;
    for (const auto& [address, probes] : run.series) {
        for (size_t k = 1; k < probes.size(); ++k) {
            const Probe& a = probes[k - 1];
            const Probe& b = probes[k];
            // Pairs are skipped where either time is unknown or the request numbers are not
            // consecutive (a gap in the series), so such a pair never counts as a long interval.
            if (a.atMs < 0 || b.atMs < 0 || b.request != a.request + 1) continue;
            double expected;
            if (ownPace) {
                // For example, with a pause of 1000 and b.rtt of 12, the expected gap is 1012; a
                // gap of 1015 deviates by 3.
                expected = pauseMs + (b.rtt >= 0 ? b.rtt : timeoutMs);
            } else {
                if (a.rtt < 0 || b.rtt < 0) continue;
                // With a fixed send period, the replies drift by the change in round trip: a.rtt
                // 10 and b.rtt 30 expect 1020.
                expected = pauseMs + b.rtt - a.rtt;
            }
            const double gap = b.atMs - a.atMs;
            gapSum += gap;
            absDev.push_back(std::fabs(gap - expected));
        }
    }
    return Summarize(absDev, gapSum, toleranceMs);
}

}  // namespace bench
