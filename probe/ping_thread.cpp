#include "ping_thread.h"

#include <cstring>
#include <utility>

#include "platform/resolver.h"

CPingThread::CPingThread() = default;
CPingThread::~CPingThread() = default;

CPingThread* CPingThread::Create(platform::ThreadHandle* handle) {
    return platform::BeginThread<CPingThread>(handle);
}

bool CPingThread::SetTarget(std::string_view text) {
    if (text.size() >= kTargetSize || text.find('\0') != std::string_view::npos) return false;
    {
        std::lock_guard lock(setupMutex_);
        std::memcpy(target_, text.data(), text.size());
        target_[text.size()] = '\0';
    }
    platform::ResolveIPv4(std::string(text));
    return true;
}

void CPingThread::SetDestination(platform::WindowHandle window, ResultMessage message) {
    std::lock_guard lock(setupMutex_);
    window_ = window;
    message_ = message;
}

void CPingThread::Start() { run_.store(1, std::memory_order_release); }

void CPingThread::Pause() { run_.store(0, std::memory_order_release); }

std::string CPingThread::TargetText() const {
    std::lock_guard lock(setupMutex_);
    return std::string(target_);
}

bool CPingThread::InitInstance() {
    // A failed open is retried before each probe, so a worker started while descriptors run
    // short starts probing once they are back.
    echo_ = platform::IcmpCreateFile();
    request_.fill(kRequestByte);
    reply_ = std::make_unique<platform::IcmpEchoReply>();
    return true;
}

int CPingThread::Run() {
    while (!QuitWaiting()) {
        if (run_.load(std::memory_order_acquire) == 0) {
            SleepUnlessQuit(kIdlePollMs);
            continue;
        }
        if (!echo_) echo_ = platform::IcmpCreateFile();
        const std::optional<platform::Ipv4Address> address =
            echo_ ? platform::ResolveIPv4(TargetText()) : std::nullopt;
        if (!address) {
            SleepUnlessQuit(kProbeIntervalMs);
            continue;
        }
        std::optional<ProbeResult> result = Probe(*address);
        // A worker told to quit posts nothing more, so a stopped measurement's last probe never
        // lands in the next one.
        if (QuitWaiting()) break;
        if (result) Post(std::make_unique<ProbeResult>(*result));
        SleepUnlessQuit(kProbeIntervalMs);
    }
    ExitInstance();
    return kQuitExitCode;
}

int CPingThread::ExitInstance() {
    reply_.reset();
    if (echo_) {
        platform::IcmpCloseHandle(echo_);
        echo_ = nullptr;
    }
    return CWinThread::ExitInstance();
}

bool CPingThread::QuitWaiting() { return platform::PeekThreadMessage(nullptr, platform::WM_QUIT); }

void CPingThread::SleepUnlessQuit(uint32_t ms) {
    platform::WaitThreadMessage(ms, platform::WM_QUIT);
}

std::optional<ProbeResult> CPingThread::Probe(platform::Ipv4Address target) {
    const uint32_t address = target.NetworkOrder();
    const uint32_t replies = platform::IcmpSendEcho(echo_, address, request_.data(), kRequestSize,
                                                    reply_.get(), kEchoTimeoutMs);
    if (replies == 0) {
        // Our own echo service failing is not the host's loss: the row keeps its figures.
        if (platform::IcmpLastFailure() == platform::EchoFailure::kService) return std::nullopt;
        return ProbeResult{address, -1, 0};
    }
    if (reply_->status != 0) {
        // A router's error about the probe: the host did not answer. Who said what goes along.
        const RouterReport report{reply_->address, static_cast<uint8_t>(reply_->status >> 8),
                                  static_cast<uint8_t>(reply_->status & 0xFF)};
        return ProbeResult{address, -1, 0, report};
    }
    return ProbeResult{reply_->address, static_cast<int32_t>(reply_->roundTripTime), reply_->ttl};
}

void CPingThread::Post(std::unique_ptr<ProbeResult> result) {
    platform::WindowHandle window;
    ResultMessage message{0};
    {
        std::lock_guard lock(setupMutex_);
        window = window_;
        message = message_;
    }
    const uint32_t address = result->address;
    // A window that is gone refuses the post, and the record is freed with it.
    platform::PostMessageToWindow(window, message, address, std::move(result));
}
