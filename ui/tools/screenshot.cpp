// Shows the main window in the current directory (which holds the host lists), optionally
// presses Run and lets it measure for some seconds, then saves a picture of the window. With
// a host address and a second file, it also opens that host's latency history (as a double
// click on its row does) and saves a picture of that window.
// Usage: speedtest_screenshot OUTPUT.png [SECONDS [HOST HISTORY.png]]
#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QTextStream>
#include <QThread>

#include "latency_history_window.h"
#include "platform/echo_service.h"
#include "report_list_view.h"
#include "res/resource.h"
#include "speedtest_dialog.h"

namespace {

// Opens the history of the row whose label starts with `host`, once that row exists.
LatencyHistoryWindow* OpenHistoryOf(SpeedTestDialog& dialog, const QString& host) {
    for (ReportListView* list :
         {dialog.ServerListView(), dialog.TelecomListView(), dialog.NetcomListView()}) {
        for (int row = 0; row < list->GetItemCount(); ++row) {
            const QString label = list->GetItemText(row, 0);
            if (label == host || label.startsWith(host + QLatin1Char('-'))) {
                return dialog.OpenHistory(list, row);
            }
        }
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        QTextStream(stderr)
            << "usage: speedtest_screenshot OUTPUT.png [SECONDS [HOST HISTORY.png]]\n";
        return 2;
    }
    const QString output = QString::fromLocal8Bit(argv[1]);
    const int seconds = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 0;
    const QString historyHost = argc > 4 ? QString::fromLocal8Bit(argv[3]) : QString();
    const QString historyOutput = argc > 4 ? QString::fromLocal8Bit(argv[4]) : QString();

    SpeedTestDialog dialog;
    dialog.show();
    QApplication::processEvents();
    if (seconds > 0) {
        const platform::EchoServiceStatus echo = platform::StartEchoService();
        if (!echo.ok) {
            QTextStream(stderr) << "speedtest_screenshot: no echo service: "
                                << QString::fromStdString(echo.cause) << "\n";
        }
        dialog.OnCommand(IDC_RUN);
        QElapsedTimer timer;
        timer.start();
        LatencyHistoryWindow* history = nullptr;
        while (timer.elapsed() < seconds * 1000) {
            QApplication::processEvents(QEventLoop::AllEvents, 50);
            QThread::msleep(20);
            // Opened early, so that it follows the measurement as a user would watch it.
            if (!historyHost.isEmpty() && !history) history = OpenHistoryOf(dialog, historyHost);
        }
        if (history) {
            history->Refresh();
            QApplication::processEvents();
            if (!history->grab().save(historyOutput)) {
                QTextStream(stderr)
                    << "speedtest_screenshot: cannot write " << historyOutput << "\n";
                return 1;
            }
            QTextStream(stdout) << historyOutput << ": " << history->width() << "x"
                                << history->height() << "\n";
        } else if (!historyHost.isEmpty()) {
            QTextStream(stderr) << "speedtest_screenshot: no row for " << historyHost << "\n";
            return 1;
        }
    }
    QApplication::processEvents();
    if (!dialog.grab().save(output)) {
        QTextStream(stderr) << "speedtest_screenshot: cannot write " << output << "\n";
        return 1;
    }
    QTextStream(stdout) << output << ": " << dialog.width() << "x" << dialog.height() << "\n";
    return 0;
}
