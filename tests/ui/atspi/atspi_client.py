#!/usr/bin/env python3
"""Reads the window through AT-SPI, as a screen reader does, and operates its context menu.

Exits 0 when everything was found; prints what it read."""
import sys
import time

import pyatspi

DEADLINE = time.time() + 40


def walk(node, depth=0):
    yield node, depth
    try:
        count = node.childCount
    except Exception:
        return
    for i in range(count):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        if child is not None:
            yield from walk(child, depth + 1)


def app_of(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        a = desktop.getChildAtIndex(i)
        try:
            if a is not None and a.get_process_id() == pid:
                return a
        except Exception:
            pass
    return None


def find_all(root, pred):
    return [n for n, _ in walk(root) if pred(n)]


def main():
    pid = int(sys.argv[1])
    failures = []
    app = None
    while time.time() < DEADLINE and app is None:
        app = app_of(pid)
        time.sleep(0.5)
    if app is None:
        print("no application with pid", pid)
        return 1

    def role(n):
        return n.getRoleName()

    # Wait until the window and its open menu are on the bus.
    items = []
    while time.time() < DEADLINE:
        items = find_all(app, lambda n: role(n) in ("menu item", "check menu item"))
        if items:
            break
        time.sleep(0.5)
    for n, d in walk(app):
        print("  " * d + f"[{role(n)}] {n.name!r}")

    window = find_all(app, lambda n: n.name.startswith("Vorelin 测速辅助工具"))
    if not window:
        failures.append("main window")
    tables = {n.name for n in find_all(app, lambda n: role(n) == "table")}
    for title in ("Vorelin服务器节点测速", "各地电信线路测速", "各地网通线路测速"):
        if title not in tables:
            failures.append("list " + title)
    line = find_all(app, lambda n: role(n) == "label" and n.name.startswith("推荐节点："))
    if not line:
        failures.append("recommendation line")
    # A list without a host-list file says so, readable as a line of its own.
    empty = find_all(app, lambda n: role(n) == "label"
                     and n.name.startswith("找不到主机列表文件 ipList_cnc.ini"))
    if not empty:
        failures.append("empty-state line")
    buttons = {n.name for n in find_all(app, lambda n: role(n) == "push button")}
    if "停止" not in buttons:
        failures.append("Run/Stop button")

    wanted = {
        "复制选中行": "Ctrl+C",
        "复制本列表全部行": "Ctrl+Shift+C",
        "复制全部三个列表": "Ctrl+Alt+C",
        "将三个列表保存为 CSV 文件…": "Ctrl+S",
        "查看延时历史…": "Ctrl+H",
    }
    by_name = {n.name: n for n in items}
    for name, key in wanted.items():
        item = by_name.get(name)
        if item is None:
            failures.append("menu item " + name)
            continue
        action = item.queryAction()
        keys = [action.getKeyBinding(i) for i in range(action.nActions)]
        print(f"menu item {name!r}: actions {[action.getName(i) for i in range(action.nActions)]}"
              f" keys {keys}")
        if not any(key.lower().replace(" ", "") in k.lower().replace(" ", "") for k in keys):
            failures.append(f"key {key} of {name}")

    # Operate the menu through the bus: copy this list's rows.
    copy = by_name.get("复制本列表全部行")
    if copy is not None:
        action = copy.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        index = names.index("press") if "press" in names else 0
        if not action.doAction(index):
            failures.append("doAction on the menu item")

    # The menu opens again: open the history of the selected row, a window of its own.
    history = []
    while time.time() < DEADLINE and not history:
        # The closing menu may still be listed for a moment: press until the window is there
        # (it opens once; pressing again brings it forward).
        for item in [n for n in find_all(app, lambda n: role(n) == "menu item")
                     if n.name == "查看延时历史…"]:
            try:
                item.queryAction().doAction(0)
            except Exception:
                pass
        history = find_all(app, lambda n: role(n) in ("frame", "dialog", "window")
                           and n.name.endswith("延时历史"))
        time.sleep(0.5)
    if not history:
        failures.append("history window")
        for i in range(app.childCount):
            print("top level:", role(app.getChildAtIndex(i)), repr(app.getChildAtIndex(i).name))
    else:
        for n, d in walk(history[0]):
            print("  " * d + f"[{role(n)}] {n.name!r}")

    if failures:
        print("MISSING:", ", ".join(failures))
        return 1
    print("all found")
    return 0


sys.exit(main())
