// The measurement record of a real measurement in the lab: the window measures an answering
// host, a silent one, one that loses every second probe and one behind a router that reports
// it unreachable; the `samples` view then holds exactly what the window counted, column by
// column.
#include <sqlite3.h>

#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>
#include <fstream>

#include "echo/echo_service.h"
#include "platform/ipv4_address.h"
#include "platform/qt/window_services.h"
#include "record/record_path.h"
#include "record/recorder.h"
#include "speedtest_dialog.h"

namespace {

// Turns one of this test's fixed dotted literals into an address by dereferencing the result of
// Parse.
platform::Ipv4Address Ip(const char* dotted) { return *platform::Ipv4Address::Parse(dotted); }

// One row of the samples view as Samples reads it; lost has no column of its own and is true when
// rtt_ms is NULL.
struct Row {
    int64_t time;
    QString list, host, description, address;
    bool lost;
    int rtt, ttl;
    QString router;  // "NULL" when none
};

// Opens the record read-only and returns the rows of one address in time order, so index 0 is that
// address's first probe.
std::vector<Row> Samples(const std::string& path, const char* address) {
    std::vector<Row> rows;
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    // Coalescing router to the text 'NULL' keeps column 7 a string, so a missing router compares
    // as that word instead of reading a NULL column.
    sqlite3_prepare_v2(db,
                       "SELECT time_ms, list, host, description, address, rtt_ms, ttl, "
                       "coalesce(router, 'NULL') FROM samples WHERE address = ? ORDER BY time_ms",
                       -1, &st, nullptr);
    // With SQLITE_STATIC SQLite does not copy the address, so it must outlive the statement; the
    // callers pass string literals.
    sqlite3_bind_text(st, 1, address, -1, SQLITE_STATIC);
    auto text = [&](int c) {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)));
    };
    while (sqlite3_step(st) == SQLITE_ROW) {
        // For a lost probe rtt_ms is NULL and sqlite3_column_int reads it as 0, so only lost tells
        // a lost probe from a 0 ms answer.
        rows.push_back({sqlite3_column_int64(st, 0), text(1), text(2), text(3), text(4),
                        sqlite3_column_type(st, 5) == SQLITE_NULL, sqlite3_column_int(st, 5),
                        sqlite3_column_int(st, 6), text(7)});
    }
    // The statement is finalized before the connection closes, since sqlite3_close refuses a
    // connection that still has statements open.
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
}

}  // namespace

class RecordLabTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString oldDir_;

