// The main window with rows in its lists, its context menu opened over the telecom list, for
// an accessibility client to read and operate (atspi_test.sh). Prints what reaches the
// clipboard, one line each, and quits after `seconds` (argument, default 60).
#include <arpa/inet.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QMenu>
#include <QTextStream>
#include <QTimer>
#include <memory>

#include "list_actions.h"
#include "report_list_view.h"
#include "res/resource.h"
#include "speedtest_dialog.h"

namespace {

uint32_t Ip(const char* dotted) {
    in_addr a{};
    inet_pton(AF_INET, dotted, &a);
    return a.s_addr;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 60;
    SpeedTestDialog dialog;
    dialog.show();
    dialog.OnCommand(IDC_RUN);  // no host lists here: no worker, rows come from below
    for (const char* host : {"198.18.3.1", "198.18.3.2"}) {
        dialog.OnProbeTelecom(Ip(host),
                              std::make_unique<ProbeResult>(ProbeResult{Ip(host), 25, 57, {}}));
    }
    QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, [] {
        QTextStream out(stdout);
        out << "clipboard: "
            << QGuiApplication::clipboard()->text().replace(QLatin1Char('\n'), QLatin1Char('|'))
            << Qt::endl;
    });
    ReportListView* list = dialog.TelecomListView();
    auto openMenu = [&] {
        list->setFocus();
        list->selectRow(0);
        QMenu* menu = dialog.ListActions().MakeMenu(list);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(list->viewport()->mapToGlobal(QPoint(20, 20)));
    };
    QTimer::singleShot(1000, openMenu);
    // Once something was copied through the menu, the menu opens again for the next action.
    QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, &dialog,
                     [&] { QTimer::singleShot(500, openMenu); });
    QTimer::singleShot(seconds * 1000, &app, &QApplication::quit);
    return app.exec();
}
