// The measurement record on real SQLite files in temporary folders: the views as documented,
// per-minute summaries, retention and the size cap, clearing, a damaged file, a newer
// program's file, two writers at once, and a writer killed with SIGKILL.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <thread>

#include "record_reader.h"
#include "record_schema.h"
#include "record_test_support.h"
#include "tests/support/process.h"

using namespace recordtest;
using record::FaultKind;

namespace {

// Milliseconds in a minute and in a day. Every time in the record is in milliseconds, so minute_ms
// values and retention ages below are worked out in these units.
constexpr int64_t kMinute = 60'000;
// The 1000LL makes the product 64-bit. The result, 86,400,000, is the divisor the queries below
// use to turn an age into whole days.
constexpr int64_t kDay = 24 * 3600 * 1000LL;
// A round minute in December 2026.
constexpr int64_t kT0 = 1'797'120'000'000;

// Each TempDir is fresh, so every test gets its own record file. The data subfolders do not exist
// yet; the recorder or store creates them, and tests that write the file by hand create them
// first.
std::string Path(const TempDir& dir) { return dir.path + "/data/vorelin-speedtest/record.sqlite3"; }

}  // namespace

// One recorder writes one row to each view at known times. Once it has gone, the file is reopened
// read-only and every column list and row is compared as text, with NULL shown as "NULL".
TEST(Record, ViewsGiveEveryColumnAsDocumented) {
    TempDir dir;
    const std::string path = Path(dir);
    {
        // The scope ends before any query, so the recorder is gone and the expected rows show it
        // wrote what it held.
        record::Recorder recorder(Options(path), {});
        recorder.OnRunStarted(1, kT0);
        // Lists 0, 1 and 2 appear as server, telecom and netcom. Through Feed, a round trip of 25
        // gives rtt_ms 25 and ttl 57, while a loss (-1) gives rtt_ms NULL and ttl 0.
        Feed(recorder, 0, "198.18.0.1", "-上海 节点", kT0 + 1000, 25);
        Feed(recorder, 1, "198.18.0.5", "-silent", kT0 + 2000, -1);
        Feed(recorder, 2, "198.18.0.4", "", kT0 + 3000, -1,
             RouterReport{Ip("198.19.0.9").NetworkOrder(), 3, 1});
        // The description and detail hold non-ASCII text, and the alerts row must return them byte
        // for byte.
        recorder.RecordAlert(kT0 + 4000, 0, "198.18.0.1", "-上海 节点", Ip("198.18.0.1"), "bad",
                             "上海节点丢包率 12.0%");
        recorder.OnRunStopped(kT0 + 5000);
    }
    // Each case pairs an SQL statement with the exact rows Query must return. A prepare error
    // shows up as an "error: ..." row, so it fails the comparison, with the SQL printed.
    struct Case {
        const char* sql;
        std::vector<std::string> rows;
    };
    // user_version 2 is the schema version a new file gets, as the migration test also expects.
    // The journal mode and the integrity check are read back after the writer has gone.
    const Case cases[] = {
        {"SELECT group_concat(name, ',') FROM pragma_table_info('samples')",
         {"time_ms,list,host,description,address,rtt_ms,ttl,router"}},
        {"SELECT * FROM samples ORDER BY time_ms",
         {"1797120001000|server|198.18.0.1|-上海 节点|198.18.0.1|25|57|NULL",
          "1797120002000|telecom|198.18.0.5|-silent|198.18.0.5|NULL|0|NULL",
          "1797120003000|netcom|198.18.0.4||198.18.0.4|NULL|0|198.19.0.9 3 1"}},
        {"SELECT group_concat(name, ',') FROM pragma_table_info('minutes')",
         {"minute_ms,list,host,description,address,probes,losses,rtt_min,rtt_avg,rtt_max,jitter"}},
        {"SELECT group_concat(name, ',') FROM pragma_table_info('runs')",
         {"start_ms,stop_ms,user_type"}},
        {"SELECT * FROM runs", {"1797120000000|1797120005000|1"}},
        {"SELECT group_concat(name, ',') FROM pragma_table_info('alerts')",
         {"time_ms,list,host,description,address,kind,detail"}},
        {"SELECT * FROM alerts",
         {"1797120004000|server|198.18.0.1|-上海 节点|198.18.0.1|bad|上海节点丢包率 12.0%"}},
        {"PRAGMA user_version", {"2"}},
        {"PRAGMA journal_mode", {"wal"}},
        {"PRAGMA integrity_check", {"ok"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Query(path, c.sql), c.rows) << c.sql;
}

// One host gets mixed replies and another only losses in the first minute, then each gets one
// result in the next minute; the summary rows written are then checked.
TEST(Record, MinutesSummariseEachMinuteAndJitterSkipsLosses) {
    TempDir dir;
    const std::string path = Path(dir);
    {
        record::Recorder recorder(Options(path), {});
        recorder.OnRunStarted(0, kT0);
        int64_t t = kT0 + 500;
        for (int rtt : {10, -1, 20, 15}) Feed(recorder, 1, "198.18.0.2", "", t += 1000, rtt);
        // All lost: no round trip, no jitter.
        for (int i = 0; i < 3; ++i) Feed(recorder, 1, "198.18.0.3", "", t += 1000, -1);
        // The next minute closes the first.
        Feed(recorder, 1, "198.18.0.2", "", kT0 + kMinute + 100, 30);
        Feed(recorder, 1, "198.18.0.3", "", kT0 + kMinute + 100, 40);
        // Only the first minute is closed at this point, so exactly two minute rows exist, one per
        // host. The newer minute stays open until the stop.
        recorder.Flush();
        EXPECT_EQ(Query(path,
                        "SELECT host, probes, losses, rtt_min, rtt_avg, rtt_max, jitter "
                        "FROM minutes ORDER BY host"),
                  (std::vector<std::string>{"198.18.0.2|4|1|10|15.0|20|7.5",
                                            "198.18.0.3|3|3|NULL|NULL|NULL|NULL"}));
        // Stop summarises the minute that is still open.
        recorder.OnRunStopped(kT0 + kMinute + 200);
    }
    EXPECT_EQ(One(path, "SELECT count(*) FROM minutes WHERE minute_ms = 1797120060000"), "2");
    EXPECT_EQ(One(path,
                  "SELECT probes || ' ' || rtt_min FROM minutes WHERE host = '198.18.0.3' "
                  "AND minute_ms = 1797120060000"),
              "1 40");
}

// With flushMs at 60,000, the 130 results and the alert stay in memory. That lets ReadPending be
// tested before anything is written, and the reader after Flush.
TEST(Record, ReaderGivesAHostsSamplesMinutesAlertsAndWhatIsPending) {
    TempDir dir;
    const std::string path = Path(dir);
    record::Recorder recorder(Options(path, 60'000), {});
    // Results come one a second from kT0 to kT0 + 129,000. Every tenth (i = 0, 10, 20, ...) is a
    // loss, and the others are 20 + i % 7, so i = 1 gives 21.
    for (int i = 0; i < 130; ++i) {
        Feed(recorder, 0, "198.18.0.1", "-a", kT0 + i * 1000, i % 10 == 0 ? -1 : 20 + i % 7);
    }
    recorder.RecordAlert(kT0 + 5000, 0, "198.18.0.1", "-a", Ip("198.18.0.1"), "bad", "x");
    // Not written yet: the writer waits a minute. The window sees them anyway.
    std::vector<record::Recorder::Pending> pending;
    // ReadPending fills the vector with one list's held results for one address. List 1 has none,
    // and the second call returns empty although the vector held 130, so each call replaces its
    // contents.
    recorder.ReadPending(0, Ip("198.18.0.1"), pending);
    ASSERT_EQ(pending.size(), 130u);
    EXPECT_EQ(pending[0].rtt, -1);
    EXPECT_EQ(pending[1].rtt, 21);
    recorder.ReadPending(1, Ip("198.18.0.1"), pending);
    EXPECT_TRUE(pending.empty());

    // After Flush nothing is held any more, so the same call now gives an empty vector.
    recorder.Flush();
    recorder.ReadPending(0, Ip("198.18.0.1"), pending);
    EXPECT_TRUE(pending.empty());
    record::RecordReader reader(path);
    std::vector<record::RecordReader::Point> points;
    // The window from kT0 + 10,000 to kT0 + 20,000 gives ten points, i = 10 to 19. The start is
    // included, since points[0] is i = 10, a loss. The end is not, since points[9] is i = 19 with
    // 20 + 19 % 7 = 25.
    ASSERT_TRUE(reader.ReadSamples(0, "198.18.0.1", kT0 + 10'000, kT0 + 20'000, points));
    ASSERT_EQ(points.size(), 10u);
    EXPECT_EQ(points[0].timeMs, kT0 + 10'000);
    EXPECT_EQ(points[0].rtt, -1);
    EXPECT_EQ(points[9].rtt, 20 + 19 % 7);
    std::vector<record::RecordReader::Minute> minutes;
    // 130 seconds span minutes of 60, 60 and 10 results. Only the first two are closed and
    // written; the first has six losses, at i = 0, 10, ..., 50.
    ASSERT_TRUE(reader.ReadMinutes(0, "198.18.0.1", 0, INT64_MAX, minutes));
    ASSERT_EQ(minutes.size(), 2u);  // the third minute is still open
    EXPECT_EQ(minutes[0].probes, 60);
    EXPECT_EQ(minutes[0].losses, 6);
    std::vector<record::RecordReader::Alert> alerts;
    ASSERT_TRUE(reader.ReadAlerts(0, "198.18.0.1", 0, INT64_MAX, alerts));
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].kind, "bad");
    // FirstTime and LastTime give the oldest and newest stored times for a list and host, and -1
    // for a list with none.
    EXPECT_EQ(reader.FirstTime(0, "198.18.0.1"), kT0);
    EXPECT_EQ(reader.LastTime(0, "198.18.0.1"), kT0 + 129'000);
    EXPECT_EQ(reader.LastTime(2, "198.18.0.1"), -1);
}

// A Store is used directly, with now set a hundred days after kT0, so ages can be set exactly and
// retention run without a recorder.
TEST(Record, RetentionKeepsSevenDaysInFullNinetyDaysOfMinutesAndFitsTheCap) {
    TempDir dir;
    const std::string path = Path(dir);
    const int64_t now = kT0 + 100 * kDay;
    {
        record::Store store;
        std::optional<record::Fault> notice;
        // Open, Write and ApplyRetention each report success with a false value, as every
        // ASSERT_FALSE here relies on. notice receives a fault found while opening.
        ASSERT_FALSE(store.Open(path, notice, now));
        std::vector<record::Entry> entries;
        // Samples 91, 8 and 1 day old, each followed by one a minute later so that the first
        // minute is summarised.
        for (int64_t age : {91 * kDay, 8 * kDay, 1 * kDay}) {
            // Each age gives a pair: a sample at now - age and one a minute later. The later one
            // starts a new minute, and that is what lets the earlier minute be summarised.
            for (int64_t step : {int64_t{0}, kMinute}) {
                entries.push_back(record::ResultEntry{
                    1, "198.18.0.9", "", Ip("198.18.0.9"), now - age + step, 33, 60, {}, 0, 0});
            }
        }
        // Write takes a vector of Entry, which holds ResultEntry values here and RouteEntry values
        // in the route test.
        ASSERT_FALSE(store.Write(entries));
        ASSERT_FALSE(store.ApplyRetention(now, record::Retention{}));
    }
    // Ages in whole days by integer division: 1 day gives 1, and 1 day less a minute gives 0. The
    // 8- and 91-day samples are gone, being over seven days old.
    EXPECT_EQ(Query(path, "SELECT (" + std::to_string(now) + " - time_ms) / 86400000 FROM samples"),
              (std::vector<std::string>{"1", "0"}));
    // The 91-day pair is gone even though its later minute is only 90 days and a fraction old. The
    // 8-day pair gives 8 and 7. The 1-day pair gives only 1, because its second minute has no
    // later sample to close it.
    EXPECT_EQ(
        Query(path, "SELECT (" + std::to_string(now) + " - minute_ms) / 86400000 FROM minutes"),
        (std::vector<std::string>{"8", "7", "1"}));

    // The cap: a small one, over which the oldest samples go first.
    record::Store store;
    std::optional<record::Fault> notice;
    ASSERT_FALSE(store.Open(path, notice, now));
    // Three hours of results, one Write per 60 seconds, each second with 20 hosts: 180 writes of
    // 1,200 rows, or 216,000 samples, ending one second before now.
    for (int64_t second = 0; second < 3 * 3600; second += 60) {
        std::vector<record::Entry> entries;
        for (int s = 0; s < 60; ++s) {
            for (int h = 0; h < 20; ++h) {
                const std::string host = "198.18.1." + std::to_string(h);
                // Each time is now - 3 h + (second + s) seconds. The last is second 10,740 plus s
                // 59, which is now - 1,000, the newest time the check below expects to survive.
                entries.push_back(record::ResultEntry{0,
                                                      host,
                                                      "",
                                                      Ip(host.c_str()),
                                                      now - 3 * 3600'000 + (second + s) * 1000,
                                                      20 + s % 5,
                                                      60,
                                                      {},
                                                      0,
                                                      0});
            }
        }
        ASSERT_FALSE(store.Write(entries));
    }
    record::Retention small;
    small.capBytes = 1'000'000;
    // With capBytes at 1,000,000, retention must remove samples, oldest first, until the file
    // fits.
    ASSERT_FALSE(store.ApplyRetention(now, small));
    store.Close();
    // page_count times page_size is the database's size in bytes, and it must not exceed the cap.
    const int64_t pages = std::stoll(One(path, "PRAGMA page_count"));
    const int64_t pageSize = std::stoll(One(path, "PRAGMA page_size"));
    EXPECT_LE(pages * pageSize, small.capBytes);
    // The newest are kept; the oldest went.
    EXPECT_EQ(One(path, "SELECT max(time_ms) FROM samples WHERE host LIKE '198.18.1.%'"),
              std::to_string(now - 1000));
    // At least the first of the three hours was removed, since the oldest survivor is later than
    // now - 2 h.
    EXPECT_GT(
        std::stoll(One(path, "SELECT min(time_ms) FROM samples WHERE host LIKE '198.18.1.%'")),
        now - 3 * 3600'000 + 3600'000);
    EXPECT_EQ(One(path, "PRAGMA integrity_check"), "ok");
}

// The started run is a row in runs. Clear must empty samples, minutes and alerts but keep that
// row.
TEST(Record, ClearEmptiesEveryViewButKeepsTheRunningMeasurement) {
    TempDir dir;
    const std::string path = Path(dir);
    record::Recorder recorder(Options(path), {});
    recorder.OnRunStarted(0, kT0);
    for (int i = 0; i < 100; ++i) Feed(recorder, 0, "198.18.0.1", "", kT0 + i * 1000, 20);
    recorder.RecordAlert(kT0, 0, "198.18.0.1", "", Ip("198.18.0.1"), "bad", "x");
    recorder.Flush();
    ASSERT_EQ(One(path, "SELECT count(*) FROM samples"), "100");
    recorder.Clear();
    for (const char* view : {"samples", "minutes", "alerts"}) {
        EXPECT_EQ(One(path, std::string("SELECT count(*) FROM ") + view), "0") << view;
    }
    EXPECT_EQ(One(path, "SELECT count(*) FROM runs"), "1");
    // Recording goes on after it.
    Feed(recorder, 0, "198.18.0.1", "", kT0 + 200'000, 21);
    recorder.Flush();
    EXPECT_EQ(One(path, "SELECT rtt_ms FROM samples"), "21");
}

// A damaged file is set aside under a name with the time, and a new record begins.
TEST(Record, DamagedFileIsRenamedAsideAndANewOneBegun) {
    // Two kinds of damage are tried: a valid record whose middle is overwritten, and a file of
    // 8,192 filler bytes that is not a database at all. Each must give one kCorrupt fault, keep
    // the old bytes under the new name, and start a fresh file holding only the new sample.
    for (const bool inside : {false, true}) {
        SCOPED_TRACE(inside ? "damaged pages" : "not a database");
        TempDir dir;
        const std::string path = Path(dir);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        if (inside) {
            {
                record::Recorder recorder(Options(path), {});
                // 20,000 results over 50 hosts give the file many pages, so its midpoint lies well
                // past the first page.
                for (int i = 0; i < 20000; ++i) {
                    Feed(recorder, 0, "198.18.0." + std::to_string(i % 50), "", kT0 + i * 20, 20);
                }
            }
            // Overwrite pages in the middle of the file.
            std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
            // 16 KiB written at half the file's size overwrite pages inside the record and leave
            // its start as it was.
            f.seekp(std::filesystem::file_size(path) / 2);
            const std::string junk(16384, '\x5a');
            f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
        } else {
            std::ofstream(path, std::ios::binary) << std::string(8192, '\x17');
        }
        // The damaged bytes are read before the recorder opens the file, so they can be compared
        // with what was set aside.
        const std::string damaged = FileBytes(path);
        Faults faults;
        {
            // Faults collects the handler's calls, which come from the recorder's writer thread.
            record::Recorder recorder(Options(path), faults.Handler());
            Feed(recorder, 1, "198.18.0.7", "", kT0, 44);
            recorder.Flush();
        }
        const auto seen = faults.Seen();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].kind, FaultKind::kCorrupt);
        EXPECT_EQ(seen[0].path, path);
        // The detail holds the path the file was moved to: the record's path followed by
        // ".damaged-" and the time. Only that prefix is checked because the time varies.
        EXPECT_NE(seen[0].detail.find(path + ".damaged-20"), std::string::npos) << seen[0].detail;
        // Reading the detail as a path gives back the damaged bytes, so the detail is exactly the
        // new name and the move kept every byte.
        EXPECT_EQ(FileBytes(seen[0].detail), damaged);
        EXPECT_EQ(Query(path, "SELECT host, rtt_ms FROM samples"),
                  std::vector<std::string>{"198.18.0.7|44"});
        EXPECT_EQ(One(path, "PRAGMA integrity_check"), "ok");
    }
}

// The file has user_version 3, above the 2 this code writes, plus a table of its own. The recorder
// must report kNewerVersion, write nothing, and leave the bytes, the modification time and the
// absence of a -wal file as they were.
TEST(Record, NewerProgramsFileIsLeftUntouchedAndNotWritten) {
    TempDir dir;
    const std::string path = Path(dir);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        std::string error;
        ASSERT_TRUE(record::Exec(db,
                                 "CREATE TABLE future(x); INSERT INTO future VALUES (1);"
                                 "PRAGMA user_version = 3;",
                                 error));
        sqlite3_close(db);
    }
    // The bytes and modification time are taken before the recorder runs, so any write to the file
    // would show.
    const std::string before = FileBytes(path);
    const auto mtime = std::filesystem::last_write_time(path);
    Faults faults;
    {
        record::Recorder recorder(Options(path), faults.Handler());
        recorder.OnRunStarted(0, kT0);
        for (int i = 0; i < 50; ++i) Feed(recorder, 0, "198.18.0.1", "", kT0 + i, 20);
        recorder.Flush();
        // Writable is false once the version check has refused the file; the fifty results fed
        // above never reach it, as the unchanged bytes show.
        EXPECT_FALSE(recorder.Writable());
    }
    ASSERT_EQ(faults.Seen().size(), 1u);
    EXPECT_EQ(faults.Seen()[0].kind, FaultKind::kNewerVersion);
    EXPECT_EQ(FileBytes(path), before);
    EXPECT_EQ(std::filesystem::last_write_time(path), mtime);
    // No -wal file beside the record means no write-ahead log was begun for it.
    EXPECT_FALSE(std::filesystem::exists(path + "-wal"));
    // The reader does not take it for its own either.
    record::RecordReader reader(path);
    std::vector<record::RecordReader::Point> points;
    // ReadSamples returns false on such a file instead of reading its tables.
    EXPECT_FALSE(reader.ReadSamples(0, "198.18.0.1", 0, INT64_MAX, points));
}

namespace {

// In a child process: a recorder writing `hosts` hosts of `list` every 10 ms for `ms`, the
// result times taken from the clock. Exits 0 when done.
[[noreturn]] void WriteFor(const std::string& path, int list, int hosts, int64_t ms,
                           int64_t flushMs) {
    {
        // The scope ends before _exit, so the recorder is destroyed, writing what it holds, first.
        // _exit then ends the child without running the destructors and exit handlers inherited
        // from the test process.
        record::Recorder recorder(Options(path, flushMs), {});
        recorder.OnRunStarted(list, WallNowMs());
        const int64_t end = WallNowMs() + ms;
        int64_t t = WallNowMs();
        while (t < end) {
            for (int h = 0; h < hosts; ++h) {
                Feed(recorder, list, "198.18.2." + std::to_string(h), "", t, 10 + h);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            // t follows the wall clock but is always at least 1 ms past the previous round. Each
            // round of hosts therefore has its own time_ms, and GROUP BY time_ms counts one round
            // per group.
            t = std::max(t + 1, WallNowMs());
        }
    }
    _exit(0);
}

}  // namespace

// Two forked children write lists 0 and 1 to one file for three seconds, 40 hosts every 10 ms with
// a flush every 50 ms. Both must exit 0, the file must pass the integrity check, and each list
// must hold over 100 rounds, every one with all 40 rows.
TEST(Record, TwoWritersAtOnceBothRecordAndNeitherCorruptsTheFile) {
    TempDir dir;
    const std::string path = Path(dir);
    pid_t children[2];
    for (int list = 0; list < 2; ++list) {
        // A child never returns from WriteFor, so only the parent goes round the loop again and
        // forks the second writer.
        children[list] = fork();
        ASSERT_GE(children[list], 0);
        // Short flushes, so the two contend for the file often.
        if (children[list] == 0) WriteFor(path, list, 40, 3000, 50);
    }
    // Each child is reaped, and a status other than a normal exit 0 is printed with the failure.
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    EXPECT_EQ(One(path, "PRAGMA integrity_check"), "ok");
    // Each wrote about 300 rounds of 40 hosts; every round is there whole.
    for (const char* list : {"server", "telecom"}) {
        // Rounds are grouped by time_ms within one list, so the other writer's rows at the same
        // millisecond are not counted with them.
        const auto rounds = Query(path, std::string("SELECT count(*) FROM samples WHERE list = '") +
                                            list + "' GROUP BY time_ms");
        EXPECT_GT(rounds.size(), 100u) << list;
        for (const auto& r : rounds) ASSERT_EQ(r, "40") << list;
    }
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// kSanitized widens the SIGKILL test's allowance in AddressSanitizer and ThreadSanitizer builds.
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// A child writes 100 hosts every 10 ms with a one-second flush and is killed after 3.5 s. The file
// must pass the integrity check, hold whole rounds only, and lack at most the allowance of newest
// results.
TEST(Record, SigkillLosesAtMostTheLastSecondAndTheFileOpensClean) {
    TempDir dir;
    const std::string path = Path(dir);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) WriteFor(path, 0, 100, 60'000, 1000);
    // Kill it mid-write, after a few commits.
    std::this_thread::sleep_for(std::chrono::milliseconds(3500));
    // killedAt is taken just before the signal, so killedAt minus the newest stored time is how
    // much of the run's end never reached the file.
    const int64_t killedAt = WallNowMs();
    ASSERT_TRUE(support::SignalProcess(child, SIGKILL));
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));

    EXPECT_EQ(One(path, "PRAGMA integrity_check"), "ok");
    const int64_t newest = std::stoll(One(path, "SELECT max(time_ms) FROM samples"));
    const int64_t lost = killedAt - newest;
    std::printf("results lost to SIGKILL: the last %lld ms\n", static_cast<long long>(lost));
    // A commit every second; a little more for the commit itself on a loaded machine, and more
    // again where a sanitizer slows every SQLite call several times over.
    EXPECT_LE(lost, 1000 + (kSanitized ? 1000 : 250));
    // Whole rounds only: a transaction is all or nothing.
    for (const auto& r : Query(path, "SELECT count(*) FROM samples GROUP BY time_ms")) {
        // Exactly 100 rows per time_ms means no commit held part of a round.
        ASSERT_EQ(r, "100");
    }
    // The run was left open, and reopening summarises the minutes it had not.
    EXPECT_EQ(One(path, "SELECT count(*) FROM runs WHERE stop_ms IS NULL"), "1");
    // Opening a recorder again, with nothing fed, must add no samples. sum(probes) equal to the
    // sample count shows that every sample, including those of the minute still open at the kill,
    // is now counted in the minutes.
    const std::string samplesBefore = One(path, "SELECT count(*) FROM samples");
    { record::Recorder recorder(Options(path), {}); }
    EXPECT_EQ(One(path, "SELECT count(*) FROM samples"), samplesBefore);
    EXPECT_EQ(One(path, "SELECT sum(probes) FROM minutes"), samplesBefore);
}

namespace {

// Builds one hop result; a null from leaves the default address, as a silent hop has.
HopResult Hop(int ttl, HopResult::Kind kind, const char* from, int rtt) {
    HopResult r;
    r.ttl = static_cast<uint8_t>(ttl);
    r.kind = kind;
    r.address = from ? Ip(from) : platform::Ipv4Address();
    r.roundTripMs = rtt;
    return r;
}

// A route as a route window has it: a silent hop 2, loss from hop 3 on (one probe of two).
RouteTrace LossyRoute() {
    RouteTrace trace;
    // Two rounds over four hops. Hop 1 answers both times, with 1 and 2 ms; hop 2 never answers;
    // hops 3 and 4 answer only in round 0, with 5 and 8 ms.
    for (int round = 0; round < 2; ++round) {
        trace.Record(Hop(1, HopResult::Kind::kTimeExceeded, "198.19.9.1", 1 + round));
        trace.Record(Hop(2, HopResult::Kind::kNone, nullptr, -1));
        const bool lost = round == 1;
        trace.Record(lost ? Hop(3, HopResult::Kind::kNone, nullptr, -1)
                          : Hop(3, HopResult::Kind::kTimeExceeded, "198.19.9.3", 5));
        trace.Record(lost ? Hop(4, HopResult::Kind::kNone, nullptr, -1)
                          : Hop(4, HopResult::Kind::kReached, "198.18.8.2", 8));
    }
    return trace;
}

}  // namespace

TEST(Record, RoutesViewHoldsEachHopOfASnapshot) {
    TempDir dir;
    const std::string path = Path(dir);
    {
        record::Recorder recorder(Options(path), {});
        // Hop 1 gives sent 2, lost 0, min 1, average 1.5, max 2 and jitter 1.0 from its two
        // replies. Hop 2 gives lost 2 and NULL figures. Hops 3 and 4 have one reply each, so their
        // jitter is NULL. Every row carries the snapshot's loss_begins of 3.
        recorder.RecordRoute(kT0, 0, "198.18.8.2", "-广州", Ip("198.18.8.2"), LossyRoute());
        recorder.RecordRoute(kT0 + 1, 0, "198.18.8.2", "-广州", Ip("198.18.8.2"), RouteTrace{});
    }
    EXPECT_EQ(Query(path, "SELECT group_concat(name, ',') FROM pragma_table_info('routes')"),
              std::vector<std::string>{"time_ms,list,host,description,address,hop,hop_address,"
                                       "sent,lost,rtt_min,rtt_avg,rtt_max,jitter,loss_begins"});
    // The empty trace (nothing probed yet) is not recorded.
    EXPECT_EQ(
        Query(path, "SELECT * FROM routes ORDER BY hop"),
        (std::vector<std::string>{
            "1797120000000|server|198.18.8.2|-广州|198.18.8.2|1|198.19.9.1|2|0|1|1.5|2|1.0|3",
            "1797120000000|server|198.18.8.2|-广州|198.18.8.2|2|NULL|2|2|NULL|NULL|NULL|NULL|3",
            "1797120000000|server|198.18.8.2|-广州|198.18.8.2|3|198.19.9.3|2|1|5|5.0|5|NULL|3",
            "1797120000000|server|198.18.8.2|-广州|198.18.8.2|4|198.18.8.2|2|1|8|8.0|8|NULL|3"}));
    // Clearing the record clears its routes too.
    {
        // A second recorder on the same file clears the routes the first one wrote, so Clear acts
        // on the file's contents, not only on what this recorder wrote.
        record::Recorder recorder(Options(path), {});
        recorder.Clear();
    }
    EXPECT_EQ(One(path, "SELECT count(*) FROM routes"), "0");
}

// Two route snapshots, 8 and 1 days old, go through a Store, and retention runs with the default
// Retention. Only the 1-day snapshot stays, as with samples.
TEST(Record, RouteSnapshotsAreKeptSevenDaysLikeTheSamples) {
    TempDir dir;
    const std::string path = Path(dir);
    const int64_t now = kT0 + 100 * kDay;
    {
        record::Store store;
        std::optional<record::Fault> notice;
        ASSERT_FALSE(store.Open(path, notice, now));
        std::vector<record::Entry> entries;
        for (int64_t age : {8 * kDay, 1 * kDay}) {
            // The hop comes back as rtt_min 5, rtt_avg 6.0, rtt_max 7 and jitter 0.5, so 5, 7 and
            // 6.0 here are min, max and average, in that order.
            entries.push_back(record::RouteEntry{0,
                                                 "198.18.8.2",
                                                 "",
                                                 Ip("198.18.8.2"),
                                                 now - age,
                                                 0,
                                                 {{1, Ip("198.18.8.2"), 10, 0, 5, 7, 6.0, 0.5}}});
        }
        ASSERT_FALSE(store.Write(entries));
        ASSERT_FALSE(store.ApplyRetention(now, record::Retention{}));
    }
    EXPECT_EQ(Query(path, "SELECT (" + std::to_string(now) +
                              " - time_ms) / 86400000, hop, "
                              "hop_address, rtt_min, rtt_avg, rtt_max, jitter FROM routes"),
              (std::vector<std::string>{"1|1|198.18.8.2|5|6.0|7|0.5"}));
}

// The test makes a version 2 file into what version 1 held by dropping the route table and view
// and setting user_version 1. Reopening must migrate it to 2, keep the earlier sample and record
// all four hops of a route.
TEST(Record, VersionOneFileIsMigratedKeepingWhatItHeld) {
    TempDir dir;
    const std::string path = Path(dir);
    {
        record::Recorder recorder(Options(path), {});
        Feed(recorder, 0, "198.18.0.1", "-上海", kT0, 25);
    }
    // What the first version left: everything but the routes.
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        std::string error;
        ASSERT_TRUE(
            record::Exec(db, "DROP VIEW routes; DROP TABLE route; PRAGMA user_version = 1;", error))
            << error;
        sqlite3_close(db);
    }
    {
        record::Recorder recorder(Options(path), {});
        recorder.RecordRoute(kT0 + 1000, 0, "198.18.0.1", "-上海", Ip("198.18.0.1"), LossyRoute());
        recorder.Flush();
        EXPECT_TRUE(recorder.Writable());
    }
    EXPECT_EQ(One(path, "PRAGMA user_version"), "2");
    EXPECT_EQ(One(path, "SELECT rtt_ms FROM samples"), "25");
    // Four rows, one per hop of LossyRoute, show the route table works after migration.
    EXPECT_EQ(One(path, "SELECT count(*) FROM routes WHERE host = '198.18.0.1'"), "4");
    EXPECT_EQ(One(path, "PRAGMA integrity_check"), "ok");
}
