// Shows the main window in the current directory (which holds the host lists), optionally
// presses Run and lets it measure for some seconds, then saves a picture of the window.
// Usage: speedtest_screenshot OUTPUT.png [SECONDS]
#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QTextStream>
#include <QThread>

#include "platform/echo_service.h"
#include "res/resource.h"
#include "speedtest_dialog.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        QTextStream(stderr) << "usage: speedtest_screenshot OUTPUT.png [SECONDS]\n";
        return 2;
    }
    const QString output = QString::fromLocal8Bit(argv[1]);
    const int seconds = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 0;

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
        while (timer.elapsed() < seconds * 1000) {
            QApplication::processEvents(QEventLoop::AllEvents, 50);
            QThread::msleep(20);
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
