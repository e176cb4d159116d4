// Alerts with real probes in the lab: a server node silent for 30 s is told once as bad and
// once as recovered, with its name and the clock times, to a notification service on a
// private session bus; a silent reference host is never told; and with no session bus at all
// (ALERTS_NO_BUS set) measuring goes on untouched while the call fails on its own thread.
//
// Takes about three and a half minutes: the rule judges whole minutes and wants a minute of
// good results before it calls a line well again. The five minutes between two notifications
// of one node are shortened to 90 s here (the unit test of the rule holds the five).
#include <QDateTime>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <fstream>
#include <vector>

#include "desktop_notifier.h"
#include "echo/echo_service.h"
#include "line_alerts.h"
#include "platform/qt/window_services.h"
#include "private_bus.h"
#include "report_list_view.h"
#include "res/resource.h"
#include "speedtest_dialog.h"

namespace {

int ProbesOf(const SpeedTestDialog& dialog, const char* dotted) {
    for (const auto& [address, stats] : dialog.Measurement().Stats()) {
        if (address.ToString() == dotted) return stats.probes;
    }
    return 0;
}

// "HH:mm" of every minute from `from` to `to` (epoch ms).
QStringList Minutes(qint64 from, qint64 to) {
    QStringList out;
    for (qint64 t = from - from % 60'000; t <= to; t += 60'000) {
        out << QDateTime::fromMSecsSinceEpoch(t).toString(QStringLiteral("HH:mm"));
    }
    return out;
}

}  // namespace

class AlertsLabTest : public QObject {
    Q_OBJECT

    PrivateBus bus_;
    QTemporaryDir dir_;
    QString oldDir_;
    bool noBus_ = false;

private slots:
    void initTestCase() {
        noBus_ = qEnvironmentVariableIsSet("ALERTS_NO_BUS");
        QString why;
        if (noBus_) {
            // Nothing listens there: every connection attempt fails at once.
            qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/alerts-test-bus");
        } else {
            QVERIFY2(bus_.Start(&why), qPrintable(why));
            QVERIFY2(bus_.StartRecorder(&why), qPrintable(why));
        }
        QVERIFY(dir_.isValid());
        oldDir_ = QDir::currentPath();
        QDir::setCurrent(dir_.path());
        std::ofstream("ipList_vr_ctc.ini")
            << (noBus_ ? "198.18.0.23-寂静节点\n198.18.0.21-二号\n"
                       : "198.18.0.20 - 上海电信一号\n198.18.0.21-二号\n");
        std::ofstream("iplist_vr_cnc.ini") << "";
        std::ofstream("ipList_ctc.ini") << "198.18.0.22-参考\n";
        std::ofstream("ipList_cnc.ini") << "";
        const platform::EchoServiceStatus echo = platform::StartEchoService();
        QVERIFY2(echo.ok, platform::DescribeStartFailure(echo).c_str());
    }

    void cleanupTestCase() { QDir::setCurrent(oldDir_); }

