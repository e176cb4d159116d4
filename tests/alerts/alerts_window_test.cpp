// Alerts in the window against a real notification service on a private session bus: the
// texts the service gets, pausing, the tray's state and tooltip, and a bus without the service.
// Results are fed to the window's alerts with the measurement's clock injected, so minutes
// pass at once; the lab test (tests/e2e) does it with real probes.
#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <fstream>
#include <vector>

#include "alert_tray.h"
#include "desktop_notifier.h"
#include "line_alerts.h"
#include "list_actions.h"
#include "private_bus.h"
#include "report_list_view.h"
#include "speedtest_dialog.h"

namespace {

constexpr int64_t kS = 1000;

constexpr platform::Ipv4Address Ip(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    return platform::Ipv4Address::FromOctets(a, b, c, d);
}

struct Sink : AlertSink {
    std::vector<AlertEvent> events;
    void OnAlert(const AlertEvent& e) override { events.push_back(e); }
};

}  // namespace

class AlertsWindowTest : public QObject {
    Q_OBJECT

    PrivateBus bus_;
    QTemporaryDir dir_;
    QString oldDir_;

    // Feeds one node of `dialog` a result a second from `from` to `to` (ms of the injected
    // clock), lost while `lost(t)`, checking for due alerts every second as the timer does.
    static void Feed(SpeedTestDialog& dialog, int64_t& now, platform::Ipv4Address address,
                     int64_t to, const std::function<bool(int64_t)>& lost) {
        LineAlerts& alerts = dialog.Alerts();
        for (; now < to; now += kS) {
            ProbeResult r{address.NetworkOrder(), lost(now) ? -1 : 30, lost(now) ? 0u : 64u};
            alerts.OnServerResult(address, r, now);
            alerts.CheckDue();
        }
    }

    static MeasurementControl& ControlOf(SpeedTestDialog& dialog) {
        // The test sets the measurement's clock; the window only reads its control.
        return const_cast<MeasurementControl&>(dialog.Measurement());
    }

private slots:
    void initTestCase() {
        QString why;
        QVERIFY2(bus_.Start(&why), qPrintable(why));
        QVERIFY2(bus_.StartRecorder(&why), qPrintable(why));
        QVERIFY(dir_.isValid());
        oldDir_ = QDir::currentPath();
        QDir::setCurrent(dir_.path());
        std::ofstream("ipList_vr_ctc.ini") << "198.18.1.10 - 上海电信一号\n198.18.1.11\n";
    }

    void cleanupTestCase() { QDir::setCurrent(oldDir_); }

