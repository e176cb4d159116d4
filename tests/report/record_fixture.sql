-- A measurement record as the report reads it: compact tables of its own (integer host keys)
-- behind the four documented views. Tests and benchmarks fill the tables; the report sees
-- only the views.
PRAGMA journal_mode = WAL;
PRAGMA user_version = 1;
CREATE TABLE fx_hosts(id INTEGER PRIMARY KEY, list TEXT NOT NULL, host TEXT NOT NULL,
                      description TEXT NOT NULL, address TEXT NOT NULL);
CREATE TABLE fx_results(time_ms INTEGER NOT NULL, host_id INTEGER NOT NULL, rtt_ms INTEGER,
                        ttl INTEGER NOT NULL, router TEXT);
CREATE INDEX fx_results_time ON fx_results(time_ms);
CREATE TABLE fx_minutes(minute_ms INTEGER NOT NULL, host_id INTEGER NOT NULL,
                        probes INTEGER NOT NULL, losses INTEGER NOT NULL, rtt_min INTEGER,
                        rtt_avg REAL, rtt_max INTEGER, jitter REAL);
CREATE INDEX fx_minutes_time ON fx_minutes(minute_ms);
CREATE TABLE fx_runs(start_ms INTEGER NOT NULL, stop_ms INTEGER, user_type INTEGER NOT NULL);
CREATE TABLE fx_alerts(time_ms INTEGER NOT NULL, host_id INTEGER NOT NULL, kind TEXT NOT NULL,
                       detail TEXT NOT NULL);
CREATE VIEW samples AS
  SELECT r.time_ms, h.list, h.host, h.description, h.address, r.rtt_ms, r.ttl, r.router
  FROM fx_results r JOIN fx_hosts h ON h.id = r.host_id;
CREATE VIEW minutes AS
  SELECT m.minute_ms, h.list, h.host, h.description, h.address, m.probes, m.losses, m.rtt_min,
         m.rtt_avg, m.rtt_max, m.jitter
  FROM fx_minutes m JOIN fx_hosts h ON h.id = m.host_id;
CREATE VIEW runs AS SELECT start_ms, stop_ms, user_type FROM fx_runs;
CREATE VIEW alerts AS
  SELECT a.time_ms, h.list, h.host, h.description, h.address, a.kind, a.detail
  FROM fx_alerts a JOIN fx_hosts h ON h.id = a.host_id;
CREATE TABLE fx_routes(time_ms INTEGER NOT NULL, host_id INTEGER NOT NULL, hop INTEGER NOT NULL,
                       hop_address TEXT, sent INTEGER NOT NULL, lost INTEGER NOT NULL,
                       rtt_min INTEGER, rtt_avg REAL, rtt_max INTEGER, jitter REAL,
                       loss_begins INTEGER NOT NULL);
CREATE VIEW routes AS
  SELECT r.time_ms, h.list, h.host, h.description, h.address, r.hop, r.hop_address, r.sent,
         r.lost, r.rtt_min, r.rtt_avg, r.rtt_max, r.jitter, r.loss_begins
  FROM fx_routes r JOIN fx_hosts h ON h.id = r.host_id;
