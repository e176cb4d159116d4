// The measurement record in the window: the history by the clock over a record of two days,
// its ranges, opening it with Ctrl+H, after Stop and after a restart, clearing the record with
// a question first, and the line that names the record's file and its fault.
#include <arpa/inet.h>
#include <sqlite3.h>

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>
#include <memory>

#include "latency_history_window.h"
#include "latency_plot.h"
#include "line_alerts.h"
#include "list_actions.h"
#include "platform/qt/window_services.h"
#include "record/record_path.h"
#include "record/recorder.h"
#include "report_list_view.h"
#include "speedtest_dialog.h"

namespace {

uint32_t Ip(const char* dotted) {
    in_addr a{};
    inet_pton(AF_INET, dotted, &a);
    return a.s_addr;
}
platform::Ipv4Address Key(const char* dotted) {
    return platform::Ipv4Address::FromNetworkOrder(Ip(dotted));
}

void Deliver(SpeedTestDialog& dialog, const char* dotted, int rtt) {
    dialog.OnProbeTelecom(Ip(dotted), std::make_unique<ProbeResult>(ProbeResult{
                                          Ip(dotted), rtt, rtt < 0 ? 0u : 57u, RouterReport{}}));
}

int64_t NowMs() { return QDateTime::currentMSecsSinceEpoch(); }

constexpr int64_t kHour = 3600'000;

// Round trip of the two-day host at `t`: 30 to 50 ms, higher in the evening hours of each
// day, with a little noise; every third probe lost in the hour that ends 20 hours before
// `now`; one spike of 400 ms 30 hours before.
int RoundTripAt(int64_t t, int64_t now) {
    if (t >= now - 21 * kHour && t < now - 20 * kHour && (t / 10'000) % 3 == 0) return -1;
    if (t == now / 10'000 * 10'000 - 30 * kHour) return 400;
    const int64_t hourOfDay = (t / kHour) % 24;
    const int evening = hourOfDay >= 11 && hourOfDay < 15 ? 12 : 0;
    return 30 + evening + static_cast<int>(((t / 10'000) * 2654435761u >> 7) % 9);
}

struct TwoDays {
    int64_t now;
    int64_t first;
    int64_t last;
};

// Writes 47 hours of one telecom host, one result every 10 s, and a bad/recovered alert pair.
TwoDays FillTwoDays() {
    const int64_t now = NowMs();
    TwoDays days{now, now / 10'000 * 10'000 - 47 * kHour, 0};
    record::Recorder::Options options;
    options.path = record::DefaultRecordPath();
    record::Recorder recorder(std::move(options), {});
    const std::string host = "198.18.3.1", description = "-上海电信";
    for (int64_t t = days.first; t < now - 60'000; t += 10'000) {
        const int rtt = RoundTripAt(t, now);
        const ProbeResult result{Ip("198.18.3.1"), rtt, rtt < 0 ? 0u : 57u, RouterReport{}};
        recorder.OnResult({1, host, description, Key("198.18.3.1"), result, t});
        days.last = t;
    }
    recorder.RecordAlert(now - 20 * kHour - 30 * 60'000, 1, host, description, Key("198.18.3.1"),
                         "bad", "上海电信丢包率 33.3%");
    recorder.RecordAlert(now - 20 * kHour, 1, host, description, Key("198.18.3.1"), "recovered",
                         "上海电信已恢复");
    return days;
}

}  // namespace

#define ASSERT_SQLITE(call) QCOMPARE((call), SQLITE_OK)

class RecordHistoryTest : public QObject {
    Q_OBJECT

    QTemporaryDir workDir_;
    QString previousDir_;
    QStringList boxes_;
    QStringList questions_;
    bool answer_ = false;

    void RemoveRecord() {
        const QString path = QString::fromStdString(record::DefaultRecordPath());
        QDir(QFileInfo(path).path()).removeRecursively();
    }

private slots:
    void initTestCase() {
        QVERIFY(workDir_.isValid());
        previousDir_ = QDir::currentPath();
        QVERIFY(QDir::setCurrent(workDir_.path()));  // no host lists: Run starts no worker
        qputenv("XDG_DATA_HOME", workDir_.filePath(QStringLiteral("data")).toUtf8());
        platform::SetMessageBoxService(
            [this](const QString&, const QString& text) { boxes_ << text; });
        platform::SetQuestionService([this](const QString&, const QString& text) {
            questions_ << text;
            return answer_;
        });
    }

    void cleanupTestCase() {
        platform::SetMessageBoxService({});
        platform::SetQuestionService({});
        QDir::setCurrent(previousDir_);
    }

    void init() { RemoveRecord(); }

    void historyByTheClockOverARecordOfTwoDays() {
        const TwoDays days = FillTwoDays();
        SpeedTestDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.OnRun();
        Deliver(dialog, "198.18.3.1", 27);
        ReportListView* list = dialog.TelecomListView();
        list->setCurrentCell(0, 0);
        list->setFocus();
        // Ctrl+H opens the selected row's history, as a double click does.
        QTest::keyClick(list, Qt::Key_H, Qt::ControlModifier);
        QCOMPARE(dialog.HistoryWindows().size(), 1);
        LatencyHistoryWindow* window = dialog.HistoryWindows()[0];
        QVERIFY(QTest::qWaitForWindowExposed(window));

        struct Case {
            LatencyHistoryWindow::Range range;
            const char* name;
            int64_t spanMs;  // 0: from the first result on
        };
        const Case cases[] = {
            {LatencyHistoryWindow::Range::k10Minutes, "10 分钟", 10 * 60'000},
            {LatencyHistoryWindow::Range::kHour, "1 小时", kHour},
            {LatencyHistoryWindow::Range::k24Hours, "24 小时", 24 * kHour},
            {LatencyHistoryWindow::Range::k7Days, "7 天", 7 * 24 * kHour},
            {LatencyHistoryWindow::Range::kAll, "全部", 0},
        };
        for (const Case& c : cases) {
            window->SetRange(c.range);
            const LatencyPlot& plot = window->Plot();
            const int64_t to = plot.ToMs();
            QVERIFY(to >= days.now && to <= NowMs());
            // Everything starts with the minute of the first result.
            const int64_t from = c.spanMs > 0 ? to - c.spanMs : days.first / 60'000 * 60'000;
            QCOMPARE(plot.FromMs(), from);
            // Every recorded result of the range is drawn, the live one last.
            int probes = 0, losses = 0, lowest = 1000, highest = 0;
            for (int64_t t = days.first; t <= days.last; t += 10'000) {
                if (t < from) continue;
                const int rtt = RoundTripAt(t, days.now);
                ++probes;
                if (rtt < 0) {
                    ++losses;
                } else {
                    lowest = std::min(lowest, rtt);
                    highest = std::max(highest, rtt);
                }
            }
            int drawn = 0;
            for (const auto& s : window->Samples()) drawn += s.timeMs >= from ? 1 : 0;
            QCOMPARE(drawn, probes + 1);
            QCOMPARE(window->Samples().back().roundTrip, 27);
            ++probes;
            lowest = std::min(lowest, 27);
            const QStringList figures = window->FiguresText().split(QLatin1Char('\n'));
            QCOMPARE(figures[0], QString::fromUtf8("范围：") + QString::fromUtf8(c.name));
            QCOMPARE(figures[2], QStringLiteral("最低延时：%1ms").arg(lowest));
            QCOMPARE(figures[4], QStringLiteral("最高延时：%1ms").arg(highest));
            QCOMPARE(figures[5],
                     QStringLiteral("丢包率：%1%").arg(100.0 * losses / probes, 0, 'f', 1));
            QCOMPARE(figures[6],
                     QStringLiteral("（丢包 %1 次，共 %2 次）").arg(losses).arg(probes));
            // Ranges over a day name the dates on the time axis and beside the plot.
            const auto ticks = TimeTicks(plot.FromMs(), plot.ToMs());
            QVERIFY(!ticks.empty());
            const bool spansDays = QDateTime::fromMSecsSinceEpoch(plot.FromMs()).date() !=
                                   QDateTime::fromMSecsSinceEpoch(plot.ToMs()).date();
            if (spansDays) {
                QVERIFY2(ticks.front().text.contains(QLatin1Char('-')),
                         qPrintable(ticks.front().text));
                QVERIFY(figures[1].count(QLatin1Char('-')) >= 2);  // two dates
            } else {
                QVERIFY2(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d$"))
                             .match(ticks.front().text)
                             .hasMatch(),
                         qPrintable(ticks.front().text));
            }
            // Alerts about the host are marked where they fall in the range.
            const int alerts = static_cast<int>(std::count_if(
                plot.Alerts().begin(), plot.Alerts().end(), [&](int64_t t) { return t >= from; }));
            QCOMPARE(alerts, c.spanMs == 0 || c.spanMs > 20 * kHour + 30 * 60'000 ? 2 : 0);
            window->grab();  // drawn without fault, by columns where the samples are many
        }

        // The picture of the 24-hour range, when asked for (scripts and docs).
        if (const QByteArray picture = qgetenv("HISTORY_PICTURE"); !picture.isEmpty()) {
            window->SetRange(LatencyHistoryWindow::Range::k24Hours);
            QVERIFY(window->grab().save(QString::fromLocal8Bit(picture)));
        }
        QVERIFY(boxes_.isEmpty());
        QVERIFY(dialog.RecordFaultLine().isEmpty());
    }

    void historyOpensAfterStopAndAfterARestart() {
        {
            SpeedTestDialog dialog;
            dialog.OnRun();
            for (int rtt : {21, -1, 23}) Deliver(dialog, "198.18.3.2", rtt);
            dialog.OnRun();  // Stop
            LatencyHistoryWindow* window = dialog.OpenHistory(dialog.TelecomListView(), 0);
            QVERIFY(window);
            QCOMPARE(window->Samples().size(), size_t{3});
            QVERIFY(window->FiguresText().endsWith(QString::fromUtf8("已停止")));
        }
        // A new window (the program started again) finds them in the record.
        SpeedTestDialog dialog;
        dialog.OnRun();
        Deliver(dialog, "198.18.3.2", 25);
        LatencyHistoryWindow* window = dialog.OpenHistory(dialog.TelecomListView(), 0);
        QVERIFY(window);
        QCOMPARE(window->Samples().size(), size_t{4});
        QCOMPARE(window->Samples()[1].roundTrip, -1);
        QCOMPARE(window->Samples()[3].roundTrip, 25);
        // Results keep arriving while it is open, through the file or still queued.
        Deliver(dialog, "198.18.3.2", 26);
        QTRY_COMPARE(window->Samples().size(), size_t{5});
        dialog.Recorder()->Flush();
        window->Refresh();
        QCOMPARE(window->Samples().size(), size_t{5});
    }

    // An alert the window tells is kept in the record under the row its node's results are
    // recorded under, and the node's history marks it.
    void anAlertIsKeptBesideItsNodesResultsAndMarkedInTheHistory() {
        SpeedTestDialog dialog;
        // Minutes pass at once on the measurement's clock: silent from 90 s on, bad at 95 s.
        int64_t now = 0;
        const_cast<MeasurementControl&>(dialog.Measurement()).SetClock([&] { return now; });
        LineAlerts& alerts = dialog.Alerts();
        alerts.SetPaused(true);  // no desktop notification from a test
        dialog.OnRun();
        const uint32_t node = Ip("198.18.1.10");
        dialog.OnProbeServer(
            node, std::make_unique<ProbeResult>(ProbeResult{node, 30, 57u, RouterReport{}}));
        for (now = 1000; now < 100'000; now += 1000) {
            const bool lost = now >= 90'000;
            alerts.OnServerResult(platform::Ipv4Address::FromNetworkOrder(node),
                                  ProbeResult{node, lost ? -1 : 30, lost ? 0u : 57u, {}}, now);
            alerts.CheckDue();
        }
        dialog.Recorder()->Flush();

        sqlite3* db = nullptr;
        ASSERT_SQLITE(
            sqlite3_open_v2(dialog.Recorder()->Path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr));
        std::unique_ptr<sqlite3, decltype(&sqlite3_close)> closer(db, sqlite3_close);
        QStringList rows;
        sqlite3_stmt* st = nullptr;
        QCOMPARE(sqlite3_prepare_v2(db,
                                    "SELECT 'alert', list, host, description, address, kind "
                                    "FROM alerts UNION ALL SELECT DISTINCT 'sample', list, host, "
                                    "description, address, '' FROM samples",
                                    -1, &st, nullptr),
                 SQLITE_OK);
        while (sqlite3_step(st) == SQLITE_ROW) {
            QStringList cells;
            for (int i = 0; i < 6; ++i) {
                cells << QString::fromUtf8(
                    reinterpret_cast<const char*>(sqlite3_column_text(st, i)));
            }
            rows << cells.join(QLatin1Char('|'));
        }
        sqlite3_finalize(st);
        rows.sort();
        QCOMPARE(rows, (QStringList{QStringLiteral("alert|server|198.18.1.10||198.18.1.10|bad"),
                                    QStringLiteral("sample|server|198.18.1.10||198.18.1.10|")}));

        LatencyHistoryWindow* window = dialog.OpenHistory(dialog.ServerListView(), 0);
        QVERIFY(window);
        QTRY_COMPARE(window->Plot().Alerts().size(), size_t{1});
    }

    void clearingTheRecordAsksFirst() {
        SpeedTestDialog dialog;
        dialog.OnRun();
        for (int rtt : {21, 22, 23}) Deliver(dialog, "198.18.3.3", rtt);
        dialog.Recorder()->Flush();
        LatencyHistoryWindow* window = dialog.OpenHistory(dialog.TelecomListView(), 0);
        QCOMPARE(window->Samples().size(), size_t{3});

        // In every list's context menu, after the copy, save and report actions.
        std::unique_ptr<QMenu> menu(dialog.ListActions().MakeMenu(dialog.NetcomListView()));
        QAction* clear = nullptr;
        for (QAction* action : menu->actions()) {
            if (action->objectName() == QStringLiteral("clearRecord")) clear = action;
        }
        QVERIFY(clear);
        QCOMPARE(clear->text(), QString::fromUtf8("清除测量记录…"));

        const QString path = QString::fromStdString(dialog.Recorder()->Path());
        answer_ = false;
        clear->trigger();
        QCOMPARE(questions_.size(), 1);
        QVERIFY(questions_[0].startsWith(QString::fromUtf8("要清除全部测量记录吗？")));
        QVERIFY(questions_[0].contains(path));
        window->Reload();
        QCOMPARE(window->Samples().size(), size_t{3});

        answer_ = true;
        clear->trigger();
        QCOMPARE(questions_.size(), 2);
        QCOMPARE(window->Samples().size(), size_t{0});
        sqlite3* db = nullptr;
        QCOMPARE(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "SELECT count(*) FROM samples", -1, &st, nullptr);
        QCOMPARE(sqlite3_step(st), SQLITE_ROW);
        QCOMPARE(sqlite3_column_int(st, 0), 0);
        sqlite3_finalize(st);
        sqlite3_close(db);
        questions_.clear();
    }

    // A record the program must not write: the window says so once, in a line naming the file.
    void faultLineNamesTheFileAndTheCause() {
        const std::string path = record::DefaultRecordPath();
        QDir().mkpath(QFileInfo(QString::fromStdString(path)).path());
        sqlite3* db = nullptr;
        QCOMPARE(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        QCOMPARE(sqlite3_exec(db, "PRAGMA user_version = 7", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);

        SpeedTestDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto* line = dialog.findChild<QLabel*>(QStringLiteral("recordFaultLine"));
        QVERIFY(line);
        QTRY_VERIFY(!dialog.RecordFaultLine().isEmpty());
        const QString expected =
            QString::fromUtf8("测量记录 %1 由更新版本的程序写入，本程序不改动也不写入该文件。")
                .arg(QString::fromStdString(path));
        QCOMPARE(dialog.RecordFaultLine(), expected);
        QVERIFY(line->isVisible());
        QCOMPARE(line->toolTip(), expected);
        // Measuring goes on, and nothing more is said.
        dialog.OnRun();
        Deliver(dialog, "198.18.3.4", 30);
        QCOMPARE(dialog.TelecomListView()->GetItemText(0, 1), QStringLiteral("30ms"));
        dialog.Recorder()->Flush();
        QVERIFY(boxes_.isEmpty());
        QCOMPARE(dialog.RecordFaultLine(), expected);
        QVERIFY(line->geometry().bottom() < dialog.height());
        if (const QByteArray picture = qgetenv("FAULT_PICTURE"); !picture.isEmpty()) {
            QVERIFY(dialog.grab().save(QString::fromLocal8Bit(picture)));
        }
    }

    // A passing fault's line goes when writing works again; a damaged file's stays.
    void faultLineGoesWhenWritingWorksAgain() {
        SpeedTestDialog dialog;
        dialog.show();
        auto* line = dialog.findChild<QLabel*>(QStringLiteral("recordFaultLine"));
        const std::string path = record::DefaultRecordPath();
        struct Case {
            record::FaultKind kind;
            const char* detail;
            const char* text;
            bool stays;
        };
        const Case cases[] = {
            {record::FaultKind::kDiskFull, "", "磁盘已满，测量记录 %1 暂停写入，测量照常进行。",
             false},
            {record::FaultKind::kLocked, "", "测量记录 %1 被其他程序锁定，暂停写入，测量照常进行。",
             false},
            {record::FaultKind::kCorrupt, "/x/record.sqlite3.damaged-20261213-080000",
             "测量记录 %1 已损坏，已改名为 record.sqlite3.damaged-20261213-080000，并新建了记录。",
             true},
        };
        for (const Case& c : cases) {
            dialog.OnRecordFault({c.kind, path, c.detail});
            const QString text = QString::fromUtf8(c.text).arg(QString::fromStdString(path));
            QCOMPARE(dialog.RecordFaultLine(), text);
            QVERIFY(line->isVisible());
            dialog.OnRecordFault({record::FaultKind::kResolved, path, {}});
            QCOMPARE(line->isVisible(), c.stays);
            QCOMPARE(dialog.RecordFaultLine(), c.stays ? text : QString());
        }
        QVERIFY(boxes_.isEmpty());
    }
};

QTEST_MAIN(RecordHistoryTest)
#include "record_history_test.moc"