    void theServiceGetsTheNotificationWithTheProgramsIcon() {
        QImage icon(32, 32, QImage::Format_ARGB32);
        icon.fill(Qt::red);
        DesktopNotifier notifier(QStringLiteral("Vorelin 测速辅助工具"),
                                 QStringLiteral("vorelin-speedtest"), icon);
        QSignalSpy delivered(&notifier, &DesktopNotifier::Delivered);
        const int before = bus_.Calls().size();
        notifier.Notify(QStringLiteral("节点线路变差"), QStringLiteral("正文"));
        QVERIFY(delivered.wait(30'000));
        QVERIFY(delivered.at(0).at(0).toUInt() > 0);
        const auto calls = bus_.Calls();
        QCOMPARE(calls.size(), before + 1);
        const QJsonObject call = calls.last();
        QCOMPARE(call["app_name"].toString(), QStringLiteral("Vorelin 测速辅助工具"));
        QCOMPARE(call["app_icon"].toString(), QStringLiteral("vorelin-speedtest"));
        QCOMPARE(call["summary"].toString(), QStringLiteral("节点线路变差"));
        QCOMPARE(call["body"].toString(), QStringLiteral("正文"));
        QCOMPARE(call["timeout"].toInt(), -1);
        QVERIFY(call["hints"].toArray().contains(QStringLiteral("desktop-entry")));
        // width, height, row stride, alpha, bits, channels, bytes
        QCOMPARE(call["image"].toArray(), QJsonArray({32, 32, 128, true, 8, 4, 32 * 128}));
    }

    void aLineThatGoesBadAndRecoversIsToldOnceEachWithNodeAndTime() {
        SpeedTestDialog dialog;
        LineAlerts& alerts = dialog.Alerts();
        Sink sink;
        alerts.SetSink(&sink);
        int64_t now = 0;
        ControlOf(dialog).SetClock([&] { return now; });
        QCOMPARE(alerts.TrayState(), int(AlertTray::State::Idle));
        QCOMPARE(alerts.TrayToolTip(), QStringLiteral("Vorelin 测速辅助工具：未在测速"));

        const int before = bus_.Calls().size();
        alerts.OnMeasurementStarted();
        QCOMPARE(alerts.TrayState(), int(AlertTray::State::Good));
        const platform::Ipv4Address node = Ip(198, 18, 1, 10);
        // Silent from 90 s to 120 s: with a result a second, the sixth loss in the minute
        // (95 s) makes 10.0 %.
        auto silent = [](int64_t t) { return t >= 90 * kS && t < 120 * kS; };
        Feed(dialog, now, node, 100 * kS, silent);
        QCOMPARE(alerts.TrayState(), int(AlertTray::State::Bad));
        QVERIFY2(alerts.TrayToolTip().contains(QStringLiteral("上海电信一号 198.18.1.10")),
                 qPrintable(alerts.TrayToolTip()));
        Feed(dialog, now, node, 10 * 60 * kS, silent);
        QCOMPARE(alerts.TrayState(), int(AlertTray::State::Good));

        QCOMPARE(sink.events.size(), size_t(2));
        const AlertEvent& bad = sink.events[0];
        const AlertEvent& well = sink.events[1];
        auto clock = [](int64_t ms) {
            return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("HH:mm"));
        };
        QCOMPARE(
            QString::fromStdString(bad.text),
            QStringLiteral("上海电信一号 198.18.1.10：%1 起丢包率 10.0%").arg(clock(bad.sinceMs)));
        QCOMPARE(bad.kind, AlertRule::Kind::Bad);
        QCOMPARE(bad.address, std::string("198.18.1.10"));
        QCOMPARE(bad.description, std::string("上海电信一号"));
        QCOMPARE(bad.list, std::string("server"));
        QVERIFY(bad.timeMs - bad.sinceMs < 1000);  // told when it went bad
        QCOMPARE(well.kind, AlertRule::Kind::Recovered);
        QVERIFY2(QString::fromStdString(well.text).startsWith(
                     QStringLiteral("上海电信一号 198.18.1.10：%1 起恢复正常，丢包率 ")
                         .arg(clock(well.sinceMs))),
                 well.text.c_str());
        // Well again at 120 s + a minute at the latest; told when five minutes since the bad
        // one have passed (the injected clock ran them at once).
        QVERIFY(well.timeMs - well.sinceMs >= 5 * 60 * kS - 181 * kS);

        QTRY_COMPARE_WITH_TIMEOUT(bus_.Calls().size(), before + 2, 30'000);
        const auto calls = bus_.Calls().mid(before);
        QCOMPARE(calls[0]["summary"].toString(), QStringLiteral("节点线路变差"));
        QCOMPARE(calls[0]["body"].toString(), QString::fromStdString(bad.text));
        QCOMPARE(calls[1]["summary"].toString(), QStringLiteral("节点线路恢复正常"));
        QCOMPARE(calls[1]["body"].toString(), QString::fromStdString(well.text));
        QCOMPARE(calls[0]["image"].toArray().at(0).toInt(), 32);

        alerts.OnMeasurementStopped();
        QCOMPARE(alerts.TrayState(), int(AlertTray::State::Idle));
        alerts.SetSink(nullptr);
    }

    void pausedAlertsReachTheSinkButNoNotificationIsShown() {
        SpeedTestDialog dialog;
        LineAlerts& alerts = dialog.Alerts();
        Sink sink;
        alerts.SetSink(&sink);
        int64_t now = 0;
        ControlOf(dialog).SetClock([&] { return now; });

        // The lists' context menu has the switch, and its text says what a click does.
        std::unique_ptr<QMenu> menu(dialog.ListActions().MakeMenu(dialog.TelecomListView()));
        QAction* pause = nullptr;
        for (QAction* a : menu->actions()) {
            if (a->objectName() == QLatin1String("pauseAlerts")) pause = a;
        }
        QVERIFY(pause);
        QCOMPARE(pause->text(), QStringLiteral("暂停提醒"));
        pause->trigger();
        QVERIFY(alerts.Paused());
        QCOMPARE(pause->text(), QStringLiteral("恢复提醒"));

        const int before = bus_.Calls().size();
        alerts.OnMeasurementStarted();
        QVERIFY(alerts.TrayToolTip().endsWith(QStringLiteral("（提醒已暂停）")));
        const platform::Ipv4Address node = Ip(198, 18, 1, 11);
        // Slow rather than lossy: 500 ms averages rate 糟糕.
        for (; now < 3 * 60 * kS; now += kS) {
            alerts.OnServerResult(
                node, ProbeResult{node.NetworkOrder(), now >= 60 * kS ? 500 : 30, 64}, now);
            alerts.CheckDue();
        }
        QCOMPARE(sink.events.size(), size_t(1));
        QVERIFY2(QString::fromStdString(sink.events[0].text)
                     .contains(QRegularExpression(QStringLiteral(
                         "^198\\.18\\.1\\.11：\\d\\d:\\d\\d 起平均延时 \\d+ms（(差|糟糕)）$"))),
                 sink.events[0].text.c_str());
        // A notification that would have been sent is the one thing that must not show: give
        // the bus time to carry one, then look.
        DesktopNotifier probe(QStringLiteral("x"), QString(), QImage());
        QSignalSpy delivered(&probe, &DesktopNotifier::Delivered);
        probe.Notify(QStringLiteral("marker"), QString());
        QVERIFY(delivered.wait(30'000));
        const auto calls = bus_.Calls().mid(before);
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls[0]["summary"].toString(), QStringLiteral("marker"));

        pause->trigger();
        QVERIFY(!alerts.Paused());
        QCOMPARE(pause->text(), QStringLiteral("暂停提醒"));
        alerts.SetSink(nullptr);
    }

    // Hidden to the tray, the window's modal run goes on (the program would end with it);
    // shown again, closing it ends the run as before.
    void hidingToTheTrayKeepsTheWindowsRun() {
        SpeedTestDialog dialog;
        bool hidden = false, shownAgain = false;
        QTimer::singleShot(100, &dialog, [&] {
            LineAlerts::HideToTray(&dialog);
            hidden = !dialog.isVisible();
            QTimer::singleShot(500, &dialog, [&] {
                dialog.showNormal();
                shownAgain = dialog.isVisible();
                dialog.reject();
            });
        });
        dialog.exec();
        QVERIFY(hidden);
        QVERIFY(shownAgain);
    }

    // Last: stops the service. The call fails on the bus thread; the window goes on.
    void withoutTheServiceTheCallFailsAndNothingWaits() {
        bus_.StopRecorder();
        SpeedTestDialog dialog;
        LineAlerts& alerts = dialog.Alerts();
        QSignalSpy failed(&alerts.Notifier(), &DesktopNotifier::Failed);
        int64_t now = 0;
        ControlOf(dialog).SetClock([&] { return now; });
        alerts.OnMeasurementStarted();
        Feed(dialog, now, Ip(198, 18, 1, 10), 70 * kS, [](int64_t t) { return t >= 30 * kS; });
        QCOMPARE(alerts.TrayState(), int(AlertTray::State::Bad));
        QVERIFY(failed.wait(30'000));
        QVERIFY2(failed.at(0).at(0).toString().contains(QStringLiteral("ServiceUnknown")),
                 qPrintable(failed.at(0).at(0).toString()));
    }
};

QTEST_MAIN(AlertsWindowTest)
#include "alerts_window_test.moc"
