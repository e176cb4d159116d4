/*
 * Exercises MeasurementControl against a fake worker starter, a fake view with in-memory list
 * rows, and optional fake clocks, watcher and result sink. A test builds the control from the
 * fixture's host lists and presses Run through OnRunClicked, which starts one worker per distinct
 * host. It then feeds ProbeResults through OnResult as if workers had posted them, and checks the
 * rows, captions, statistics, history and hand-offs that follow. A second OnRunClicked stops the
 * measurement. The tests pin down what Stop clears at once, what stays readable until the next
 * start, and that results arriving while stopped change nothing.
 */
#include "measurement_control.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/support/gbk_samples.h"
#include "tests/support/memory_rows.h"

namespace {

// One StartWorker call as the fake starter saw it; quit turns true when that worker's Quit runs.
struct Started {
    std::string host;
    uint32_t message;
    bool quit = false;
};

// Records every start and quit; worker objects point back into the log.
struct FakeStarter : WorkerStarter {
    // Grows only on successful starts, so a worker's index into it is also its start order.
    std::vector<Started> log;
    // Hosts in the order their workers were told to quit, which lets the checks see both the stop
    // order and that no worker is told twice.
    std::vector<std::string> quitOrder;
    std::string refuse;  // host text whose worker cannot be started

    // Keeps an index into owner->log rather than a pointer to the entry, because the log vector
    // may reallocate as later workers start.
    struct FakeWorker : Worker {
        FakeStarter* owner;
        size_t index;
        FakeWorker(FakeStarter* o, size_t i) : owner(o), index(i) {}
        std::string TargetText() const override { return owner->log[index].host; }
        void Quit() override {
            owner->log[index].quit = true;
            owner->quitOrder.push_back(owner->log[index].host);
        }
    };

    // A refused host returns null before anything is logged, so log and quitOrder never show a
    // failed attempt.
    std::unique_ptr<Worker> StartWorker(const std::string& host, ResultMessage message) override {
        if (host == refuse) return nullptr;
        log.push_back({host, message});
        return std::make_unique<FakeWorker>(this, log.size() - 1);
    }
};

// One MemoryRows per list kind, indexed by the ListKind's integer value; the accessors below take
// indices 0, 1 and 2 as server, telecom and netcom, the same order the sink test expects of the
// list numbers.
struct FakeView : MeasurementView {
    MemoryRows lists[kListCount];
    // Starts as the caption expected while idle, so a Stop's return to it can be checked.
    std::string caption = "运行";
    bool userTypesEnabled = true;
    // Each WaitMs request is recorded instead of sleeping, so the pause Stop asks for can be
    // checked without delaying.
    std::vector<int> waits;
    ListRows& Rows(ListKind list) override { return lists[static_cast<int>(list)]; }
    void SetRunCaption(const std::string& c) override { caption = c; }
    void EnableUserTypes(bool enable) override { userTypesEnabled = enable; }
    void WaitMs(int ms) override { waits.push_back(ms); }
    MemoryRows& Server() { return lists[0]; }
    MemoryRows& Telecom() { return lists[1]; }
    MemoryRows& Netcom() { return lists[2]; }
};

// Parses one host-list line as GBK text and appends it; the parse result is dereferenced
// unchecked, so every line passed here must parse.
void Add(HostList& list, const std::string& line) {
    list.Append(*ParseHostLine(line, TextEncoding::Gbk), TextEncoding::Gbk);
}

// Converts dotted text to the address in network byte order, as s_addr holds it; a text inet_pton
// rejects leaves the zero-initialised address.
uint32_t Ip(const char* dotted) {
    in_addr a{};
    inet_pton(AF_INET, dotted, &a);
    return a.s_addr;
}

// The same address as the control keys its tables.
platform::Ipv4Address Key(const char* dotted) {
    return platform::Ipv4Address::FromNetworkOrder(Ip(dotted));
}

// Builds the record a worker would post: a negative rtt stands for a lost probe and carries TTL 0,
// an answer carries TTL 64.
std::unique_ptr<ProbeResult> Result(const char* dotted, int rtt) {
    return std::make_unique<ProbeResult>(ProbeResult{Ip(dotted), rtt, rtt < 0 ? 0u : 64u});
}

class Control : public testing::Test {
protected:
    Control() {
        Add(lists.serverA, std::string("198.18.1.1 - ") + support::gbk::kShanghai);
        Add(lists.serverA, "198.18.1.2-node2");
        Add(lists.serverB, "198.18.2.1-cnc");
        Add(lists.telecom, "198.18.3.1-ctc");
        Add(lists.telecom, "198.18.1.2-again");  // also a server node
        Add(lists.netcom, "198.18.4.1");
        Add(lists.netcom, "198.18.4.1-dup");  // twice in one list
    }
    // Delivers a result as if a worker of the given list had posted it, keyed by the probed
    // address.
    void Deliver(ListKind list, const char* dotted, int rtt) {
        control.OnResult(list, Ip(dotted), Result(dotted, rtt));
    }
    // Host text and message of every started worker in start order, for comparing with an expected
    // Hosts list.
    std::vector<std::pair<std::string, uint32_t>> StartedHosts() const {
        std::vector<std::pair<std::string, uint32_t>> out;
        for (auto& s : starter.log) out.emplace_back(s.host, s.message);
        return out;
    }

