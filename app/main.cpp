/*
 * Runs the program with the real echo-service start check and returns its exit code.
 */
#include "speedtest_app.h"

int main(int argc, char** argv) {
    SpeedTestApp app(argc, argv, platform::StartEchoService);
    app.InitInstance();
    return app.ExitCode();
}
