#include "echo/running_helper.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <shared_mutex>

#include "echo/helper_location.h"
#include "echo/restart_policy.h"

namespace platform {
namespace echo {
namespace {

struct Service {
    // Guards the fields below; shared to fetch the running helper on every echo, exclusive
    // while a helper starts.
    std::shared_mutex mutex;
    std::shared_ptr<HelperConnection> helper;
    RestartPolicy policy;
    std::string helperPath;  // of the running helper
    std::atomic<uint64_t> nextToken{1};
    std::mutex handlerMutex;  // guards outageHandler
    EchoOutageHandler outageHandler;
};

// Never destroyed: worker threads may still call in while the process exits.
Service& TheService() {
    static Service* service = new Service;
    return *service;
}

// Starts a helper, under the service's exclusive lock. True when this failure begins an
// outage that nobody has been told of yet.
bool StartHelper(Service& s, bool atStartUp, EchoServiceStatus& status) {
    const HelperLookup lookup = FindHelper();
    status.installPath = InstalledHelperPath();
    if (lookup.path.empty()) {
        status.failure = EchoStartFailure::kNotFound;
        status.path = lookup.lookedAt;
    } else {
        status.path = lookup.path;
        if (auto started = StartHelperProcess(lookup.path, status)) {
            status.ok = true;
            status.mode = started->mode;
            status.receiveBuffer = started->receiveBuffer;
            s.helper = HelperConnection::Open(std::move(*started));
        }
    }
    if (s.helper) {
        s.helperPath = lookup.path;
        s.policy.Started();
        return false;
    }
    return s.policy.StartFailed(RestartPolicy::Clock::now(), atStartUp);
}

// Takes note that the service's helper has ended, under the service's exclusive lock. True
// (with `status` filled) when it begins an outage that nobody has been told of yet.
bool NoteEnded(Service& s, bool atStartUp, EchoServiceStatus& status) {
    if (!s.policy.Ended(s.helper->AnsweredAny(), RestartPolicy::Clock::now(), atStartUp)) {
        return false;
    }
    status.failure = EchoStartFailure::kKeepsEnding;
    status.path = s.helperPath;
    status.installPath = InstalledHelperPath();
    status.detail = std::to_string(s.policy.QuickDeaths());
    return true;
}

}  // namespace

std::shared_ptr<HelperConnection> AcquireHelper(bool atStartUp, EchoServiceStatus& status) {
    Service& s = TheService();
    {
        std::shared_lock shared(s.mutex);
        if (s.helper && s.helper->Alive()) {
            status.ok = true;
            status.mode = s.helper->mode();
            return s.helper;
        }
    }
    bool report = false;
    std::shared_ptr<HelperConnection> helper;
    {
        std::lock_guard lock(s.mutex);
        if (s.helper && s.helper->Alive()) {
            status.ok = true;
            status.mode = s.helper->mode();
            return s.helper;
        }
        if (s.helper) report = NoteEnded(s, atStartUp, status);
        s.helper.reset();
        // When this end is told now, the pause after it has begun, so nothing is started.
        if (!report && (atStartUp || s.policy.MayStart(RestartPolicy::Clock::now()))) {
            report = StartHelper(s, atStartUp, status);
            helper = s.helper;
        }
    }
    if (report) {
        EchoOutageHandler handler;
        {
            std::lock_guard lock(s.handlerMutex);
            handler = s.outageHandler;
        }
        if (handler) handler(status);
    }
    return helper;
}

std::string NextToken() { return std::to_string(TheService().nextToken.fetch_add(1)); }

}  // namespace echo

EchoServiceStatus StartEchoService() {
    EchoServiceStatus status;
    echo::AcquireHelper(true, status);
    return status;
}

void StopEchoService() {
    echo::Service& s = echo::TheService();
    std::shared_ptr<echo::HelperConnection> helper;
    {
        std::lock_guard lock(s.mutex);
        helper = std::move(s.helper);
        s.policy.Stopped();  // a deliberate end: the next helper starts afresh
    }
    if (helper) helper->Kill();
}

int EchoHelperProcessId() {
    echo::Service& s = echo::TheService();
    std::lock_guard lock(s.mutex);
    return s.helper && s.helper->Alive() ? s.helper->pid() : -1;
}

void SetEchoOutageHandler(EchoOutageHandler handler) {
    echo::Service& s = echo::TheService();
    std::lock_guard lock(s.handlerMutex);
    s.outageHandler = std::move(handler);
}

}  // namespace platform
