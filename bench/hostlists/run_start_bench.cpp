// Time of Run's start with the largest lists that files may give: three lists of
// kHostFileMaxEntries distinct hosts each, so that the duplicate test is asked 30,000 times
// against up to 30,000 started workers. The workers are stand-ins that start no thread: what is
// timed is the control's own work, which the window thread does while it does not respond. usage:
// run_start_bench [REPEATS]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "measurement_control.h"
#include "tests/support/memory_rows.h"

namespace {

struct StandInStarter : WorkerStarter {
    struct StandIn : Worker {
        std::string host;
        std::string TargetText() const override { return host; }
        void Quit() override {}
    };
    std::unique_ptr<Worker> StartWorker(const std::string& host, ResultMessage) override {
        auto worker = std::make_unique<StandIn>();
        worker->host = host;
        return worker;
    }
};

void Fill(HostList& list, int firstOctet) {
    for (size_t i = 0; i < kHostFileMaxEntries; ++i) {
        std::string line = std::to_string(firstOctet) + "." + std::to_string(i / 65536) + "." +
                           std::to_string(i / 256 % 256) + "." + std::to_string(i % 256);
        list.Append(*ParseHostLine(line, TextEncoding::Gbk), TextEncoding::Gbk);
    }
}

}  // namespace

int main(int argc, char** argv) {
    int repeats = argc > 1 ? std::atoi(argv[1]) : 3;
    HostLists lists;
    Fill(lists.serverA, 10);
    Fill(lists.telecom, 11);
    Fill(lists.netcom, 12);
    StandInStarter starter;
    QuietMeasurementView view;
    MeasurementControl control(lists, starter, view);
    for (int r = 0; r < repeats; ++r) {
        auto start = std::chrono::steady_clock::now();
        control.OnRunClicked();
        auto end = std::chrono::steady_clock::now();
        std::printf("Run with %zu entries: %zu workers started in %.1f ms\n",
                    lists.serverA.Count() + lists.telecom.Count() + lists.netcom.Count(),
                    control.WorkerCount(),
                    std::chrono::duration<double, std::milli>(end - start).count());
        control.OnRunClicked();  // Stop
    }
    return 0;
}
