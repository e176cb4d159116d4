// record::Store: route snapshots, one row per hop.
#include "record_sql.h"
#include "record_store.h"

namespace record {

bool Store::WriteRoute(const RouteEntry& e) {
    const int64_t host = HostId(e.list, e.host, e.description, e.address);
    if (host < 0) return false;
    sqlite3_stmt* st = nullptr;
    // A second snapshot within the same millisecond replaces the first.
    if (sqlite3_prepare_v2(db_,
                           "INSERT OR REPLACE INTO route(host, t, hop, hop_address, sent, lost, "
                           "rtt_min, rtt_avg, rtt_max, jitter, loss_begins) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                           -1, &st, nullptr) != SQLITE_OK) {
        return false;
    }
    bool ok = true;
    for (const RouteHopEntry& hop : e.hops) {
        Reset reset{st};
        sqlite3_bind_int64(st, 1, host);
        sqlite3_bind_int64(st, 2, e.timeMs);
        sqlite3_bind_int(st, 3, hop.hop);
        if (hop.address != platform::Ipv4Address()) {
            sqlite3_bind_text(st, 4, hop.address.ToString().c_str(), -1, SQLITE_TRANSIENT);
        }
        sqlite3_bind_int64(st, 5, hop.sent);
        sqlite3_bind_int64(st, 6, hop.lost);
        if (hop.rttMin >= 0) {
            sqlite3_bind_int(st, 7, hop.rttMin);
            sqlite3_bind_double(st, 8, hop.rttAvg);
            sqlite3_bind_int(st, 9, hop.rttMax);
        }
        if (hop.jitter >= 0) sqlite3_bind_double(st, 10, hop.jitter);
        sqlite3_bind_int(st, 11, e.lossBegins);
        if (sqlite3_step(st) != SQLITE_DONE) {
            ok = false;
            break;
        }
    }
    sqlite3_finalize(st);
    return ok;
}

}  // namespace record
