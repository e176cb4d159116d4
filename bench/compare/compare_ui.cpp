// How busy the window's thread is when results stream in: another thread posts results at a
// steady rate to a window sink on this thread, as workers do, and the sink hands each one to
// MeasurementControl, which writes the rows. The rows are real ReportListViews in a shown
// window (drawn by the offscreen platform), or, with --view fake, plain strings in memory.
// Busy time is this thread's CPU time; the share is busy time over wall time. With
// --history-windows N, that many latency history windows of the first hosts are open and
// follow the results, as a user's double clicks would leave them.
//
//   compare_ui [--view qt|fake] [--rate N] [--seconds S] [--hosts N] [--history-windows N]
//
// Prints "ui view=... rate=... posted=... handled=... busy_s=... wall_s=... busy_share=...".
#include <arpa/inet.h>
#include <time.h>

#include <QApplication>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "latency_history_window.h"
#include "measure/measurement_control.h"
#include "measurement_views.h"
#include "platform/ipv4_address.h"
#include "platform/qt/qt_window_sink.h"
#include "record/recorder.h"
#include "report_list_view.h"
#include "tests/support/memory_rows.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint32_t kFirstHost = 0xC6126400u;  // 198.18.100.0
constexpr int kWarmUpMs = 1500;               // every host gets its row first

double ThreadCpuSeconds() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// The window's own rows, without the window around them.
using ViewRows = ReportListRows;

class View : public MeasurementView {
public:
    std::array<std::unique_ptr<ListRows>, kListCount> rows;
    ListRows& Rows(ListKind list) override { return *rows[static_cast<int>(list)]; }
    void SetRunCaption(const std::string&) override {}
    void EnableUserTypes(bool) override {}
    void WaitMs(int) override {}
};

// Results come from the feeding thread, so the control's workers do nothing.
class IdleWorker : public Worker {
public:
    explicit IdleWorker(std::string host) : host_(std::move(host)) {}
    std::string TargetText() const override { return host_; }
    void Quit() override {}

private:
    std::string host_;
};

class IdleStarter : public WorkerStarter {
public:
    std::unique_ptr<Worker> StartWorker(const std::string& host, ResultMessage) override {
        return std::make_unique<IdleWorker>(host);
    }
};

std::string Dotted(uint32_t hostOrder) {
    return platform::Ipv4Address::FromNetworkOrder(htonl(hostOrder)).ToString();
}

void AddHost(HostList& list, uint32_t hostOrder, int number) {
    HostEntry entry{};
    std::snprintf(entry.address, sizeof entry.address, "%s", Dotted(hostOrder).c_str());
    std::snprintf(entry.description, sizeof entry.description, "测试节点%d", number);
    list.Append(entry, TextEncoding::Utf8);
}

