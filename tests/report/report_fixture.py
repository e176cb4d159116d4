"""Builds measurement records for the report's tests with Python's sqlite3: the schema of
record_fixture.sql (tables of its own behind the documented views), and the straight SQL
figures the report must agree with."""
import os
import random
import sqlite3
import time

SPAN_FROM = "2026-12-10 20:00"
SPAN_TO = "2026-12-11 02:00"
ZONE = "Asia/Shanghai"

# Texts a host list may hold; the report must show them as text, never as markup.
HOSTILE = "<script>alert('x')</script> & \"广州\", 'a'\n=1+1"


def local_ms(text):
    return int(time.mktime(time.strptime(text, "%Y-%m-%d %H:%M"))) * 1000


def local_text(ms, seconds=True):
    return time.strftime("%Y-%m-%d %H:%M:%S" if seconds else "%Y-%m-%d %H:%M",
                         time.localtime(ms // 1000))


def use_zone():
    os.environ["TZ"] = ZONE
    time.tzset()


def create(path, schema):
    db = sqlite3.connect(path)
    with open(schema, encoding="utf-8") as f:
        db.executescript(f.read())
    return db


def add_host(db, list_name, host, description, address):
    return db.execute("INSERT INTO fx_hosts(list, host, description, address) VALUES (?,?,?,?)",
                      (list_name, host, description, address)).lastrowid


def build_main(path, schema):
    """Six hours of one-second results for six hosts with losses, an outage, router errors,
    hostile texts, two measurements of both user types and two alerts."""
    db = create(path, schema)
    rng = random.Random(19)
    start, end = local_ms(SPAN_FROM), local_ms(SPAN_TO)
    hosts = [
        ("server", "gz.node.example", "广州节点 " + HOSTILE, "198.18.1.10", 30, 0.02),
        ("server", "198.18.1.11", "上海, \"双线\"", "198.18.1.11", 45, 0.0),
        ("server", "198.18.1.12", "", "198.18.1.12", 80, 0.10),
        ("telecom", "198.18.2.1", "北京电信", "198.18.2.1", 20, 0.01),
        ("telecom", "198.18.2.2", "成都电信", "198.18.2.2", 60, 0.0),
        ("netcom", "198.18.3.1", "沈阳网通", "198.18.3.1", 0, 1.0),  # silent
    ]
    ids = []
    for list_name, host, description, address, base, loss in hosts:
        ids.append((add_host(db, list_name, host, description, address), base, loss))
    rows = []
    outage = (local_ms("2026-12-10 20:40"), local_ms("2026-12-10 20:42") + 5000)
    for second in range(-120, (end - start) // 1000 + 120):  # a little outside the span too
        for index, (host_id, base, loss) in enumerate(ids):
            t = start + second * 1000 + index * 7 + (second % 5)
            router = None
            if index == 0 and outage[0] <= t < outage[1]:
                rtt = None
            elif rng.random() < loss:
                rtt = None
                if index == 2 and rng.random() < 0.5:
                    router = "198.19.0.9 3 1"
            else:
                rtt = max(1, int(rng.gauss(base, base / 8)) + (40 if second % 600 < 30 else 0))
            rows.append((t, host_id, rtt, 0 if rtt is None else 57 - index, router))
    db.executemany("INSERT INTO fx_results VALUES (?,?,?,?,?)", rows)
    db.execute("INSERT INTO fx_runs VALUES (?,?,0)", (start - 300_000, start + 3 * 3_600_000))
    db.execute("INSERT INTO fx_runs VALUES (?,NULL,1)", (start + 3 * 3_600_000 + 60_000,))
    db.execute("INSERT INTO fx_runs VALUES (?,?,1)", (start - 86_400_000, start - 80_000_000))
    db.execute("INSERT INTO fx_alerts VALUES (?,?,?,?)",
               (outage[0] + 10_000, ids[0][0], "bad", "广州节点丢包率 100%：" + HOSTILE))
    db.execute("INSERT INTO fx_alerts VALUES (?,?,?,?)",
               (outage[1] + 30_000, ids[0][0], "recovered", "广州节点已恢复"))
    db.commit()
    db.close()
    return start, end


def build_recent(path, schema, minutes=10):
    """A few results of the last minutes, for spans counted back from now."""
    db = create(path, schema)
    host_id = add_host(db, "server", "198.18.1.10", "近期节点", "198.18.1.10")
    now = int(time.time() * 1000)
    db.executemany("INSERT INTO fx_results VALUES (?,?,?,?,NULL)",
                   [(now - s * 1000, host_id, 20 + s % 7, 57) for s in range(1, minutes * 60)])
    db.execute("INSERT INTO fx_runs VALUES (?,NULL,0)", (now - minutes * 60_000,))
    db.commit()
    db.close()


def expected_figures(path, list_name, host, start, end):
    """The figures of one host, computed in SQL straight from the samples view."""
    db = sqlite3.connect(path)
    where = "list = ? AND host = ? AND time_ms >= ? AND time_ms < ?"
    args = (list_name, host, start, end)
    probes, answers, rmin, ravg, rmax = db.execute(
        f"SELECT count(*), count(rtt_ms), min(rtt_ms), avg(rtt_ms), max(rtt_ms) FROM samples "
        f"WHERE {where}", args).fetchone()
    jitter = db.execute(
        f"SELECT avg(abs(rtt_ms - prev)) FROM (SELECT rtt_ms, lag(rtt_ms) OVER (ORDER BY time_ms) "
        f"AS prev FROM samples WHERE {where} AND rtt_ms IS NOT NULL) WHERE prev IS NOT NULL",
        args).fetchone()[0]
    outage = db.execute(
        f"SELECT count(*), min(time_ms), max(time_ms) FROM (SELECT time_ms, rtt_ms, "
        f"sum(rtt_ms IS NOT NULL) OVER (ORDER BY time_ms) AS grp FROM samples WHERE {where}) "
        f"WHERE rtt_ms IS NULL GROUP BY grp ORDER BY count(*) DESC, min(time_ms) LIMIT 1",
        args).fetchone()
    db.close()
    return {"probes": probes, "answers": answers, "loss": (probes - answers) * 100.0 / probes,
            "rtt-min": rmin, "rtt-avg": ravg, "rtt-max": rmax, "jitter": jitter,
            "outage": outage}
