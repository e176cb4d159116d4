#pragma once
#include <QApplication>
#include <functional>
#include <memory>

#include "echo/echo_service.h"

// The program: checks that echo requests can be sent, then shows the main window modally and
// ends when it closes.
class SpeedTestApp {
public:
    using StartCheck = std::function<platform::EchoServiceStatus()>;

    // Makes the QApplication unless one exists already. `startCheck` is the sockets
    // initialisation: platform::StartEchoService in the program.
    SpeedTestApp(int& argc, char** argv, StartCheck startCheck);
    ~SpeedTestApp();

    // Runs the program. Returns false always: the program ends when it returns.
    bool InitInstance();
    // Process exit code after InitInstance: 0 when the window ran, 1 when start-up failed.
    int ExitCode() const { return exitCode_; }

private:
    std::unique_ptr<QApplication> application_;
    StartCheck startCheck_;
    int exitCode_ = 0;
};
