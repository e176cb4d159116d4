#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "measurement_control.h"
#include "platform/window_message.h"
#include "single_host_test.h"

class CPingThread;

// Starts real probe workers whose results go to `window`.
class PingWorkerStarter : public WorkerStarter {
public:
    explicit PingWorkerStarter(platform::WindowHandle window) : window_(window) {}
    std::unique_ptr<Worker> StartWorker(const std::string& hostText,
                                        ResultMessage message) override;

private:
    platform::WindowHandle window_;
};

// The single-host test's worker: made on first use, then re-targeted and paused, never ended.
class PingTestProbe : public TestProbe {
public:
    explicit PingTestProbe(platform::WindowHandle window) : window_(window) {}
    bool Start(const std::string& target) override;
    void Pause() override;
    bool HasWorker() const { return worker_ != nullptr; }

private:
    platform::WindowHandle window_;
    CPingThread* worker_ = nullptr;
};