    HostLists lists;
    FakeStarter starter;
    FakeView view;
    // Declared after lists, starter and view so those members are constructed before the control
    // that is built from them.
    MeasurementControl control{lists, starter, view};
};

using Hosts = std::vector<std::pair<std::string, uint32_t>>;

// Each user type gets a fresh starter, view and control, so logs and captions from one case do not
// leak into the next.
TEST_F(Control, StartRunsOneWorkerPerDistinctHostFirstListWins) {
    struct Case {
        int userType;
        Hosts expected;
    };
    const Case cases[] = {
        {0,
         {{"198.18.1.1", WM_PROBE_SERVER},
          {"198.18.1.2", WM_PROBE_SERVER},
          {"198.18.3.1", WM_PROBE_TELECOM},
          {"198.18.4.1", WM_PROBE_NETCOM}}},
        {1,
         {{"198.18.2.1", WM_PROBE_SERVER},
          {"198.18.3.1", WM_PROBE_TELECOM},
          {"198.18.1.2", WM_PROBE_TELECOM},
          {"198.18.4.1", WM_PROBE_NETCOM}}},
        {2,  // no server-node list for an unknown group
         {{"198.18.3.1", WM_PROBE_TELECOM},
          {"198.18.1.2", WM_PROBE_TELECOM},
          {"198.18.4.1", WM_PROBE_NETCOM}}},
    };
    for (const Case& c : cases) {
        FakeStarter s;
        FakeView v;
        MeasurementControl m(lists, s, v);
        m.SetUserType(c.userType);
        m.OnRunClicked();
        Hosts got;
        for (auto& st : s.log) got.emplace_back(st.host, st.message);
        EXPECT_EQ(got, c.expected) << "user type " << c.userType;
        EXPECT_EQ(m.WorkerCount(), c.expected.size());
        EXPECT_TRUE(m.Running());
        EXPECT_EQ(v.caption, "停止");
        EXPECT_FALSE(v.userTypesEnabled);
        // Start is expected to make three row deletes in total across the three lists.
        EXPECT_EQ(v.Server().Deletes() + v.Telecom().Deletes() + v.Netcom().Deletes(), 3);
    }
}

TEST_F(Control, EmptyServerListForTheGroupStartsNoServerWorkers) {
    // Type 1 takes its server nodes from serverB, so emptying it leaves nothing to start with the
    // server message.
    lists.serverB.Clear();
    control.SetUserType(1);
    control.OnRunClicked();
    for (auto& s : starter.log) EXPECT_NE(s.message, WM_PROBE_SERVER) << s.host;
}

// Even with nothing to probe, Run enters the running state, and the next press stops with the same
// 2000 ms wait as a normal stop.
TEST_F(Control, AllListsEmptyStillStartsAndTheNextPressStops) {
    HostLists empty;
    MeasurementControl m(empty, starter, view);
    m.OnRunClicked();
    EXPECT_TRUE(m.Running());
    EXPECT_EQ(view.caption, "停止");
    EXPECT_EQ(m.WorkerCount(), 0u);
    m.OnRunClicked();
    EXPECT_FALSE(m.Running());
    EXPECT_EQ(view.waits, std::vector<int>{2000});
}

TEST_F(Control, StopQuitsEveryWorkerInOrderFreezesRowsAndForgetsStats) {
    control.OnRunClicked();
    Deliver(ListKind::Server, "198.18.1.1", 35);
    // The row exists before Stop, so the later checks show that Stop keeps it rather than clearing
    // it.
    ASSERT_EQ(view.Server().Rows().size(), 1u);

    control.OnRunClicked();
    EXPECT_EQ(starter.quitOrder,
              (std::vector<std::string>{"198.18.1.1", "198.18.1.2", "198.18.3.1", "198.18.4.1"}));
    EXPECT_EQ(control.WorkerCount(), 0u);
    // Exactly one 2000 ms wait is requested for the stop.
    EXPECT_EQ(view.waits, std::vector<int>{2000});
    EXPECT_TRUE(control.Stats().empty());
    EXPECT_FALSE(control.Running());
    EXPECT_EQ(view.caption, "运行");
    EXPECT_TRUE(view.userTypesEnabled);
    EXPECT_EQ(view.Server().Rows()[0][1], "35ms");  // rows keep their last texts

    // Late results of the stopped measurement change nothing.
    Deliver(ListKind::Server, "198.18.1.1", 99);
    Deliver(ListKind::Telecom, "198.18.3.1", 10);
    EXPECT_EQ(view.Server().Rows()[0][1], "35ms");
    EXPECT_TRUE(view.Telecom().Rows().empty());
    EXPECT_TRUE(control.Stats().empty());
}

TEST_F(Control, StopThenRunStartsClean) {
    control.OnRunClicked();
    Deliver(ListKind::Server, "198.18.1.1", -1);
    control.OnRunClicked();
    control.OnRunClicked();
    EXPECT_TRUE(view.Server().Rows().empty());
    // Two runs of four workers each make eight log entries.
    EXPECT_EQ(starter.log.size(), 8u);  // a fresh worker for every host
    Deliver(ListKind::Server, "198.18.1.1", 20);
    ASSERT_EQ(view.Server().Rows().size(), 1u);
    EXPECT_EQ(view.Server().Rows()[0],
              (MemoryRows::Row{"198.18.1.1-上海", "20ms", "20ms(非常好)", "0.0%"}));
}

TEST_F(Control, RowsAppearInArrivalOrderWithLabelsAndUpdateInPlace) {
    control.OnRunClicked();
    Deliver(ListKind::Server, "198.18.1.2", 150);
    Deliver(ListKind::Server, "198.18.1.1", -1);
    Deliver(ListKind::Netcom, "198.18.4.1", 5);
    Deliver(ListKind::Server, "198.18.1.2", 170);

    using Row = MemoryRows::Row;
    EXPECT_EQ(view.Server().Rows(),
              (std::vector<Row>{{"198.18.1.2-node2", "170ms", "160ms(良好)", "0.0%"},
                                {"198.18.1.1-上海", "超时", "无", "100.0%"}}));
    // The first matching entry gives the description; the plain entry comes first here.
    EXPECT_EQ(view.Netcom().Rows(),
              (std::vector<Row>{{"198.18.4.1", "5ms", "5ms(非常好)", "0.0%"}}));
    // The stats record remembers the row it was given, which the in-place update above relies on.
    EXPECT_EQ(control.Stats().at(Key("198.18.1.2")).row, 0);
}

// Each result rewrites only the cells whose text it changes; the list draws nothing else.
TEST_F(Control, AResultWritesOnlyTheCellsItChanges) {
    control.OnRunClicked();
    struct Step {
        int rtt;
        int writes;  // cells written by this result
        MemoryRows::Row row;
    };
    const Step steps[] = {
        {20, 3, {"198.18.3.1-ctc", "20ms", "20ms(非常好)", "0.0%"}},
        {20, 0, {"198.18.3.1-ctc", "20ms", "20ms(非常好)", "0.0%"}},
        {22, 1, {"198.18.3.1-ctc", "22ms", "20ms(非常好)", "0.0%"}},
        {-1, 2, {"198.18.3.1-ctc", "超时", "20ms(非常好)", "25.0%"}},
        {-1, 1, {"198.18.3.1-ctc", "超时", "20ms(非常好)", "40.0%"}},
        {20, 2, {"198.18.3.1-ctc", "20ms", "20ms(非常好)", "33.3%"}},
    };
    for (const Step& step : steps) {
        // Writes() is cumulative, so each step's share is taken as the difference from its value
        // before the delivery.
        const int before = view.Telecom().Writes();
        Deliver(ListKind::Telecom, "198.18.3.1", step.rtt);
        SCOPED_TRACE(step.rtt);
        EXPECT_EQ(view.Telecom().Writes() - before, step.writes);
        EXPECT_EQ(view.Telecom().At(0), step.row);
    }
}

TEST_F(Control, ReplyFromAnotherNodeGetsItsOwnRowWithoutDescription) {
    control.OnRunClicked();
    Deliver(ListKind::Telecom, "198.18.3.1", 12);
    Deliver(ListKind::Telecom, "198.18.200.9", 3);  // an answer from another address
    ASSERT_EQ(view.Telecom().Rows().size(), 2u);
    EXPECT_EQ(view.Telecom().Rows()[1][0], "198.18.200.9");
    EXPECT_EQ(view.Telecom().Rows()[1][1], "3ms");
    EXPECT_EQ(view.Telecom().Rows()[0][1], "12ms");
}

// A router's error about a probe arrives as a loss of the probed host that names the router.
TEST_F(Control, ARoutersReportIsALossOfTheHostAndStaysUntilTheHostAnswers) {
    const RouterReport unreachable{Ip("198.19.0.9"), 3, 1};
    const RouterReport ttlDied{Ip("198.19.0.7"), 11, 0};
    // A loss of the probed host that carries a router report, as a worker would post after a
    // router's error.
    auto reported = [&](const RouterReport& report) {
        auto r = Result("198.18.3.1", -1);
        r->router = report;
        control.OnResult(ListKind::Telecom, Ip("198.18.3.1"), std::move(r));
    };
    control.OnRunClicked();
    Deliver(ListKind::Telecom, "198.18.3.1", 12);
    EXPECT_FALSE(control.LastRouterReport(Key("198.18.3.1")));
    EXPECT_FALSE(view.Telecom().ReportAt(0));

    struct Step {
        const char* name;
        std::function<void()> deliver;
        MemoryRows::Row row;
        RouterReport shown;
    };
    // Traced after the 12 ms answer: each reported or silent loss raises the loss share to 1 of 2,
    // 2 of 3 and 3 of 4; the final answer gives 3 of 5 = 60.0% and average (12 + 20) / 2 = 16 ms.
    // The shown report survives plain losses and is replaced by a newer one.
    const Step steps[] = {
        {"unreachable",
         [&] { reported(unreachable); },
         {"198.18.3.1-ctc", "超时", "12ms(非常好)", "50.0%"},
         unreachable},
        {"silence keeps it",
         [&] { Deliver(ListKind::Telecom, "198.18.3.1", -1); },
         {"198.18.3.1-ctc", "超时", "12ms(非常好)", "66.7%"},
         unreachable},
        {"another report replaces it",
         [&] { reported(ttlDied); },
         {"198.18.3.1-ctc", "超时", "12ms(非常好)", "75.0%"},
         ttlDied},
        {"the host's answer ends it",
         [&] { Deliver(ListKind::Telecom, "198.18.3.1", 20); },
         {"198.18.3.1-ctc", "20ms", "16ms(非常好)", "60.0%"},
         RouterReport{}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.deliver();
        // The host's own row, and none for the router.
        ASSERT_EQ(view.Telecom().Rows().size(), 1u);
        EXPECT_EQ(view.Telecom().At(0), step.row);
        EXPECT_EQ(view.Telecom().ReportAt(0), step.shown);
        EXPECT_EQ(control.LastRouterReport(Key("198.18.3.1")), step.shown);
    }

    // The same address reaching a second list shows the report there too, and Stop forgets it.
    reported(unreachable);
    // The address now gets a row in the netcom list, which shows the report already held for that
    // address.
    Deliver(ListKind::Netcom, "198.18.3.1", -1);
    EXPECT_EQ(view.Netcom().ReportAt(0), unreachable);
    reported(ttlDied);
    EXPECT_EQ(view.Netcom().ReportAt(0), ttlDied);
    // This press stops the measurement and must drop the held report.
    control.OnRunClicked();
    EXPECT_FALSE(control.LastRouterReport(Key("198.18.3.1")));
}

// Each list keeps its own row for an address, even though the address has one shared stats record.
TEST_F(Control, AnAddressReachingASecondListGetsARowThereNotAnotherHostsRow) {
    control.OnRunClicked();
    Deliver(ListKind::Telecom, "198.18.3.1", 10);
    Deliver(ListKind::Server, "198.18.1.1", 20);
    // A name in the netcom list that resolves to the telecom host's address.
    Deliver(ListKind::Netcom, "198.18.3.1", 30);

    // The shared record's row is 0 from the telecom list; the netcom result must get its own row
    // instead of writing through that index into another list.
    ASSERT_EQ(view.Netcom().Rows().size(), 1u);
    EXPECT_EQ(view.Netcom().Rows()[0][0], "198.18.3.1");    // described only in the telecom list
    // The shared record now holds the answers 10 and 30, averaging 20 ms.
    EXPECT_EQ(view.Netcom().Rows()[0][2], "20ms(非常好)");  // one record for the address
    EXPECT_EQ(view.Server().Rows()[0][1], "20ms");          // row 0 of the server list untouched
    EXPECT_EQ(view.Telecom().Rows()[0][1], "10ms");
}

TEST_F(Control, DescriptionsOfServerNodesFollowTheUserType) {
    control.SetUserType(1);
    control.OnRunClicked();
    Deliver(ListKind::Server, "198.18.2.1", 1);
    Deliver(ListKind::Server, "198.18.1.1", 1);  // a telecom-group node: not described here
    EXPECT_EQ(view.Server().Rows()[0][0], "198.18.2.1-cnc");
    EXPECT_EQ(view.Server().Rows()[1][0], "198.18.1.1");
}

// Which message reaches which list is the window's message map (tests/ui/dialog_test.cpp).
TEST_F(Control, AMissingRecordIsIgnored) {
    // A null record is dropped before any row or statistic changes.
    control.OnRunClicked();
    control.OnResult(ListKind::Server, Ip("198.18.1.1"), nullptr);
    EXPECT_TRUE(view.Server().Rows().empty());
    EXPECT_TRUE(control.Stats().empty());
}

TEST_F(Control, StopWorkerQuitsOnlyThatHost) {
    control.OnRunClicked();
    // StopWorker reports true only for a host with a running worker; the second call finds none.
    EXPECT_TRUE(control.StopWorker("198.18.3.1"));
    EXPECT_FALSE(control.StopWorker("198.18.3.1"));
    EXPECT_FALSE(control.HasWorker("198.18.3.1"));
    EXPECT_TRUE(control.HasWorker("198.18.1.1"));
    EXPECT_EQ(starter.quitOrder, std::vector<std::string>{"198.18.3.1"});
    // Stop then quits only the three remaining workers.
    control.OnRunClicked();
    EXPECT_EQ(starter.quitOrder.size(), 4u);  // the stopped one is not told twice
}

// The refused host is never logged, because FakeStarter returns before recording it; Run still
// completes with the other three workers.
TEST_F(Control, AWorkerThatCannotStartIsSkipped) {
    starter.refuse = "198.18.1.2";
    control.OnRunClicked();
    // The refused host is still wanted by the telecom list, which tries again.
    EXPECT_EQ(StartedHosts(), (Hosts{{"198.18.1.1", WM_PROBE_SERVER},
                                     {"198.18.3.1", WM_PROBE_TELECOM},
                                     {"198.18.4.1", WM_PROBE_NETCOM}}));
    EXPECT_TRUE(control.Running());
}

// FromNetworkOrder of an inet_pton result prints the dotted text in the order it was written.
TEST(PostedAddress, LowestByteFirst) {
    EXPECT_EQ(Key("1.2.3.4").ToString(), "1.2.3.4");
    EXPECT_EQ(Key("255.0.10.200").ToString(), "255.0.10.200");
}

}  // namespace

TEST_F(Control, HistoryDetailsAndRowAddressesFollowTheMeasurement) {
    int64_t now = 1'000'000;
    control.SetClock([&] { return now; });
    control.OnRunClicked();
    now += 1200;
    Deliver(ListKind::Server, "198.18.1.2", 150);
    now += 1000;
    Deliver(ListKind::Telecom, "198.18.3.1", -1);
    now += 1000;
    Deliver(ListKind::Server, "198.18.1.2", 170);
    // The same address reaching a second list gets a row there too.
    Deliver(ListKind::Telecom, "198.18.1.2", 160);

    std::vector<LatencyHistory::Sample> samples;
    control.History().Read(Key("198.18.1.2"), samples);
    ASSERT_EQ(samples.size(), 3u);
    EXPECT_EQ(samples[0].timeMs, 1200);
    EXPECT_EQ(samples[0].roundTrip, 150);
    EXPECT_EQ(samples[2].timeMs, 3200);
    control.History().Read(Key("198.18.3.1"), samples);
    ASSERT_EQ(samples.size(), 1u);
    EXPECT_EQ(samples[0].roundTrip, -1);

    EXPECT_EQ(control.AddressOfRow(ListKind::Server, 0), Key("198.18.1.2"));
    EXPECT_EQ(control.AddressOfRow(ListKind::Telecom, 0), Key("198.18.3.1"));
    EXPECT_EQ(control.AddressOfRow(ListKind::Telecom, 1), Key("198.18.1.2"));
    EXPECT_FALSE(control.AddressOfRow(ListKind::Telecom, 2));
    EXPECT_FALSE(control.AddressOfRow(ListKind::Netcom, 0));
    EXPECT_FALSE(control.AddressOfRow(ListKind::Server, -1));
    ASSERT_NE(control.StatsOf(Key("198.18.1.2")), nullptr);
    EXPECT_EQ(control.StatsOf(Key("198.18.1.2"))->probes, 3);

    // Stop forgets the statistics as always, but the rows' details, addresses and history
    // stay readable until the next start; late results add nothing.
    now += 500;
    // Stop at 1,003,700; StoppedAtMs gives the absolute clock value, unlike the history times
    // counted from the start.
    control.OnRunClicked();
    EXPECT_TRUE(control.Stats().empty());
    EXPECT_EQ(control.StoppedAtMs(), now);
    // StatsOf still finds the record though Stats() is empty, so the details outlive Stop.
    ASSERT_NE(control.StatsOf(Key("198.18.1.2")), nullptr);
    EXPECT_EQ(control.StatsOf(Key("198.18.1.2"))->highestRoundTrip, 170);
    EXPECT_EQ(control.AddressOfRow(ListKind::Server, 0), Key("198.18.1.2"));
    // The history for the address stays at three samples, so this late result is not recorded.
    Deliver(ListKind::Server, "198.18.1.2", 99);
    EXPECT_EQ(control.History().AppendedCount(Key("198.18.1.2")), 3u);

    // The next start clears them all; times count from it.
    now += 10'000;
    // Run at 1,013,700 clears history, details and row addresses; the next sample 700 ms later
    // reads 700.
    control.OnRunClicked();
    EXPECT_EQ(control.StatsOf(Key("198.18.1.2")), nullptr);
    EXPECT_FALSE(control.AddressOfRow(ListKind::Server, 0));
    EXPECT_EQ(control.History().HostCount(), 0u);
    now += 700;
    Deliver(ListKind::Server, "198.18.1.2", 30);
    control.History().Read(Key("198.18.1.2"), samples);
    ASSERT_EQ(samples.size(), 1u);
    EXPECT_EQ(samples[0].timeMs, 700);
}

// The alerts' watcher hears Run, Stop and the server-node list's results only, with the
// control's clock; reference lists and results outside a measurement never reach it.
TEST_F(Control, TheServerNodeWatcherHearsServerResultsWhileMeasuring) {
    // Records each callback as text, so the whole sequence and the clock value each server result
    // saw can be compared at once.
    struct Watcher : ServerNodeWatcher {
        std::vector<std::string> heard;
        void OnMeasurementStarted() override { heard.push_back("start"); }
        void OnMeasurementStopped() override { heard.push_back("stop"); }
        void OnServerResult(platform::Ipv4Address address, const ProbeResult& r,
                            int64_t nowMs) override {
            heard.push_back(address.ToString() + " " + std::to_string(r.roundTripTime) + " @" +
                            std::to_string(nowMs));
        }
    } watcher;
    int64_t now = 1000;
    control.SetClock([&] { return now; });
    control.SetServerNodeWatcher(&watcher);
    // Before Run the result is dropped and the watcher hears nothing.
    Deliver(ListKind::Server, "198.18.1.1", 20);  // not measuring
    control.OnRunClicked();
    Deliver(ListKind::Server, "198.18.1.1", 20);
    now = 2000;
    // Telecom and netcom results are not passed on to the watcher.
    Deliver(ListKind::Telecom, "198.18.3.1", 30);
    Deliver(ListKind::Netcom, "198.18.4.1", -1);
    Deliver(ListKind::Server, "198.18.1.2", -1);
    control.OnRunClicked();
    Deliver(ListKind::Server, "198.18.1.1", 20);
    EXPECT_EQ(watcher.heard, (std::vector<std::string>{"start", "198.18.1.1 20 @1000",
                                                       "198.18.1.2 -1 @2000", "stop"}));
    // With the watcher removed, the next Run starts a measurement without adding to heard.
    control.SetServerNodeWatcher(nullptr);
    control.OnRunClicked();
    EXPECT_EQ(watcher.heard.size(), 4u);
}

namespace {

// What the control hands on to the measurement record.
struct FakeSink : ResultSink {
    // One ResultSink::OnResult call, reduced to the fields compared here.
    struct Call {
        int list;
        std::string host, description;
        platform::Ipv4Address address;
        int rtt;
        int64_t wallMs;
    };
    std::vector<Call> results;
    std::vector<std::pair<int, int64_t>> started;
    std::vector<int64_t> stopped;
    void OnResult(const HandledResult& r) override {
        results.push_back(
            {r.list, r.hostText, r.description, r.probedAddress, r.result.roundTripTime, r.wallMs});
    }
    void OnRunStarted(int userType, int64_t wallMs) override {
        started.emplace_back(userType, wallMs);
    }
    void OnRunStopped(int64_t wallMs) override { stopped.push_back(wallMs); }
};

}  // namespace

// Traced: the result before Run is dropped, Run reports user type 1 with the wall time, each of
// the three results carries the wall time advanced by 1000 ms, and Stop reports it advanced by
// another 500 ms.
TEST_F(Control, EveryHandledResultReachesTheSinkWithItsListTextsAndWallClock) {
    FakeSink sink;
    int64_t wall = 1'797'120'000'000;
    control.SetResultSink(&sink);
    control.SetWallClock([&] { return wall; });
    control.SetUserType(1);
    Deliver(ListKind::Server, "198.18.2.1", 30);  // not measuring: dropped, not recorded
    control.OnRunClicked();
    ASSERT_EQ(sink.started, (std::vector<std::pair<int, int64_t>>{{1, wall}}));
    wall += 1000;
    Deliver(ListKind::Server, "198.18.2.1", 30);
    Deliver(ListKind::Telecom, "198.18.3.1", -1);
    Deliver(ListKind::Netcom, "198.18.9.9", 12);  // no entry in its list: no description
    ASSERT_EQ(sink.results.size(), 3u);
    const struct {
        int list;
        const char* host;
        const char* description;
        int rtt;
    } expected[] = {
        {0, "198.18.2.1", "-cnc", 30}, {1, "198.18.3.1", "-ctc", -1}, {2, "198.18.9.9", "", 12}};
    // Each list got exactly one row, at index 0, whose label is the host text followed by the
    // description with its leading dash.
    for (size_t i = 0; i < 3; ++i) {
        const auto& call = sink.results[i];
        EXPECT_EQ(call.list, expected[i].list) << i;
        EXPECT_EQ(call.host, expected[i].host) << i;
        EXPECT_EQ(call.description, expected[i].description) << i;
        EXPECT_EQ(call.address, Key(expected[i].host)) << i;
        EXPECT_EQ(call.rtt, expected[i].rtt) << i;
        EXPECT_EQ(call.wallMs, wall) << i;
        // The label the row shows is the host's text and its description.
        const MemoryRows& rows = view.lists[expected[i].list];
        EXPECT_EQ(rows.At(0)[0], std::string(expected[i].host) + expected[i].description);
    }
    wall += 500;
    control.OnRunClicked();
    EXPECT_EQ(sink.stopped, std::vector<int64_t>{wall});
    Deliver(ListKind::Server, "198.18.2.1", 30);  // late result of the stopped measurement
    // The count stays at the three results handled during the measurement.
    EXPECT_EQ(sink.results.size(), 3u);
}
