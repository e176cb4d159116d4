#!/usr/bin/env python3
"""The vorelin-speedtest-report program over a real SQLite record: every figure of every host
against straight SQL over the record, escaping, the CSV beside the report, the run's texts, and
the exit status and message of each kind of call.

usage: report_cli_test.py PROGRAM RECORD_FIXTURE_SQL"""
import csv
import getpass
import os
import re
import shutil
import socket
import sqlite3
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import report_fixture as fx  # noqa: E402
from report_html_parser import ReportPage  # noqa: E402

PROGRAM = SCHEMA = None


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def run(args, env=None, cwd=None):
    full = dict(os.environ, TZ=fx.ZONE, **(env or {}))
    return subprocess.run([PROGRAM, *args], capture_output=True, text=True, env=full, cwd=cwd,
                          timeout=120)


class ReportOverRecord(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        fx.use_zone()
        cls.tmp = tempfile.TemporaryDirectory()
        cls.record = os.path.join(cls.tmp.name, "record.sqlite3")
        cls.start, cls.end = fx.build_main(cls.record, SCHEMA)
        cls.html_path = os.path.join(cls.tmp.name, "out", "报告.html")
        os.mkdir(os.path.dirname(cls.html_path))
        cls.result = run(["--record", cls.record, "--from", fx.SPAN_FROM, "--to", fx.SPAN_TO,
                          "-o", cls.html_path])
        with open(cls.html_path, encoding="utf-8") as f:
            cls.html = f.read()
        cls.page = ReportPage(cls.html)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_written_and_said_so(self):
        self.assertEqual(self.result.returncode, 0, self.result.stderr)
        self.assertIn(self.html_path, self.result.stdout)
        self.assertIn("报告.csv", self.result.stdout)

    def test_every_figure_of_every_host_matches_sql(self):
        db = sqlite3.connect(self.record)
        hosts = db.execute("SELECT DISTINCT list, host FROM samples").fetchall()
        db.close()
        rows = self.page.rows("hosts")
        self.assertEqual(len(rows), len(hosts))
        for list_name, host in hosts:
            with self.subTest(host=host):
                row = next(r for r in rows if r["host"] == host)
                want = fx.expected_figures(self.record, list_name, host, self.start, self.end)
                self.assertEqual(int(row["probes"]), want["probes"])
                self.assertEqual(int(row["answers"]), want["answers"])
                self.assertRegex(row["loss"], r"^\d+\.\d%$")
                self.assertAlmostEqual(float(row["loss"][:-1]), want["loss"], delta=0.05001)
                if want["answers"] == 0:
                    for key in ("rtt-min", "rtt-avg", "rtt-max", "jitter"):
                        self.assertEqual(row[key], "无")
                else:
                    self.assertEqual(int(row["rtt-min"]), want["rtt-min"])
                    self.assertEqual(int(row["rtt-max"]), want["rtt-max"])
                    self.assertRegex(row["rtt-avg"], r"^\d+\.\d$")
                    self.assertAlmostEqual(float(row["rtt-avg"]), want["rtt-avg"], delta=0.05001)
                    self.assertAlmostEqual(float(row["jitter"]), want["jitter"], delta=0.05001)
                count, first, last = want["outage"] or (0, 0, 0)
                if count == 0:
                    self.assertEqual(row["outage"], "无超时")
                else:
                    self.assertEqual(row["outage"], f"{count} 次，{fx.local_text(first)} 至 "
                                                    f"{fx.local_text(last)}")

    def test_the_outage_is_the_planted_one(self):
        row = next(r for r in self.page.rows("hosts") if r["host"] == "gz.node.example")
        self.assertTrue(row["outage"].startswith("125 次，2026-12-10 20:40:00"), row["outage"])

    def test_texts_from_lists_stay_text(self):
        self.assertNotIn("<script", self.html.lower())
        row = next(r for r in self.page.rows("hosts") if r["host"] == "gz.node.example")
        self.assertEqual(row["description"], "广州节点 " + fx.HOSTILE)
        alert = next(r for r in self.page.rows("alerts") if "丢包率" in r["detail"])
        self.assertIn(fx.HOSTILE, alert["detail"])
        self.assertNotIn("script", [tag for tag, _ in self.page.tags])

    def test_self_contained(self):
        self.assertEqual(self.html.count("<svg"), 3)  # one plot per server node
        for tag, attrs in self.page.tags:
            self.assertNotIn(tag, ("script", "link", "img", "iframe", "object", "embed"))
            for name, value in attrs.items():
                self.assertFalse(name.startswith("on"), (tag, name))
                self.assertNotIn(name, ("src", "href"), (tag, name))
        self.assertNotRegex(self.html, r"url\(|@import")
        self.assertIn('<meta charset="utf-8">', self.html)

    def test_nothing_about_the_user_or_the_machine(self):
        for private in (getpass.getuser(), socket.gethostname(), self.tmp.name, self.record):
            if len(private) >= 4:
                self.assertNotIn(private, self.html)

    def test_heading_facts(self):
        meta = self.page.meta
        self.assertEqual(meta["span"], f"{fx.SPAN_FROM} 至 {fx.SPAN_TO}（CST，UTC+08:00）")
        self.assertEqual(meta["user-type"], "电信用户，网通用户")
        self.assertRegex(meta["version"], r"^\d+\.\d+")
        self.assertEqual(meta["source"], "逐次测量结果")

    def test_router_reports(self):
        db = sqlite3.connect(self.record)
        count, first = db.execute(
            "SELECT count(*), min(time_ms) FROM samples WHERE router IS NOT NULL AND time_ms >= ? "
            "AND time_ms < ?", (self.start, self.end)).fetchone()
        db.close()
        routers = self.page.rows("routers")
        self.assertEqual(len(routers), 1)
        self.assertEqual(routers[0]["router"], "198.19.0.9 报告：目标主机不可达")
        self.assertEqual(int(routers[0]["count"]), count)
        self.assertIn(fx.local_text(first), routers[0].values())

    def test_csv_holds_every_result_of_the_span(self):
        path = self.html_path[:-len(".html")] + ".csv"
        with open(path, "rb") as f:
            raw = f.read()
        self.assertTrue(raw.startswith(b"\xef\xbb\xbf"))
        with open(path, encoding="utf-8-sig", newline="") as f:
            rows = list(csv.reader(f))
        self.assertEqual(rows[0][:3], ["时间戳（UTC 毫秒）", "本地时间", "列表"])
        db = sqlite3.connect(self.record)
        want = db.execute("SELECT time_ms, host, description, address, rtt_ms, ttl, router "
                          "FROM samples WHERE time_ms >= ? AND time_ms < ? ORDER BY time_ms",
                          (self.start, self.end)).fetchall()
        db.close()
        self.assertEqual(len(rows) - 1, len(want))
        for got, (t, host, description, address, rtt, ttl, router) in zip(rows[1:], want):
            if description.startswith(("=", "+", "-", "@")):
                description = "'" + description
            self.assertEqual(got[0], str(t))
            self.assertEqual(got[1], fx.local_text(t) + f".{t % 1000:03d}")
            self.assertEqual(got[3:], [host, description, address,
                                       "" if rtt is None else str(rtt), str(ttl), router or ""])


class CommandLine(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        fx.use_zone()
        cls.tmp = tempfile.TemporaryDirectory()
        cls.record = os.path.join(cls.tmp.name, "record.sqlite3")
        fx.build_main(cls.record, SCHEMA)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def path(self, name):
        return os.path.join(self.tmp.name, name)

    def test_wrong_usage_exits_2_with_chinese_usage(self):
        span = ["--record", self.record, "-o", self.path("u.html")]
        cases = [
            (["--bogus"], "无法识别的选项“--bogus”"),
            (["--last"], "选项 --last 的值"),
            (["--last", "5x"], "“5x”无效"),
            (["--last", "0h"], "“0h”无效"),
            (["--last", "-3d"], "无效"),
            (["--from", "2026-13-01 00:00"], "无效"),
            (["--from", "2026-02-30 10:00"], "无效"),
            (["--to", "yesterday"], "无效"),
            (["--last", "1h", "--from", fx.SPAN_FROM], "时间范围无效"),
            (["--from", fx.SPAN_TO, "--to", fx.SPAN_FROM], "时间范围无效"),
            (["-o", ""], "无效"),
            (["--help=yes"], "无效"),
        ]
        for args, words in cases:
            with self.subTest(args=args):
                r = run(span + args)
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertIn(words, r.stderr)
                self.assertIn("用法：vorelin-speedtest-report", r.stderr)
        self.assertFalse(os.path.exists(self.path("u.html")))

    def test_help(self):
        r = run(["--help"])
        self.assertEqual(r.returncode, 0)
        for option in ("--last", "--from", "--to", "--record", "-o", "--help", "退出状态"):
            self.assertIn(option, r.stdout)

    def test_nothing_in_range_exits_1_and_writes_nothing(self):
        cases = [
            (["--record", self.record, "--from", "2020-01-01 00:00", "--to", "2020-01-02 00:00"],
             "2020-01-01 00:00 至 2020-01-02 00:00 之间没有测量结果"),
            (["--record", self.path("none.sqlite3"), "--last", "1h"], "不存在"),
        ]
        for args, words in cases:
            with self.subTest(args=args):
                out = self.path("empty.html")
                r = run(args + ["-o", out])
                self.assertEqual(r.returncode, 1, r.stderr)
                self.assertIn(words, r.stderr)
                self.assertFalse(os.path.exists(out))
                self.assertFalse(os.path.exists(self.path("empty.csv")))
                self.assertEqual([n for n in os.listdir(self.tmp.name) if ".html." in n
                                  or ".csv." in n], [])

    def test_last_counts_back_from_now_in_the_default_record(self):
        home = self.path("home")
        data = os.path.join(home, "data")
        os.makedirs(os.path.join(data, "vorelin-speedtest"))
        fx.build_recent(os.path.join(data, "vorelin-speedtest", "record.sqlite3"), SCHEMA)
        work = self.path("work")
        os.mkdir(work)
        env = {"XDG_DATA_HOME": data, "HOME": home}
        r = run(["--last", "30m"], env=env, cwd=work)
        self.assertEqual(r.returncode, 0, r.stderr)
        written = sorted(os.listdir(work))
        self.assertEqual(len(written), 2, written)
        self.assertRegex(written[1], r"^vorelin-speedtest-report-\d{8}-\d{4}\.html$")
        self.assertEqual(written[0], written[1][:-5] + ".csv")
        page = ReportPage(read(os.path.join(work, written[1])))
        self.assertEqual(int(page.rows("hosts")[0]["probes"]), 599)
        # 2 minutes back holds fewer results; long before holds none.
        r = run(["--last", "2m", "-o", self.path("two.html")], env=env)
        self.assertEqual(r.returncode, 0, r.stderr)
        page = ReportPage(read(self.path("two.html")))
        self.assertIn(int(page.rows("hosts")[0]["probes"]), range(115, 121))
        # Without XDG_DATA_HOME the record is under ~/.local/share.
        os.makedirs(os.path.join(home, ".local"))
        os.symlink(data, os.path.join(home, ".local", "share"))
        r = run(["--last", "7d", "-o", self.path("seven.html")], env={"HOME": home})
        self.assertEqual(r.returncode, 0, r.stderr)

    def test_refuses_a_link_and_a_broken_record(self):
        target = self.path("precious.txt")
        with open(target, "w") as f:
            f.write("keep")
        link = self.path("link.html")
        os.symlink(target, link)
        span = ["--from", fx.SPAN_FROM, "--to", fx.SPAN_TO]
        r = run(["--record", self.record, "-o", link] + span)
        self.assertEqual(r.returncode, 3)
        self.assertIn("符号链接", r.stderr)
        self.assertEqual(read(target), "keep")
        self.assertTrue(os.path.islink(link))
        # A link where the CSV goes is refused as well, before anything is written.
        os.symlink(target, self.path("pair.csv"))
        r = run(["--record", self.record, "-o", self.path("pair.html")] + span)
        self.assertEqual(r.returncode, 3)
        self.assertIn("pair.csv", r.stderr)
        self.assertFalse(os.path.exists(self.path("pair.html")))
        self.assertEqual(read(target), "keep")

        garbage = self.path("garbage.sqlite3")
        with open(garbage, "wb") as f:
            f.write(b"this is not a database" * 100)
        r = run(["--record", garbage, "-o", self.path("g.html")] + span)
        self.assertEqual(r.returncode, 3)
        self.assertIn("无法读取测量记录文件", r.stderr)
        self.assertFalse(os.path.exists(self.path("g.html")))

    def test_full_disk_keeps_the_old_files_and_leaves_nothing_behind(self):
        if os.geteuid() != 0 or not shutil.which("unshare"):
            self.skipTest("needs root for a tmpfs in a mount namespace of its own")
        folder = self.path("small")
        os.mkdir(folder)
        # A 256 KiB file system, mounted only in this namespace; the CSV needs megabytes.
        script = ('mount -t tmpfs -o size=256k tmpfs "$1" || exit 99; echo old > "$1/r.csv"; '
                  '"$2" --record "$3" --from "$4" --to "$5" -o "$1/r.html"; rc=$?; '
                  'echo "files: $(ls -A "$1" | tr "\\n" " ")"; echo "csv: $(cat "$1/r.csv")"; '
                  'exit $rc')
        r = subprocess.run(["unshare", "--mount", "--propagation", "private", "sh", "-c", script,
                            "sh", folder, PROGRAM, self.record, fx.SPAN_FROM, fx.SPAN_TO],
                           capture_output=True, text=True, timeout=120,
                           env=dict(os.environ, TZ=fx.ZONE))
        if r.returncode == 99:
            self.skipTest("cannot mount a tmpfs here: " + r.stderr)
        self.assertEqual(r.returncode, 3, r.stdout + r.stderr)
        self.assertIn("写入时出错（磁盘可能已满）", r.stderr)
        self.assertIn("r.csv", r.stderr)
        self.assertIn("files: r.csv \n", r.stdout)
        self.assertIn("csv: old", r.stdout)

    def test_options_with_equals_and_the_record_left_untouched(self):
        before = os.stat(self.record).st_mtime_ns
        out = self.path("eq.html")
        r = run([f"--record={self.record}", f"--from={fx.SPAN_FROM}", f"--to={fx.SPAN_TO}",
                 f"--output={out}"])
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertTrue(os.path.exists(out))
        self.assertEqual(os.stat(self.record).st_mtime_ns, before)
        # Written again over itself: replaced whole.
        r = run(["--record", self.record, "--from", "2026-12-10 21:00", "--to", "2026-12-10 22:00",
                 "-o", out])
        self.assertEqual(r.returncode, 0, r.stderr)
        page = ReportPage(read(out))
        self.assertTrue(all(3590 <= int(r["probes"]) <= 3600 for r in page.rows("hosts")))


if __name__ == "__main__":
    PROGRAM, SCHEMA = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    unittest.main(argv=sys.argv[:1], verbosity=2)
