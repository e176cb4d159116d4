#!/usr/bin/env python3
"""Opens a report in a real headless Chromium and checks that it renders: a screenshot that
is not blank and shows the plots' colours, and a printout (PDF) of more than one page.

usage: report_browser_test.py PROGRAM RECORD_FIXTURE_SQL SCREENSHOT.png"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import report_fixture as fx  # noqa: E402

BLUE, RED = (0x1F, 0x5F, 0xBF), (0xD6, 0x27, 0x28)


def histogram(png):
    """{(r, g, b): pixels} of a picture, from ImageMagick."""
    out = subprocess.run(["convert", png, "-alpha", "off", "-format", "%c", "histogram:info:-"],
                         capture_output=True, text=True, check=True, timeout=120).stdout
    counts = {}
    for line in out.splitlines():
        m = re.match(r"\s*(\d+):\s*\(\s*(\d+),\s*(\d+),\s*(\d+)", line)
        if m:
            counts[tuple(int(v) for v in m.group(2, 3, 4))] = int(m.group(1))
    return counts


def near(colour, target, tolerance=40):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, target))


def chromium(*args):
    profile = tempfile.mkdtemp(prefix="report-chromium-")
    try:
        return subprocess.run(["chromium", "--headless", "--no-sandbox", "--disable-gpu",
                               "--hide-scrollbars", f"--user-data-dir={profile}", *args],
                              capture_output=True, text=True, timeout=120)
    finally:
        shutil.rmtree(profile, ignore_errors=True)


def main():
    program, schema, screenshot = sys.argv[1:4]
    if not shutil.which("chromium"):
        print("chromium is missing (scripts/setup.sh installs it)", file=sys.stderr)
        return 1
    fx.use_zone()
    with tempfile.TemporaryDirectory() as tmp:
        record = os.path.join(tmp, "record.sqlite3")
        fx.build_main(record, schema)
        page = os.path.join(tmp, "report.html")
        r = subprocess.run([program, "--record", record, "--from", fx.SPAN_FROM, "--to",
                            fx.SPAN_TO, "-o", page], capture_output=True, text=True, timeout=120,
                           env=dict(os.environ, TZ=fx.ZONE))
        if r.returncode != 0:
            print(r.stderr, file=sys.stderr)
            return 1
        if os.path.exists(screenshot):
            os.unlink(screenshot)
        shot = chromium("--window-size=1100,1800", f"--screenshot={screenshot}", "file://" + page)
        if not os.path.exists(screenshot):
            print("no screenshot:", shot.stderr, file=sys.stderr)
            return 1
        counts = histogram(screenshot)
        total = sum(counts.values())
        white = sum(n for c, n in counts.items() if min(c) >= 250)
        blue = sum(n for c, n in counts.items() if near(c, BLUE))
        red = sum(n for c, n in counts.items() if near(c, RED, 60))
        print(f"screenshot {screenshot}: {len(counts)} colours, {100 * (total - white) / total:.1f}% "
              f"not white, {blue} plot-blue and {red} loss-red pixels")
        failures = []
        if len(counts) < 50 or (total - white) < total * 0.05:
            failures.append("the page looks blank")
        if blue < 2000:
            failures.append("no round-trip plot drawn")
        if red < 50:
            failures.append("no losses drawn")

        pdf = os.path.join(tmp, "report.pdf")
        chromium("--no-pdf-header-footer", f"--print-to-pdf={pdf}", "file://" + page)
        if not os.path.exists(pdf):
            failures.append("no printout")
        else:
            with open(pdf, "rb") as f:
                pages = len(re.findall(rb"/Type\s*/Page[^s]", f.read()))
            print(f"printout: {pages} pages")
            if pages < 2:
                failures.append(f"printout has {pages} pages")
        for failure in failures:
            print("FAIL:", failure, file=sys.stderr)
        return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
