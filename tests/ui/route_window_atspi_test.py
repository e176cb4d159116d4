#!/usr/bin/python3
"""Reads the route view through AT-SPI, as a screen reader does: the table of hops and the line
that says where loss begins must be found by their accessible names, and hold the figures.
Usage: route_window_atspi_test.py APP (run inside a D-Bus session with a display)."""
import subprocess
import sys
import time

import pyatspi


def find(node, predicate):
    if predicate(node):
        return node
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            found = find(child, predicate)
            if found is not None:
                return found
    return None


def main():
    # On the X display xvfb-run gives (the offscreen platform has no accessibility bridge).
    env = dict(__import__("os").environ, QT_QPA_PLATFORM="xcb", QT_ACCESSIBILITY="1",
               QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    # The accessibility bus and its registry start on demand: first, so that the program finds
    # them when it starts.
    desktop = pyatspi.Registry.getDesktop(0)
    desktop.childCount
    app = subprocess.Popen([sys.argv[1]], env=env)
    try:
        table = summary = None
        deadline = time.time() + 30
        while time.time() < deadline and (table is None or summary is None):
            desktop = pyatspi.Registry.getDesktop(0)
            for i in range(desktop.childCount):
                node = desktop.getChildAtIndex(i)
                if node is None:
                    continue
                table = table or find(node, lambda n: n.getRoleName() == "table"
                                      and n.name == "各跳的统计")
                summary = summary or find(node, lambda n: n.name == "丢包从何处开始")
            time.sleep(0.2)
        assert table is not None, "no table named 各跳的统计"
        assert summary is not None, "no line named 丢包从何处开始"
        line = summary.description
        assert line == "从第 3 跳起丢包，持续到目标", line
        cells = table.queryTable()
        assert cells.nRows == 4, cells.nRows
        headers = [cells.getColumnDescription(c) for c in range(cells.nColumns)]
        assert headers[:4] == ["跳", "地址", "已发送", "丢包率"], headers
        row3 = [cells.getAccessibleAt(2, c).name for c in range(4)]
        assert row3 == ["3", "198.19.9.3", "10", "50.0%"], row3
        print("route view through AT-SPI: table", cells.nRows, "rows;", line)
    finally:
        app.terminate()
        app.wait()


if __name__ == "__main__":
    main()
