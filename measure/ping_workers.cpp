/*
 * Adapts probe threads to the measurement and single-host-test interfaces: each thread is created,
 * given a target, pointed at the window for its results and started, and a running worker is
 * stopped by posting a quit message to its thread.
 */
#include "ping_workers.h"

#include "ping_thread.h"
#include "platform/thread.h"

namespace {

// Reaches a running worker by its thread; never touches it after telling it to quit.
class PingWorker : public Worker {
public:
    explicit PingWorker(CPingThread* thread) : thread_(thread), id_(thread->GetThreadId()) {}
    std::string TargetText() const override { return thread_->TargetText(); }
    // Uses only the saved thread id and does not dereference thread_.
    void Quit() override { platform::PostThreadMessage(id_, platform::WM_QUIT); }

private:
    CPingThread* thread_;
    platform::ThreadId id_;
};

}  // namespace

std::unique_ptr<Worker> PingWorkerStarter::StartWorker(const std::string& hostText,
                                                       ResultMessage message) {
    CPingThread* thread = CPingThread::Create();
    if (thread == nullptr) return nullptr;
    auto worker = std::make_unique<PingWorker>(thread);
    // When the target cannot be set, the new thread is told to quit through the wrapper and the
    // caller gets null.
    if (!thread->SetTarget(hostText)) {
        worker->Quit();
        return nullptr;
    }
    thread->SetDestination(window_, message);
    thread->Start();
    return worker;
}

bool PingTestProbe::Start(const std::string& target) {
    // The test worker is created once and reused; later starts only re-target and restart it.
    if (worker_ == nullptr) worker_ = CPingThread::Create();
    if (worker_ == nullptr || !worker_->SetTarget(target)) return false;
    worker_->SetDestination(window_, WM_PROBE_TEST);
    worker_->Start();
    return true;
}

void PingTestProbe::Pause() {
    if (worker_ != nullptr) worker_->Pause();
}
