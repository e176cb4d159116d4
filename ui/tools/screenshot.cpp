// Shows the main window in the current directory (which holds the host lists), optionally
// presses Run and lets it measure for some seconds, then saves a picture of the window.
// With "tooltip" after SECONDS the picture also shows the tooltip of the first row that has a
// router's report about its host (the row's details, the report last). With "history HOST
// HISTORY.png" it also opens that host's latency history early in the measurement (as a
// double click on its row does) and saves a picture of that window. With "route HOST
// ROUTE.png" it also opens that host's route view early (as IDS_ROUTE_TRACE on its row does) and
// saves a picture of it at the end. With "failure" instead of
// SECONDS it starts the echo helper HELPER and, when that fails, saves a picture of the
// start-up message box instead. Usage:
//        speedtest_screenshot OUTPUT.png [SECONDS [tooltip] [history HOST HISTORY.png]
//                                         [route HOST ROUTE.png] [enlarge] [sort COLUMN]]
//        speedtest_screenshot OUTPUT.png failure HELPER
#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QPixmap>
#include <QTableWidget>
#include <QTextStream>
#include <QThread>
#include <QTimer>
#include <QToolTip>

#include "echo/echo_service.h"
#include "latency_history_window.h"
#include "platform/qt/window_services.h"
#include "report_list_view.h"
#include "res/resource.h"
#include "res/string_table.h"
#include "route_window.h"
#include "speedtest_dialog.h"

namespace {

// The window with the tooltip of the first row that has one drawn over it, where it shows.
QPixmap WithRowToolTip(SpeedTestDialog& dialog) {
    QPixmap picture = dialog.grab();
    for (ReportListView* list :
         {dialog.ServerListView(), dialog.TelecomListView(), dialog.NetcomListView()}) {
        for (int row = 0; row < list->GetItemCount(); ++row) {
            if (list->GetRowToolTip(row).isEmpty()) continue;
            // What the row shows when pointed at: its details, the report last.
            const QString text = dialog.RowDetails(list, row).value_or(list->GetRowToolTip(row));
            list->scrollToItem(list->item(row, 0));
            QApplication::processEvents();
            picture = dialog.grab();
            const QRect cell = list->visualItemRect(list->item(row, 0));
            const QPoint at = list->viewport()->mapToGlobal(cell.center());
            QToolTip::showText(at, text, list->viewport());
            QApplication::processEvents();
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (!w->isVisible() || !w->inherits("QTipLabel")) continue;
                QPainter(&picture).drawPixmap(dialog.mapFromGlobal(w->pos()), w->grab());
            }
            return picture;
        }
    }
    return picture;
}

// Opens the history of the row whose label is `host` or starts with it and a description.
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

// The route view with the tooltip of its first hop that is not to blame for its loss (or,
// without one, of the hop where loss begins) drawn over it, where it shows.
QPixmap WithHopToolTip(RouteWindow& window) {
    QTableWidget* table = window.Table();
    int row = -1;
    for (int ttl = window.Trace().ShownHops(); ttl >= 1; --ttl) {
        if (window.Trace().LossNotCarriedOn(ttl) ||
            (row < 0 && ttl == window.Trace().LossBeginsAt())) {
            row = ttl - 1;
        }
    }
    QPixmap picture = window.grab();
    if (row < 0) return picture;
    QTableWidgetItem* item = table->item(row, RouteWindow::kAddress);
    const QRect cell = table->visualItemRect(item);
    QToolTip::showText(table->viewport()->mapToGlobal(cell.center()), item->toolTip(),
                       table->viewport());
    QApplication::processEvents();
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || !w->inherits("QTipLabel")) continue;
        QPainter(&picture).drawPixmap(window.mapFromGlobal(w->pos()), w->grab());
    }
    QToolTip::hideText();
    return picture;
}

// The same for the route view.
RouteWindow* OpenRouteOf(SpeedTestDialog& dialog, const QString& host) {
    for (ReportListView* list :
         {dialog.ServerListView(), dialog.TelecomListView(), dialog.NetcomListView()}) {
        for (int row = 0; row < list->GetItemCount(); ++row) {
            const QString label = list->GetItemText(row, 0);
            if (label == host || label.startsWith(host + QLatin1Char('-'))) {
                return dialog.OpenRoute(list, row);
            }
        }
    }
    return nullptr;
}

bool Save(QWidget& widget, const QString& output, const QPixmap* picture = nullptr) {
    if (!(picture ? *picture : widget.grab()).save(output)) {
        QTextStream(stderr) << "speedtest_screenshot: cannot write " << output << "\n";
        return false;
    }
    QTextStream(stdout) << output << ": " << widget.width() << "x" << widget.height() << "\n";
    return true;
}

