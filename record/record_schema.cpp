#include "record_schema.h"

namespace record {
namespace {

// Version 1. Samples are kept per host (integer key) in time order without a row id, so that a
// host's history is one range of one tree; the texts of a host are stored once. The views are
// the stable way in for every other reader (docs/record.md).
constexpr char kVersion1[] = R"sql(
CREATE TABLE list_name(id INTEGER PRIMARY KEY, name TEXT NOT NULL);
INSERT INTO list_name VALUES (0, 'server'), (1, 'telecom'), (2, 'netcom');
CREATE TABLE host(
  id INTEGER PRIMARY KEY,
  list INTEGER NOT NULL,
  host TEXT NOT NULL,
  description TEXT NOT NULL,
  address TEXT NOT NULL,
  UNIQUE(list, host, description, address));
CREATE TABLE sample(
  host INTEGER NOT NULL,
  t INTEGER NOT NULL,
  rtt INTEGER,
  ttl INTEGER NOT NULL,
  router INTEGER,
  PRIMARY KEY(host, t)) WITHOUT ROWID;
CREATE TABLE minute(
  host INTEGER NOT NULL,
  m INTEGER NOT NULL,
  probes INTEGER NOT NULL,
  losses INTEGER NOT NULL,
  rtt_min INTEGER,
  rtt_avg REAL,
  rtt_max INTEGER,
  jitter REAL,
  PRIMARY KEY(host, m)) WITHOUT ROWID;
CREATE TABLE run(
  id INTEGER PRIMARY KEY,
  start_ms INTEGER NOT NULL,
  stop_ms INTEGER,
  user_type INTEGER NOT NULL);
CREATE TABLE alert(
  id INTEGER PRIMARY KEY,
  time_ms INTEGER NOT NULL,
  host INTEGER NOT NULL,
  kind TEXT NOT NULL,
  detail TEXT NOT NULL);
CREATE INDEX alert_host ON alert(host, time_ms);

CREATE VIEW samples AS
SELECT s.t AS time_ms, l.name AS list, h.host AS host, h.description AS description,
       h.address AS address, s.rtt AS rtt_ms, s.ttl AS ttl,
       CASE WHEN s.router IS NULL THEN NULL ELSE
         ((s.router >> 40) & 255) || '.' || ((s.router >> 32) & 255) || '.' ||
         ((s.router >> 24) & 255) || '.' || ((s.router >> 16) & 255) || ' ' ||
         ((s.router >> 8) & 255) || ' ' || (s.router & 255) END AS router
FROM sample s JOIN host h ON h.id = s.host JOIN list_name l ON l.id = h.list;

CREATE VIEW minutes AS
SELECT m.m AS minute_ms, l.name AS list, h.host AS host, h.description AS description,
       h.address AS address, m.probes AS probes, m.losses AS losses, m.rtt_min AS rtt_min,
       m.rtt_avg AS rtt_avg, m.rtt_max AS rtt_max, m.jitter AS jitter
FROM minute m JOIN host h ON h.id = m.host JOIN list_name l ON l.id = h.list;

CREATE VIEW runs AS SELECT start_ms, stop_ms, user_type FROM run;

CREATE VIEW alerts AS
SELECT a.time_ms AS time_ms, l.name AS list, h.host AS host, h.description AS description,
       h.address AS address, a.kind AS kind, a.detail AS detail
FROM alert a JOIN host h ON h.id = a.host JOIN list_name l ON l.id = h.list;
)sql";

// Version 2: route snapshots. A route window stores what it shows, one row per hop, so that a
// report written later names the route of that time.
constexpr char kVersion2[] = R"sql(
CREATE TABLE route(
  host INTEGER NOT NULL,
  t INTEGER NOT NULL,
  hop INTEGER NOT NULL,
  hop_address TEXT,
  sent INTEGER NOT NULL,
  lost INTEGER NOT NULL,
  rtt_min INTEGER,
  rtt_avg REAL,
  rtt_max INTEGER,
  jitter REAL,
  loss_begins INTEGER NOT NULL,
  PRIMARY KEY(host, t, hop)) WITHOUT ROWID;
CREATE INDEX route_time ON route(t);

CREATE VIEW routes AS
SELECT r.t AS time_ms, l.name AS list, h.host AS host, h.description AS description,
       h.address AS address, r.hop AS hop, r.hop_address AS hop_address, r.sent AS sent,
       r.lost AS lost, r.rtt_min AS rtt_min, r.rtt_avg AS rtt_avg, r.rtt_max AS rtt_max,
       r.jitter AS jitter, r.loss_begins AS loss_begins
FROM route r JOIN host h ON h.id = r.host JOIN list_name l ON l.id = h.list;
)sql";

}  // namespace

bool Exec(sqlite3* db, const char* sql, std::string& error) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
    error = message ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    return false;
}

int SchemaVersion(sqlite3* db, int& code) {
    sqlite3_stmt* st = nullptr;
    code = sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &st, nullptr);
    int version = -1;
    if (code == SQLITE_OK) {
        code = sqlite3_step(st);
        if (code == SQLITE_ROW) {
            version = sqlite3_column_int(st, 0);
            code = SQLITE_OK;
        }
    }
    sqlite3_finalize(st);
    return version;
}

bool MigrateSchema(sqlite3* db, int from, std::string& error) {
    // Each step takes the file one version up; later versions add their step below.
    if (from < 1 && !Exec(db, kVersion1, error)) return false;
    if (from < 2 && !Exec(db, kVersion2, error)) return false;
    const std::string set = "PRAGMA user_version = " + std::to_string(kSchemaVersion);
    return Exec(db, set.c_str(), error);
}

}  // namespace record
