// The report for support over a day of one-second results of 50 hosts (4.32 million results):
// how long writing the HTML page and the CSV beside it takes. Target: at most 2 s.
//
//   report_bench [FOLDER] [HOSTS] [HOURS] [OUTPUT_FOLDER]
//
// The record is built once in FOLDER (default: a folder in /tmp) by the test fixture: tables of
// its own with integer host keys behind the documented views, as a compact writer keeps them.
// The report goes to OUTPUT_FOLDER (default FOLDER); /dev/shm there leaves the disk out.
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "record_fixture.h"
#include "record_reader.h"
#include "report_builder.h"
#include "report_data.h"
#include "report_html.h"

namespace fs = std::filesystem;

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// CPU time of this process so far (user and system), seconds. On a machine that others load,
// it shows what a run costs where the wall clock shows how long it waited too.
double CpuSeconds(int who = RUSAGE_SELF) {
    rusage usage{};
    getrusage(who, &usage);
    auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return s(usage.ru_utime) + s(usage.ru_stime);
}

void Build(const std::string& path, int hosts, int64_t fromMs, int seconds) {
    RecordFixture fx(path);
    std::vector<int> ids;
    const char* lists[] = {"server", "telecom", "netcom"};
    for (int h = 0; h < hosts; ++h) {
        const std::string address =
            "198.18." + std::to_string(h / 200 + 1) + "." + std::to_string(h % 200 + 10);
        ids.push_back(fx.AddHost(lists[h % 3], address, "节点 " + std::to_string(h), address));
    }
    fx.AddRun(fromMs, {}, 0);
    std::mt19937 rng(19);
    std::uniform_int_distribution<int> jitter(0, 9), loss(0, 99);
    for (int s = 0; s < seconds; ++s) {
        for (int h = 0; h < hosts; ++h) {
            const bool lost = loss(rng) < 2;
            fx.AddResult(fromMs + s * 1000LL + h * 13, ids[h], lost ? -1 : 20 + h + jitter(rng), 57,
                         lost && h % 10 == 0 ? "198.19.0.9 3 1" : "");
        }
        if (s % 3600 == 3599) fx.Commit();
    }
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path folder =
        argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "report-bench";
    const int hosts = argc > 2 ? std::stoi(argv[2]) : 50;
    const int hours = argc > 3 ? std::stoi(argv[3]) : 24;
    fs::create_directories(folder);
    const int64_t fromMs = 1'797'000'000'000;  // a fixed day, so that the record can be reused
    const int64_t toMs = fromMs + hours * 3'600'000LL;
    const std::string record =
        (folder / ("record-" + std::to_string(hosts) + "x" + std::to_string(hours) + "h.sqlite3"))
            .string();
    if (!fs::exists(record)) {
        const auto start = std::chrono::steady_clock::now();
        Build(record + ".part", hosts, fromMs, hours * 3600);
        fs::rename(record + ".part", record);
        std::printf("record built in %.1f s\n", Seconds(start));
    }
    std::printf("record: %d hosts x %d h of one-second results = %lld results, %.1f MB\n", hosts,
                hours, static_cast<long long>(hosts) * hours * 3600,
                static_cast<double>(fs::file_size(record)) / 1e6);

    // The reading and the figures alone, without the CSV and the files.
    {
        const auto start = std::chrono::steady_clock::now();
        const double cpu = CpuSeconds();
        auto opened = report::RecordReader::Open(record);
        if (!opened) {
            std::fprintf(stderr, "report_bench: %s\n", opened.failure().cause.c_str());
            return 1;
        }
        auto& reader = *opened;
        report::ReportData data;
        int64_t rows = 0;
        report::CollectReport(*reader, fromMs, toMs, data,
                              [&](const report::ResultRow&) { ++rows; });
        const double collected = Seconds(start), collectedCpu = CpuSeconds() - cpu;
        const std::string html = report::ReportHtml(data);
        std::printf(
            "reading and figures: %.2f s (CPU %.2f s) for %lld results; HTML page: %.3f s\n",
            collected, collectedCpu, static_cast<long long>(rows), Seconds(start) - collected);
    }

    std::vector<double> times, cpuTimes, readerTimes;
    const fs::path output = argc > 4 ? fs::path(argv[4]) : folder;
    report::ReportRequest request{record, fromMs, toMs, (output / "report.html").string(), {}};
    for (int run = 0; run < 3; ++run) {
        const auto start = std::chrono::steady_clock::now();
        const double cpu = CpuSeconds(), reader = CpuSeconds(RUSAGE_THREAD);
        const report::ReportOutcome outcome = report::WriteReport(request);
        times.push_back(Seconds(start));
        cpuTimes.push_back(CpuSeconds() - cpu);
        readerTimes.push_back(CpuSeconds(RUSAGE_THREAD) - reader);
        if (outcome.status != report::ReportStatus::kWritten) {
            std::fprintf(stderr, "report failed: %s\n", outcome.message.c_str());
            return 1;
        }
    }
    std::sort(times.begin(), times.end());
    std::sort(cpuTimes.begin(), cpuTimes.end());
    std::sort(readerTimes.begin(), readerTimes.end());
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf(
        "report (HTML + CSV): best %.2f s, median %.2f s of 3 (target <= 2 s); CPU: best "
        "%.2f s, median %.2f s\n",
        times[0], times[1], cpuTimes[0], cpuTimes[1]);
    // The CSV is formatted and written on a second thread; on two idle cores a report takes
    // about the reading thread's CPU time plus the wait for the disk.
    std::printf("reading thread CPU: best %.2f s, median %.2f s; the CSV thread the rest\n",
                readerTimes[0], readerTimes[1]);
    std::printf("HTML %.0f KB, CSV %.1f MB, peak memory %.0f MB\n",
                static_cast<double>(fs::file_size(request.htmlPath)) / 1e3,
                static_cast<double>(fs::file_size(report::CsvPathBeside(request.htmlPath))) / 1e6,
                static_cast<double>(usage.ru_maxrss) / 1e3);
    return times[1] <= 2.0 ? 0 : 2;
}
