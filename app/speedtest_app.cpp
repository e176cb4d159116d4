#include "speedtest_app.h"

#include <QString>
#include <utility>

#include "platform/fd_limit.h"
#include "platform/qt/window_services.h"
#include "res/resource.h"
#include "res/string_table.h"
#include "speedtest_dialog.h"

SpeedTestApp::SpeedTestApp(int& argc, char** argv, StartCheck startCheck)
    : startCheck_(std::move(startCheck)) {
    if (!QCoreApplication::instance()) application_ = std::make_unique<QApplication>(argc, argv);
}

SpeedTestApp::~SpeedTestApp() = default;

bool SpeedTestApp::InitInstance() {
    // Every worker holds descriptors; many hosts would otherwise run out of them.
    platform::RaiseOpenFileLimit();

    const platform::EchoServiceStatus status = startCheck_();
    if (!status.ok) {
        QString text = LoadResourceString(IDP_SOCKETS_INIT_FAILED);
        QString detail = QString::fromStdString(status.cause);
        if (!status.remedy.empty()) {
            if (!detail.isEmpty()) detail += QLatin1Char(' ');
            detail += QString::fromStdString(status.remedy);
        }
        if (!detail.isEmpty()) text += QLatin1Char('\n') + detail;
        platform::ShowMessageBox(text);
        exitCode_ = 1;
        return false;
    }

    SpeedTestDialog dialog;
    dialog.exec();
    exitCode_ = 0;
    return false;
}