int Usage() {
    std::fprintf(stderr,
                 "usage: compare_ui [--view qt|fake] [--rate N] [--seconds S] [--hosts N] "
                 "[--history-windows N]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string viewKind = "qt";
    int rate = 5000, seconds = 10, hosts = 5000, historyWindows = 0;
    for (int i = 1; i < argc; i += 2) {
        if (i + 1 >= argc) return Usage();
        const std::string key = argv[i], value = argv[i + 1];
        if (key == "--view" && (value == "qt" || value == "fake")) {
            viewKind = value;
        } else if (key == "--rate") {
            rate = std::atoi(value.c_str());
        } else if (key == "--seconds") {
            seconds = std::atoi(value.c_str());
        } else if (key == "--hosts") {
            hosts = std::atoi(value.c_str());
        } else if (key == "--history-windows") {
            historyWindows = std::atoi(value.c_str());
        } else {
            return Usage();
        }
    }
    if (rate < 1 || rate > 1000000 || seconds < 1 || seconds > 600 || hosts < 3 || hosts > 60000 ||
        historyWindows < 0 || historyWindows > hosts) {
        return Usage();
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    // A fifth of the hosts are server nodes, the rest reference hosts of either network.
    HostLists lists;
    std::vector<ResultMessage> messageOf(static_cast<size_t>(hosts), WM_PROBE_SERVER);
    for (int i = 0; i < hosts; ++i) {
        const bool server = i < hosts / 5, telecom = !server && i < hosts * 3 / 5;
        AddHost(server    ? lists.serverA
                : telecom ? lists.telecom
                          : lists.netcom,
                kFirstHost + static_cast<uint32_t>(i), i);
        messageOf[static_cast<size_t>(i)] = server    ? WM_PROBE_SERVER
                                            : telecom ? WM_PROBE_TELECOM
                                                      : WM_PROBE_NETCOM;
    }

    View view;
    QWidget window;
    if (viewKind == "qt") {
        auto* layout = new QVBoxLayout(&window);
        for (auto& rows : view.rows) {
            auto* list = new ReportListView(&window);
            list->SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
            const char* headers[] = {"节点", "当前延迟", "平均延迟", "丢包率"};
            const int widths[] = {220, 70, 90, 60};
            for (int c = 0; c < 4; ++c) list->InsertColumn(c, headers[c], widths[c]);
            layout->addWidget(list);
            rows = std::make_unique<ViewRows>(list);
        }
        window.resize(467, 583);
        window.show();
    } else {
        for (auto& rows : view.rows) rows = std::make_unique<MemoryRows>();
    }

    IdleStarter starter;
    MeasurementControl control(lists, starter, view);
    // Results are recorded as in the program, into a record of this run's own.
    char recordDir[] = "/tmp/compare-ui-record-XXXXXX";
    struct RemovedAtEnd {
        std::string dir;
        ~RemovedAtEnd() { std::filesystem::remove_all(dir); }
    } removed{mkdtemp(recordDir)};
    record::Recorder::Options recordOptions;
    recordOptions.path = removed.dir + "/record.sqlite3";
    record::Recorder recorder(std::move(recordOptions), {});
    control.SetResultSink(&recorder);
    control.OnRunClicked();

    std::vector<std::unique_ptr<LatencyHistoryWindow>> windows;
    for (int i = 0; i < historyWindows; ++i) {
        const auto address =
            platform::Ipv4Address::FromNetworkOrder(htonl(kFirstHost + static_cast<uint32_t>(i)));
        // The first hosts are server nodes.
        windows.push_back(std::make_unique<LatencyHistoryWindow>(
            control, &recorder, static_cast<int>(ListKind::Server), address,
            QString::fromStdString(Dotted(kFirstHost + i)), nullptr));
        windows.back()->setAttribute(Qt::WA_DeleteOnClose, false);
        windows.back()->show();
    }

    long handled = 0;
    platform::QtWindowSink sink([&](platform::WindowMessage& m) {
        ++handled;
        RouteResult(m, control);
    });

    // Posts `rate` results a second, spread over every millisecond, host after host.
    std::atomic<bool> feeding{true};
    std::atomic<long> posted{0};
    std::thread feeder([&] {
        const auto start = Clock::now();
        auto tick = start;
        long sent = 0;
        while (feeding.load(std::memory_order_relaxed)) {
            tick += std::chrono::milliseconds(1);
            std::this_thread::sleep_until(tick);
            const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
            const long due = static_cast<long>(elapsed * rate);
            for (; sent < due; ++sent) {
                const int host = static_cast<int>(sent % hosts);
                const uint32_t address = htonl(kFirstHost + static_cast<uint32_t>(host));
                // Mostly answers between 10 and 300 ms, one probe in fifty lost.
                const int32_t rtt = sent % 50 == 49 ? -1 : static_cast<int32_t>(10 + sent % 291);
                auto record =
                    std::make_unique<ProbeResult>(ProbeResult{address, rtt, rtt < 0 ? 0u : 57u});
                platform::PostMessageToWindow(sink.Handle(), messageOf[static_cast<size_t>(host)],
                                              address, std::move(record));
            }
            posted.store(sent, std::memory_order_relaxed);
        }
    });

    double cpu0 = 0, cpu1 = 0;
    long handled0 = 0, handled1 = 0, posted0 = 0, posted1 = 0;
    Clock::time_point wall0, wall1;
    QTimer::singleShot(kWarmUpMs, [&] {
        cpu0 = ThreadCpuSeconds();
        wall0 = Clock::now();
        handled0 = handled;
        posted0 = posted.load();
    });
    QTimer::singleShot(kWarmUpMs + seconds * 1000, [&] {
        cpu1 = ThreadCpuSeconds();
        wall1 = Clock::now();
        handled1 = handled;
        posted1 = posted.load();
        feeding = false;
        app.quit();
    });
    app.exec();
    feeder.join();

    const double busy = cpu1 - cpu0;
    const double wall = std::chrono::duration<double>(wall1 - wall0).count();
    std::printf(
        "ui view=%s rate=%d hosts=%d history_windows=%d rows=%d posted=%ld handled=%ld "
        "busy_s=%.3f wall_s=%.3f busy_share=%.4f\n",
        viewKind.c_str(), rate, hosts, historyWindows,
        view.rows[0]->RowCount() + view.rows[1]->RowCount() + view.rows[2]->RowCount(),
        posted1 - posted0, handled1 - handled0, busy, wall, wall > 0 ? busy / wall : 0.0);
    return 0;
}