private slots:
    // Works in a temporary directory: the list file written there gives each address followed by
    // the description its rows must carry, and the data home is pointed inside it too.
    void initTestCase() {
        QVERIFY(dir_.isValid());
        oldDir_ = QDir::currentPath();
        QDir::setCurrent(dir_.path());
        qputenv("XDG_DATA_HOME", dir_.filePath(QStringLiteral("data")).toUtf8());
        std::ofstream("ipList_ctc.ini")
            << "198.18.0.21-answers\n198.18.0.22-silent\n198.18.0.23-lossy\n198.18.0.24-router\n";
        // Any message box during the test fails it and shows the text the window tried to put up.
        platform::SetMessageBoxService([](const QString&, const QString& text) {
            QFAIL(qPrintable(QStringLiteral("unexpected message: ") + text));
        });
        // The echo service must be running before the window measures; if it cannot start, its
        // described reason is the failure message.
        const platform::EchoServiceStatus echo = platform::StartEchoService();
        QVERIFY2(echo.ok, platform::DescribeStartFailure(echo).c_str());
    }

    void cleanupTestCase() {
        platform::SetMessageBoxService({});
        QDir::setCurrent(oldDir_);
    }

    void samplesHoldWhatTheWindowCounted() {
        // Taken before the window exists, so every sample time and the run's start must be at or
        // after it.
        const int64_t before = QDateTime::currentMSecsSinceEpoch();
        int64_t started = 0, stopped = 0;
        std::map<QString, std::pair<int, int>> counted;  // probes, losses by address
        {
            // The dialog lives only in this block, so its queued rows are written before the
            // record is opened below.
            SpeedTestDialog dialog;
            // The first OnRun starts the measurement and the second one, below, stops it.
            dialog.OnRun();
            started = QDateTime::currentMSecsSinceEpoch();
            // The silent host's probes end only with their 5000 ms time-out: wait for two.
            QTRY_VERIFY_WITH_TIMEOUT(
                dialog.Measurement().StatsOf(Ip("198.18.0.22")) &&
                    dialog.Measurement().StatsOf(Ip("198.18.0.22"))->probes >= 2,
                60'000);
            dialog.OnRun();  // Stop
            stopped = QDateTime::currentMSecsSinceEpoch();
            // The counts are read after Stop while the dialog still exists, so they are the final
            // ones the rows must match.
            for (const char* a : {"198.18.0.21", "198.18.0.22", "198.18.0.23", "198.18.0.24"}) {
                const ProbeStats* stats = dialog.Measurement().StatsOf(Ip(a));
                QVERIFY2(stats, a);
                counted[QString::fromLatin1(a)] = {stats->probes, stats->losses};
            }
            QVERIFY(dialog.RecordFaultLine().isEmpty());
        }  // closing the window writes what is queued
        const std::string path = record::DefaultRecordPath();

        struct Expect {
            const char* address;
            const char* description;
        };
        for (const Expect& e :
             {Expect{"198.18.0.21", "-answers"}, Expect{"198.18.0.22", "-silent"},
              Expect{"198.18.0.23", "-lossy"}, Expect{"198.18.0.24", "-router"}}) {
            const QString address = QString::fromLatin1(e.address);
            const auto rows = Samples(path, e.address);
            // All four entries exist here, because a missing stats made QVERIFY2 return from the
            // test above.
            const auto [probes, losses] = counted[address];
            QCOMPARE(static_cast<int>(rows.size()), probes);
            int lost = 0;
            for (const Row& r : rows) {
                QVERIFY(r.time >= before && r.time <= stopped);
                QCOMPARE(r.list, QStringLiteral("telecom"));
                QCOMPARE(r.host, address);
                QCOMPARE(r.description, QString::fromUtf8(e.description));
                QCOMPARE(r.address, address);
                // Each lost row stores ttl 0, and the number of lost rows must equal the window's
                // count of losses.
                if (r.lost) {
                    ++lost;
                    QCOMPARE(r.ttl, 0);
                }
            }
            QCOMPARE(lost, losses);
            if (address == QLatin1String("198.18.0.21")) {
                QCOMPARE(lost, 0);
                for (const Row& r : rows) {
                    // The answering host's round trip must be at least 20 ms and under 220: 20 and
                    // 219 pass, 220 fails.
                    QVERIFY2(r.rtt >= 20 && r.rtt < 20 + 200, qPrintable(QString::number(r.rtt)));
                    QCOMPARE(r.ttl, 61);
                    QCOMPARE(r.router, QStringLiteral("NULL"));
                }
            } else if (address == QLatin1String("198.18.0.22")) {
                QCOMPARE(lost, static_cast<int>(rows.size()));
                for (const Row& r : rows) QCOMPARE(r.router, QStringLiteral("NULL"));
            } else if (address == QLatin1String("198.18.0.23")) {
                // Answer, loss, answer, loss...
                for (size_t i = 0; i < rows.size(); ++i) {
                    // Odd rows are the losses: rows 0 and 2 answered, rows 1 and 3 lost; each
                    // answered row needs rtt of at least 10 and ttl 64.
                    QCOMPARE(rows[i].lost, i % 2 == 1);
                    if (!rows[i].lost) QVERIFY(rows[i].rtt >= 10 && rows[i].ttl == 64);
                }
            } else {
                for (const Row& r : rows) {
                    QVERIFY(r.lost);
                    // Every probe to the host behind the router is lost, and, unlike the other
                    // hosts, each of its rows has the router column filled in with the same text.
                    QCOMPARE(r.router, QStringLiteral("198.19.0.24 3 1"));
                }
            }
        }
        // One run, from Run to Stop, user type 0.
        sqlite3* db = nullptr;
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "SELECT start_ms, stop_ms, user_type FROM runs", -1, &st, nullptr);
        QCOMPARE(sqlite3_step(st), SQLITE_ROW);
        // start_ms lies between before and started and stop_ms between started and stopped,
        // bracketing each call to OnRun.
        QVERIFY(sqlite3_column_int64(st, 0) >= before && sqlite3_column_int64(st, 0) <= started);
        QVERIFY(sqlite3_column_int64(st, 1) >= started && sqlite3_column_int64(st, 1) <= stopped);
        QCOMPARE(sqlite3_column_int(st, 2), 0);
        // A second step giving SQLITE_DONE shows there is exactly one run row.
        QCOMPARE(sqlite3_step(st), SQLITE_DONE);
        sqlite3_finalize(st);
        sqlite3_close(db);
    }
};

QTEST_MAIN(RecordLabTest)
#include "record_lab_test.moc"
