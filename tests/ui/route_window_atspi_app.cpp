// Shows a route view with known figures until it is closed or 60 s have passed, for the
// accessibility test (route_window_atspi_test.py), which reads it through AT-SPI.
#include <QApplication>
#include <QTimer>

#include "platform/ipv4_address.h"
#include "route_window.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    RouteWindow window(*platform::Ipv4Address::Parse("198.18.8.2"), QStringLiteral("198.18.8.2"),
                       nullptr, false);
    // Hops 1 and 2 clean, loss from hop 3 to the host at hop 4, each probed ten times.
    for (int i = 0; i < 10; ++i) {
        for (int ttl = 1; ttl <= 4; ++ttl) {
            const bool lost = ttl >= 3 && i % 2 == 1;
            const char* from = ttl == 4 ? "198.18.8.2" : ttl == 3 ? "198.19.9.3" : "198.19.9.1";
            window.Record({static_cast<uint8_t>(ttl),
                           lost       ? HopResult::Kind::kNone
                           : ttl == 4 ? HopResult::Kind::kReached
                                      : HopResult::Kind::kTimeExceeded,
                           lost ? platform::Ipv4Address() : *platform::Ipv4Address::Parse(from),
                           lost ? -1 : 10 * ttl});
        }
    }
    window.show();
    QTimer::singleShot(60000, &app, &QApplication::quit);
    return app.exec();
}
