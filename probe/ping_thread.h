#pragma once
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "echo/echo_client.h"
#include "platform/ipv4_address.h"
#include "platform/thread.h"
#include "platform/window_message.h"
#include "probe_result.h"

// Probes one host about once a second on a thread of its own and posts every outcome to a
// window as a ProbeResult. Start it with Create, configure it (it already runs, idle), raise
// the run flag with Start, and end it by posting WM_QUIT to its thread identifier; the object
// deletes itself when its thread ends and must not be touched after the quit was posted.
class CPingThread : public platform::CWinThread {
public:
    static constexpr size_t kTargetSize = 100;  // at most 99 bytes of text and the NUL
    static constexpr uint16_t kRequestSize = 32;
    static constexpr uint8_t kRequestByte = 0xAA;
    static constexpr uint32_t kEchoTimeoutMs = 5000;
    static constexpr uint32_t kIdlePollMs = 500;
    static constexpr uint32_t kProbeIntervalMs = 1000;
    static constexpr int kQuitExitCode = 1;

    CPingThread();
    ~CPingThread() override;

    // A started, idle worker; nullptr when no thread could be started.
    static CPingThread* Create(platform::ThreadHandle* handle = nullptr);

    // Copies the host text (dotted address or name) and resolves it once on the calling thread,
    // as a check that costs the caller the wait. Texts over 99 bytes or with a NUL inside are
    // refused (false) and the old target stays.
    bool SetTarget(std::string_view text);
    // Results go to `window` as `message` (one of WM_PROBE_*).
    void SetDestination(platform::WindowHandle window, ResultMessage message);
    void Start();
    void Pause();
    std::string TargetText() const;

    bool InitInstance() override;
    int Run() override;
    int ExitInstance() override;

private:
    // True when the quit message waits in this thread's queue.
    static bool QuitWaiting();
    // Sleeps up to `ms`, ending early when the quit message arrives.
    static void SleepUnlessQuit(uint32_t ms);
    // One echo's outcome; nothing when our echo service, not the host, failed.
    std::optional<ProbeResult> Probe(platform::Ipv4Address target);
    void Post(std::unique_ptr<ProbeResult> result);

    mutable std::mutex setupMutex_;  // held only to copy the target and the destination
    platform::WindowHandle window_ = platform::kNoWindow;
    ResultMessage message_{0};
    std::atomic<int32_t> run_{0};  // 1 probing, 0 idle; published last by the creator
    std::unique_ptr<platform::IcmpEchoReply> reply_;
    std::array<uint8_t, kRequestSize> request_{};
    platform::EchoHandle echo_ = nullptr;
    char target_[kTargetSize] = {};
};
