// The tray icon as a tray host sees it: a host of the tests' own (notification_recorder.py
// --tray) on a private session bus, on a virtual display (xvfb-run). The item's icon colour
// and tooltip follow the server nodes' state; activating it brings back the window hidden to
// the tray.
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>
#include <fstream>

#include "alert_tray.h"
#include "line_alerts.h"
#include "private_bus.h"
#include "speedtest_dialog.h"

namespace {

constexpr int64_t kS = 1000;

QVariant ItemProperty(const QString& service, const QString& name) {
    QDBusMessage get = QDBusMessage::createMethodCall(
        service, QStringLiteral("/StatusNotifierItem"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.kde.StatusNotifierItem") << name;
    // The item is served by this very thread: the call must let its events run.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(get, QDBus::BlockWithGui, 10'000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    return reply.arguments().at(0).value<QDBusVariant>().variant();
}

// The largest image of an icon property (a(iiay), ARGB32 in network byte order).
QImage LargestPixmap(const QVariant& value) {
    const QDBusArgument arg = value.value<QDBusArgument>();
    QImage best;
    arg.beginArray();
    while (!arg.atEnd()) {
        int w = 0, h = 0;
        QByteArray bytes;
        arg.beginStructure();
        arg >> w >> h >> bytes;
        arg.endStructure();
        if (w <= best.width() || bytes.size() != w * h * 4) continue;
        QImage image(w, h, QImage::Format_ARGB32);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const auto* p = reinterpret_cast<const uchar*>(bytes.constData()) + (y * w + x) * 4;
                image.setPixel(x, y, qRgba(p[1], p[2], p[3], p[0]));
            }
        }
        best = image;
    }
    arg.endArray();
    return best;
}

// (icon name, icon pixmaps, title, text)
QString ToolTipText(const QVariant& value) {
    const QDBusArgument arg = value.value<QDBusArgument>();
    QString iconName, title, text;
    arg.beginStructure();
    arg >> iconName;
    arg.beginArray();
    while (!arg.atEnd()) {
        int w, h;
        QByteArray bytes;
        arg.beginStructure();
        arg >> w >> h >> bytes;
        arg.endStructure();
    }
    arg.endArray();
    arg >> title >> text;
    arg.endStructure();
    return title + QLatin1Char('|') + text;
}

// Colour at the middle of the state disc (lower right of the icon).
QColor DiscColour(const QImage& icon) {
    return icon.pixelColor(icon.width() * 3 / 4, icon.height() * 3 / 4);
}

}  // namespace

class TrayTest : public QObject {
    Q_OBJECT

    PrivateBus bus_;
    QTemporaryDir dir_;
    QString oldDir_;

    QString ItemService() const {
        for (const QJsonObject& call : bus_.Calls()) {
            if (call.contains("tray_item")) return call["tray_item"].toString();
        }
        return {};
    }

private slots:
    void initTestCase() {
        QString why;
        QVERIFY2(bus_.Start(&why), qPrintable(why));
        QVERIFY2(bus_.StartRecorder(&why, true), qPrintable(why));
        QVERIFY(dir_.isValid());
        oldDir_ = QDir::currentPath();
        QDir::setCurrent(dir_.path());
        std::ofstream("ipList_vr_ctc.ini") << "198.18.1.10 - 上海电信一号\n";
    }

    void cleanupTestCase() { QDir::setCurrent(oldDir_); }

    void theItemShowsTheStateAndBringsBackTheWindow() {
        SpeedTestDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        LineAlerts& alerts = dialog.Alerts();
        QVERIFY2(alerts.Tray(), "the tray host on the private bus was not seen");
        QTRY_VERIFY_WITH_TIMEOUT(!ItemService().isEmpty(), 30'000);
        const QString item = ItemService();

        // Not measuring: grey.
        QTRY_VERIFY_WITH_TIMEOUT(ToolTipText(ItemProperty(item, "ToolTip")).contains("未在测速"),
                                 10'000);
        QColor disc = DiscColour(LargestPixmap(ItemProperty(item, "IconPixmap")));
        QVERIFY2(qAbs(disc.red() - disc.green()) < 20 && qAbs(disc.green() - disc.blue()) < 20,
                 qPrintable(disc.name()));

        // Measuring, all well: green.
        int64_t now = 0;
        const_cast<MeasurementControl&>(dialog.Measurement()).SetClock([&] { return now; });
        alerts.OnMeasurementStarted();
        QTRY_VERIFY_WITH_TIMEOUT(ToolTipText(ItemProperty(item, "ToolTip")).contains("线路正常"),
                                 10'000);
        disc = DiscColour(LargestPixmap(ItemProperty(item, "IconPixmap")));
        QVERIFY2(disc.green() > disc.red() + 60, qPrintable(disc.name()));

        // A node gone bad: red, and the tooltip names it.
        const auto node = platform::Ipv4Address::FromOctets(198, 18, 1, 10);
        for (; now <= 70 * kS; now += kS) {
            alerts.OnServerResult(node, ProbeResult{node.NetworkOrder(), -1, 0}, now);
        }
        QTRY_VERIFY_WITH_TIMEOUT(
            ToolTipText(ItemProperty(item, "ToolTip")).contains("上海电信一号 198.18.1.10"),
            10'000);
        disc = DiscColour(LargestPixmap(ItemProperty(item, "IconPixmap")));
        QVERIFY2(disc.red() > disc.green() + 60, qPrintable(disc.name()));

        // Minimised while measuring: hidden to the tray; activating the item brings it back.
        dialog.showMinimized();
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), 10'000);
        QDBusMessage activate = QDBusMessage::createMethodCall(
            item, QStringLiteral("/StatusNotifierItem"),
            QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Activate"));
        activate << 10 << 10;
        QDBusConnection::sessionBus().asyncCall(activate);
        QTRY_VERIFY_WITH_TIMEOUT(dialog.isVisible() && !dialog.isMinimized(), 10'000);

        // Not measuring: minimising leaves the window where the window manager puts it.
        alerts.OnMeasurementStopped();
        dialog.showMinimized();
        QTest::qWait(500);
        QVERIFY(dialog.isVisible());
    }
};

QTEST_MAIN(TrayTest)
#include "tray_test.moc"
