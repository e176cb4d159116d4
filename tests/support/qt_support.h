#pragma once
// The Qt Test side of the test support: the window services replaced for the length of a
// scope (put back also when a QVERIFY leaves the test early), and skips that fail under CI.
#include <QTest>
#include <optional>
#include <utility>

#include "platform/qt/window_services.h"
#include "tests/support/ci.h"

// Skips the current test function with `reason` (text), or fails it when CI is set.
#define QSKIP_OR_FAIL(reason)                                                                 \
    do {                                                                                      \
        if (::support::InCi()) {                                                              \
            QFAIL(qPrintable(QStringLiteral("CI is set, so this test may not skip; it would " \
                                            "have: ") +                                       \
                             QString::fromUtf8(reason)));                                     \
        }                                                                                     \
        QSKIP(reason);                                                                        \
    } while (0)

namespace support {

// Replaces one window service until the end of the scope, then puts the previous one back.
template <class Service, Service (*Install)(Service)>
class ScopedService {
public:
    explicit ScopedService(Service service) : before_(Install(std::move(service))) {}
    ~ScopedService() { Install(std::move(before_)); }
    ScopedService(const ScopedService&) = delete;
    ScopedService& operator=(const ScopedService&) = delete;
    // Replaces the service again within the scope.
    void Set(Service service) { Install(std::move(service)); }

private:
    Service before_;
};

using ScopedMessageBoxService =
    ScopedService<platform::MessageBoxService, &platform::SetMessageBoxService>;
using ScopedUrlOpenService = ScopedService<platform::UrlOpenService, &platform::SetUrlOpenService>;
using ScopedSaveFileService =
    ScopedService<platform::SaveFileService, &platform::SetSaveFileService>;

}  // namespace support
