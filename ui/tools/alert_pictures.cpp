// Pictures of the alerts for the documentation. Usage:
//   speedtest_alert_pictures tray OUTPUT.png   the tray icon in its three states, each with
//                                              its tooltip, as a panel would show them
//   speedtest_alert_pictures notify            sends a sample "bad" and "recovered"
//                                              notification to the session bus's notification
//                                              service and waits until it took them
#include <QApplication>
#include <QDateTime>
#include <QPainter>
#include <QSignalSpy>
#include <QTextStream>

#include "alert_tray.h"
#include "desktop_notifier.h"
#include "res/resource.h"
#include "res/string_table.h"

namespace {

// Draws one row per tray state, each with the state's icon at 16, 32 and 64 pixels and a
// tooltip-coloured box with its tip text, then saves the image; the result is 0 when saving works
// and 1 otherwise.
int Tray(const QString& output) {
    struct Row {
        AlertTray::State state;
        QString tip;
    };
    const QString node = QStringLiteral("上海电信一号 198.18.1.10");
    // The Bad tip gets two nodes joined by a newline as its single argument, so it shows a
    // two-line list.
    const Row rows[] = {
        {AlertTray::State::Idle, LoadResourceString(IDS_TRAY_IDLE)},
        {AlertTray::State::Good, LoadResourceString(IDS_TRAY_GOOD)},
        {AlertTray::State::Bad,
         LoadResourceString(IDS_TRAY_BAD).arg(node + QStringLiteral("\n北京网通二号 198.18.2.7"))},
    };
    // Each row is 84 pixels: icons start 10 below the row top, so the 64-pixel one ends 10 above
    // the next row, and the tip box is 84 - 20 = 64 high.
    const int rowHeight = 84, width = 640;
    QImage image(width, rowHeight * 3, QImage::Format_ARGB32);
    image.fill(QColor(0x30, 0x33, 0x38));  // a dark panel
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPixelSize(14);
    p.setFont(font);
    for (int i = 0; i < 3; ++i) {
        const int y = i * rowHeight;
        const QIcon icon = AlertTray::StateIcon(rows[i].state);
        // Icons are spaced 12 pixels apart: 12 + 16 + 12 = 40, 40 + 32 + 12 = 84, and the tip box
        // starts at 84 + 64 + 16 = 164, ending at 640 - 12 = 628.
        p.drawPixmap(12, y + 10, icon.pixmap(16, 16));
        p.drawPixmap(40, y + 10, icon.pixmap(32, 32));
        p.drawPixmap(84, y + 10, icon.pixmap(64, 64));
        const QRect tip(164, y + 10, width - 176, rowHeight - 20);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xff, 0xff, 0xe1));
        p.drawRoundedRect(tip, 4, 4);
        p.setPen(Qt::black);
        p.drawText(tip.adjusted(8, 4, -8, -4), Qt::AlignLeft | Qt::AlignVCenter, rows[i].tip);
    }
    p.end();
    return image.save(output) ? 0 : 1;
}

int Notify() {
    DesktopNotifier notifier(LoadResourceString(IDS_ALERT_APP_NAME),
                             QStringLiteral("vorelin-speedtest"),
                             QImage(QStringLiteral(":/res/icon32.png")));
    // The spies count delivery and failure signals for the two notifications sent below.
    QSignalSpy delivered(&notifier, &DesktopNotifier::Delivered);
    QSignalSpy failed(&notifier, &DesktopNotifier::Failed);
    const QString node = QStringLiteral("上海电信一号 198.18.1.10");
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("HH:mm"));
    notifier.Notify(LoadResourceString(IDS_ALERT_BAD_TITLE),
                    LoadResourceString(IDS_ALERT_BAD_LOSS).arg(node, now, QStringLiteral("12.5%")));
    notifier.Notify(LoadResourceString(IDS_ALERT_RECOVERED_TITLE),
                    LoadResourceString(IDS_ALERT_RECOVERED)
                        .arg(node, now, QStringLiteral("3.3%"), QStringLiteral("36ms")));
    // Waits in steps of 100 ms, at most 100 times (about ten seconds), until both notifications
    // have been answered either way; each wait runs the event loop so both spies can fill.
    for (int i = 0; i < 100 && delivered.size() + failed.size() < 2; ++i) delivered.wait(100);
    // Prints each failure's first signal argument, one per line.
    for (const auto& f : failed) QTextStream(stderr) << f.at(0).toString() << "\n";
    // Success requires both notifications delivered; one failure gives exit code 1.
    return delivered.size() == 2 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Makes the compiled-in resources, among them the ":/res" icon used by Notify, available.
    Q_INIT_RESOURCE(speedtest);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == QLatin1String("tray")) return Tray(args[2]);
    if (args.size() == 2 && args[1] == QLatin1String("notify")) return Notify();
    // Any other arguments print the usage and exit with 2.
    QTextStream(stderr) << "usage: speedtest_alert_pictures tray OUTPUT.png | notify\n";
    return 2;
}