    void aNodeSilentForThirtySecondsIsToldBadOnceAndRecoveredOnce() {
        QVERIFY2(!noBus_, "runs with the private bus, not with ALERTS_NO_BUS");
        SpeedTestDialog dialog;
        dialog.show();
        auto& control = const_cast<MeasurementControl&>(dialog.Measurement());
        AlertRule::Limits limits;
        limits.minGapMs = 90'000;
        LineAlerts alerts(control, &dialog, limits);
        control.SetServerNodeWatcher(&alerts);
        std::vector<AlertEvent> events;
        connect(&alerts, &LineAlerts::Alerted, this,
                [&](const AlertEvent& e) { events.push_back(e); });

        const qint64 start = QDateTime::currentMSecsSinceEpoch();
        dialog.OnCommand(IDC_RUN);
        // Bad within the silence (40 s to 70 s after Run), well about a minute after enough
        // answers followed it (about 3 minutes after Run).
        QTRY_VERIFY_WITH_TIMEOUT(bus_.Calls().size() >= 2, 280'000);
        // Nothing more comes for the same line.
        QTest::qWait(15'000);
        const qint64 end = QDateTime::currentMSecsSinceEpoch();
        // The silent reference host was measured all along (a loss every six seconds), and
        // never told.
        QVERIFY(ProbesOf(dialog, "198.18.0.22") >= 10);
        dialog.OnCommand(IDC_RUN);
        control.SetServerNodeWatcher(nullptr);

        const auto calls = bus_.Calls();
        for (const auto& call : calls)
            qInfo() << call["summary"].toString() << call["body"].toString();
        QCOMPARE(calls.size(), 2);
        QCOMPARE(events.size(), size_t(2));
        for (const AlertEvent& e : events) QCOMPARE(e.address, std::string("198.18.0.20"));

        const AlertEvent& bad = events[0];
        QCOMPARE(bad.kind, AlertRule::Kind::Bad);
        QVERIFY2(bad.sinceMs >= start + 40'000 && bad.sinceMs <= start + 80'000,
                 qPrintable(QString::number(bad.sinceMs - start)));
        const QString badTime =
            QDateTime::fromMSecsSinceEpoch(bad.sinceMs).toString(QStringLiteral("HH:mm"));
        QVERIFY(Minutes(start + 40'000, start + 80'000).contains(badTime));
        QCOMPARE(calls[0]["summary"].toString(), QStringLiteral("节点线路变差"));
        const QString badBody = calls[0]["body"].toString();
        QVERIFY2(badBody.startsWith(
                     QStringLiteral("上海电信一号 198.18.0.20：%1 起丢包率 ").arg(badTime)),
                 qPrintable(badBody));
        QCOMPARE(badBody, QString::fromStdString(bad.text));

        const AlertEvent& well = events[1];
        QCOMPARE(well.kind, AlertRule::Kind::Recovered);
        QVERIFY2(well.sinceMs >= start + 75'000 && well.sinceMs <= start + 200'000,
                 qPrintable(QString::number(well.sinceMs - start)));
        QVERIFY(well.timeMs - well.sinceMs >= 59'000);
        const QString wellTime =
            QDateTime::fromMSecsSinceEpoch(well.sinceMs).toString(QStringLiteral("HH:mm"));
        QCOMPARE(calls[1]["summary"].toString(), QStringLiteral("节点线路恢复正常"));
        QVERIFY2(
            calls[1]["body"].toString().startsWith(
                QStringLiteral("上海电信一号 198.18.0.20：%1 起恢复正常，丢包率 ").arg(wellTime)),
            qPrintable(calls[1]["body"].toString()));
        QVERIFY(end - start < 300'000);
    }

    void withoutAnyBusMeasuringGoesOnAndTheCallFailsAside() {
        QVERIFY2(noBus_, "runs with ALERTS_NO_BUS");
        SpeedTestDialog dialog;
        dialog.show();
        LineAlerts& alerts = dialog.Alerts();
        QSignalSpy failed(&alerts.Notifier(), &DesktopNotifier::Failed);
        std::vector<AlertEvent> events;
        connect(&alerts, &LineAlerts::Alerted, this,
                [&](const AlertEvent& e) { events.push_back(e); });
        dialog.OnCommand(IDC_RUN);
        // The silent node is judged after its first minute.
        QTRY_VERIFY_WITH_TIMEOUT(!events.empty(), 120'000);
        QCOMPARE(events[0].address, std::string("198.18.0.23"));
        QVERIFY(failed.wait(30'000) || failed.size() > 0);
        // Measuring went on: the good node keeps getting results and its row keeps up.
        const int probes = ProbesOf(dialog, "198.18.0.21");
        QVERIFY(probes >= 30);
        QTRY_VERIFY_WITH_TIMEOUT(ProbesOf(dialog, "198.18.0.21") >= probes + 5, 30'000);
        QVERIFY(dialog.Measurement().Running());
        QCOMPARE(dialog.GetDlgItemText(IDC_RUN), QStringLiteral("停止"));
        dialog.OnCommand(IDC_RUN);
        QVERIFY(!dialog.Measurement().Running());
    }
};

QTEST_MAIN(AlertsLabTest)
#include "alerts_lab_test.moc"
