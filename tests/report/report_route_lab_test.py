#!/usr/bin/env python3
"""The report's routes against real packets: inside the lab (lab/run-in-lab with
tests/lab/route.conf) the report program traces the server nodes of a record that ends now,
behind their router chains, and the page shows each hop in order, a silent hop as "*", the hop
where loss begins (hop 3) marked, and a router that limits its own answers not blamed. Without
a usable helper, or with --no-trace, the report is still written and says why there is no route.

usage: report_route_lab_test.py PROGRAM PROGRAM_WITHOUT_HELPER RECORD_FIXTURE_SQL [PAGE_COPY]"""
import html.parser
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import report_fixture as fx  # noqa: E402

PROGRAM = BARE_PROGRAM = SCHEMA = PAGE_COPY = None
NODES = [("198.18.8.1", "按序各跳"), ("198.18.8.2", "第 3 跳起丢包"), ("198.18.8.3", "限速路由器")]


class Routes(html.parser.HTMLParser):
    """{address: {"summary", "source", "rows": [[cells], ...], "marked": [hop, ...]}}."""

    def __init__(self, page):
        super().__init__()
        self.sections, self.current, self.cell, self.field = {}, None, None, None
        self.feed(page)

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "section" and a.get("class") == "route":
            self.current = {"summary": "", "source": "", "rows": [], "marked": []}
            self.sections[a["data-address"]] = self.current
        elif self.current is None:
            return
        elif tag == "p" and a.get("class") in ("route-summary", "route-source"):
            self.field = a["class"][len("route-"):]
        elif tag == "tr":
            self.current["rows"].append([])
            if a.get("class") == "loss-begins":
                self.current["marked"].append(len(self.current["rows"]))
        elif tag == "td":
            self.cell = ""

    def handle_endtag(self, tag):
        if tag == "section":
            self.current = None
        elif tag == "p":
            self.field = None
        elif tag == "td" and self.cell is not None and self.current is not None:
            self.current["rows"][-1].append(self.cell)
            self.cell = None

    def handle_data(self, data):
        if self.current is None:
            return
        if self.cell is not None:
            self.cell += data
        elif self.field:
            self.current[self.field] += data


def make_record(path):
    db = fx.create(path, SCHEMA)
    now = int(time.time() * 1000)
    for address, description in NODES + [("198.18.8.5", "电信")]:
        h = fx.add_host(db, "telecom" if address == "198.18.8.5" else "server", address,
                        description, address)
        for i in range(60):
            db.execute("INSERT INTO fx_results VALUES (?,?,?,?,NULL)",
                       (now - 300_000 + i * 1000, h, 20, 57))
    db.commit()
    db.close()


def run(program, *args):
    return subprocess.run([program, *args], capture_output=True, text=True, timeout=120)


class ReportRoutesInTheLab(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="report-route-lab-")
        cls.record = os.path.join(cls.tmp, "record.sqlite3")
        make_record(cls.record)
        cls.page_path = os.path.join(cls.tmp, "report.html")
        start = time.monotonic()
        cls.result = run(PROGRAM, "--record", cls.record, "--last", "30m", "-o", cls.page_path)
        cls.seconds = time.monotonic() - start
        print(f"report with three traced nodes written in {cls.seconds:.1f} s "
              f"({os.environ.get('LAB_MODE')} sockets)", file=sys.stderr)
        with open(cls.page_path, encoding="utf-8") as f:
            cls.page = f.read()
        cls.routes = Routes(cls.page).sections
        if PAGE_COPY:
            shutil.copy(cls.page_path, PAGE_COPY)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def hops(self, address):
        return [row for row in self.routes[address]["rows"] if row]

    def test_written_with_a_route_for_each_server_node_only(self):
        self.assertEqual(self.result.returncode, 0, self.result.stderr)
        self.assertEqual(sorted(self.routes), [a for a, _ in NODES])
        for address, _ in NODES:
            self.assertIn("生成报告时跟踪", self.routes[address]["source"])

    def test_hops_in_order_with_a_silent_hop_as_star(self):
        hops = self.hops("198.18.8.1")
        self.assertEqual([h[0] for h in hops], ["1", "2", "3", "4", "5"])
        self.assertEqual([h[1] for h in hops],
                         ["198.19.8.1", "*", "198.19.8.3", "198.19.8.4", "198.18.8.1"])
        self.assertEqual(hops[1][3], "100.0%")
        self.assertIn("从不应答", hops[1][7])
        # About ten probes a hop, the host's hop included.
        self.assertEqual({h[2] for h in hops}, {"10"})
        self.assertEqual(self.routes["198.18.8.1"]["summary"], "到目标没有持续的丢包")
        self.assertEqual(self.routes["198.18.8.1"]["marked"], [])
        # The hops' configured delays, one way and back through the chain.
        self.assertGreaterEqual(float(hops[4][4]), 30.0)

    def test_loss_from_hop_3_is_marked_there(self):
        r = self.routes["198.18.8.2"]
        self.assertEqual(r["summary"], "从第 3 跳起丢包，持续到目标")
        hops = self.hops("198.18.8.2")
        self.assertEqual([h[1] for h in hops],
                         ["198.19.9.1", "198.19.9.2", "198.19.9.3", "198.19.9.4", "198.18.8.2"])
        marked = [hops[i - 2] for i in r["marked"]]  # rows count the header's row too
        self.assertEqual([h[0] for h in marked], ["3"])
        self.assertIn("丢包从此跳开始", marked[0][7])
        for h in hops[2:]:
            self.assertNotEqual(h[3], "0.0%", h)

    def test_a_router_limiting_its_answers_is_not_blamed(self):
        r = self.routes["198.18.8.3"]
        self.assertEqual(r["summary"], "到目标没有持续的丢包")
        self.assertEqual(r["marked"], [])
        hop2 = self.hops("198.18.8.3")[1]
        self.assertNotEqual(hop2[3], "0.0%")
        self.assertIn("没有延续到后面的各跳", hop2[7])

    def test_no_trace_reports_from_the_record_only(self):
        path = os.path.join(self.tmp, "no-trace.html")
        result = run(PROGRAM, "--record", self.record, "--last", "30m", "--no-trace", "-o", path)
        self.assertEqual(result.returncode, 0, result.stderr)
        routes = Routes(open(path, encoding="utf-8").read()).sections
        self.assertEqual(sorted(routes), [a for a, _ in NODES])
        for r in routes.values():
            self.assertIn("没有记录路由", r["summary"])
            self.assertEqual(r["rows"], [])

    def test_without_a_helper_the_report_says_so(self):
        installed = "/usr/libexec/vorelin-speedtest/echohelper"
        if os.path.exists(installed):
            self.skipTest(f"{installed} is installed: the bare program finds a helper")
        path = os.path.join(self.tmp, "no-helper.html")
        result = run(BARE_PROGRAM, "--record", self.record, "--last", "30m", "-o", path)
        self.assertEqual(result.returncode, 0, result.stderr)
        routes = Routes(open(path, encoding="utf-8").read()).sections
        for r in routes.values():
            self.assertEqual(r["summary"], "无法跟踪路由：找不到回显助手程序，请完整安装本程序。")
        # No folder names (which may name the user) go into the page.
        self.assertNotIn(os.path.dirname(BARE_PROGRAM), open(path, encoding="utf-8").read())


if __name__ == "__main__":
    PROGRAM, BARE_PROGRAM, SCHEMA = sys.argv[1:4]
    PAGE_COPY = sys.argv[4] if len(sys.argv) > 4 else None
    fx.use_zone()
    unittest.main(argv=sys.argv[:1], verbosity=2)
