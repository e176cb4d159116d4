#include "speedtest_app.h"

#include <QString>
#include <utility>

#include "platform/fd_limit.h"
#include "platform/qt/window_services.h"
#include "res/string_table.h"
#include "speedtest_dialog.h"

SpeedTestApp::SpeedTestApp(int& argc, char** argv, StartCheck startCheck)
    : startCheck_(std::move(startCheck)) {
    if (!QCoreApplication::instance()) application_ = std::make_unique<QApplication>(argc, argv);
    // Every text of ours is Chinese; the standard buttons of message boxes come from Qt's own
    // translations in the same language.
    platform::LoadQtTranslations();
}

SpeedTestApp::~SpeedTestApp() = default;

bool SpeedTestApp::InitInstance() {
    // Every worker holds descriptors; many hosts would otherwise run out of them.
    platform::RaiseOpenFileLimit();

    const platform::EchoServiceStatus status = startCheck_();
    if (!status.ok) {
        platform::ShowMessageBox(EchoServiceFailureText(status));
        exitCode_ = 1;
        return false;
    }

    SpeedTestDialog dialog;
    dialog.exec();
    exitCode_ = 0;
    return false;
}