// The start-up message as the program shows it, pictured while it is open.
int FailureBox(const QString& output, const std::string& helper) {
    platform::LoadQtTranslations();
    platform::SetEchoHelperPath(helper);
    const platform::EchoServiceStatus status = platform::StartEchoService();
    if (status.ok) {
        QTextStream(stderr) << "speedtest_screenshot: the helper started; nothing to show\n";
        return 1;
    }
    bool saved = false;
    QTimer::singleShot(500, [&] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            saved = Save(*box, output);
            box->close();
        }
    });
    platform::ShowMessageBox(EchoServiceFailureText(status));
    return saved ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        QTextStream(stderr) << "usage: speedtest_screenshot OUTPUT.png [SECONDS [tooltip] "
                               "[history HOST HISTORY.png] [route HOST ROUTE.png]]\n"
                               "       speedtest_screenshot OUTPUT.png failure HELPER\n";
        return 2;
    }
    const QString output = QString::fromLocal8Bit(argv[1]);
    if (argc > 3 && QString::fromLocal8Bit(argv[2]) == QLatin1String("failure")) {
        return FailureBox(output, argv[3]);
    }
    const int seconds = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 0;
    bool tooltip = false, enlarge = false;
    int sortColumn = -1;
    QString historyHost, historyOutput, routeHost, routeOutput;
    for (int i = 3; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QLatin1String("tooltip")) {
            tooltip = true;
        } else if (arg == QLatin1String("enlarge")) {
            enlarge = true;
        } else if (arg == QLatin1String("sort") && i + 1 < argc) {
            sortColumn = QString::fromLocal8Bit(argv[++i]).toInt();
        } else if (arg == QLatin1String("history") && i + 2 < argc) {
            historyHost = QString::fromLocal8Bit(argv[++i]);
            historyOutput = QString::fromLocal8Bit(argv[++i]);
        } else if (arg == QLatin1String("route") && i + 2 < argc) {
            routeHost = QString::fromLocal8Bit(argv[++i]);
            routeOutput = QString::fromLocal8Bit(argv[++i]);
        }
    }

    platform::LoadQtTranslations();
    SpeedTestDialog dialog;
    dialog.show();
    if (enlarge) dialog.resize(dialog.size() + QSize(240, 330));
    for (ReportListView* list :
         {dialog.ServerListView(), dialog.TelecomListView(), dialog.NetcomListView()}) {
        if (sortColumn >= 0) list->SortBy(sortColumn, Qt::AscendingOrder);
    }
    QApplication::processEvents();
    if (seconds > 0) {
        const platform::EchoServiceStatus echo = platform::StartEchoService();
        if (!echo.ok) {
            QTextStream(stderr) << "speedtest_screenshot: no echo service: "
                                << QString::fromStdString(platform::DescribeStartFailure(echo))
                                << "\n";
        }
        dialog.OnCommand(IDC_RUN);
        QElapsedTimer timer;
        timer.start();
        LatencyHistoryWindow* history = nullptr;
        RouteWindow* route = nullptr;
        while (timer.elapsed() < seconds * 1000) {
            QApplication::processEvents(QEventLoop::AllEvents, 50);
            QThread::msleep(20);
            // Opened early, so that it follows the measurement as a user would watch it.
            if (!historyHost.isEmpty() && !history) history = OpenHistoryOf(dialog, historyHost);
            if (!routeHost.isEmpty() && !route) route = OpenRouteOf(dialog, routeHost);
        }
        if (!routeHost.isEmpty()) {
            if (!route) {
                QTextStream(stderr) << "speedtest_screenshot: no row for " << routeHost << "\n";
                return 1;
            }
            QApplication::processEvents();
            const QPixmap picture = WithHopToolTip(*route);
            if (!Save(*route, routeOutput, &picture)) return 1;
        }
        if (!historyHost.isEmpty()) {
            if (!history) {
                QTextStream(stderr) << "speedtest_screenshot: no row for " << historyHost << "\n";
                return 1;
            }
            history->Refresh();
            QApplication::processEvents();
            if (!Save(*history, historyOutput)) return 1;
        }
    }
    QApplication::processEvents();
    if (tooltip) {
        const QPixmap picture = WithRowToolTip(dialog);
        return Save(dialog, output, &picture) ? 0 : 1;
    }
    return Save(dialog, output) ? 0 : 1;
}
