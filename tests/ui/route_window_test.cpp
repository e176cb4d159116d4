// The route view: its lines, its summary and tooltips from a trace's results, and how the
// lists open it (context menu and Ctrl+T).
#include "route_window.h"

#include <arpa/inet.h>
#include <sqlite3.h>

#include <QAccessible>
#include <QAction>
#include <QDir>
#include <QMenu>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "list_actions.h"
#include "platform/qt/window_services.h"
#include "record/recorder.h"
#include "report_list_view.h"
#include "speedtest_dialog.h"

namespace {

// Converts a dotted literal to the uint32_t address in network byte order that the dialog's
// OnProbe callbacks take as their first argument.
uint32_t Ip(const char* dotted) { return inet_addr(dotted); }
// The result of Parse is dereferenced without a check, so only well-formed literals may be passed.
platform::Ipv4Address Addr(const char* dotted) { return *platform::Ipv4Address::Parse(dotted); }

// A null `from` stands for an unanswered probe: the kind becomes kNone, the address is default and
// the time is -1, whatever `ms` and `kind` were given. For example, Hop(2, nullptr, 0) gives {2,
// kNone, Ipv4Address(), -1}.
HopResult Hop(int ttl, const char* from, int32_t ms,
              HopResult::Kind kind = HopResult::Kind::kTimeExceeded) {
    return {static_cast<uint8_t>(ttl), from ? kind : HopResult::Kind::kNone,
            from ? Addr(from) : platform::Ipv4Address(), from ? ms : -1};
}

// Every cell of the row must have an item, because its text is read without a check. The cells
// come back in column order so they can be compared with a '|'-split expectation.
QStringList Line(QTableWidget* table, int row) {
    QStringList cells;
    for (int c = 0; c < table->columnCount(); ++c) cells.append(table->item(row, c)->text());
    return cells;
}

// The rows of `sql` over the record at `path`, each as "a|b|c" (NULL as "NULL").
QStringList Rows(const std::string& path, const char* sql) {
    // On a failed open or prepare, the list holds one line with SQLite's error message, so a
    // failing comparison shows the cause rather than an empty result.
    QStringList rows;
    sqlite3* db = nullptr;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW) {
            QStringList cells;
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
                // sqlite3_column_text yields null for a NULL column, which becomes the literal
                // "NULL" so it can be told apart from an empty text.
                cells.append(text ? QString::fromUtf8(text) : QStringLiteral("NULL"));
            }
            rows.append(cells.join(QLatin1Char('|')));
        }
    } else {
        rows.append(QString::fromUtf8(sqlite3_errmsg(db)));
    }
    // Both calls also run on the failure path, where `st` may still be null.
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
}

QString AccessibleName(QWidget* widget) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    // Gives an empty name when the widget has no accessible interface, so a comparison fails
    // instead of dereferencing null.
    return face ? face->text(QAccessible::Name) : QString();
}

}  // namespace

class RouteWindowTest : public QObject {
    Q_OBJECT

    QTemporaryDir workDir_;
    QString previousDir_;

private slots:
    void initTestCase() {
        QVERIFY(workDir_.isValid());
        previousDir_ = QDir::currentPath();
        QVERIFY(QDir::setCurrent(workDir_.path()));  // no host lists: Run starts no worker
        // Message boxes are swallowed so that no modal box blocks the tests.
        platform::SetMessageBoxService([](const QString&, const QString&) {});
    }
    void cleanupTestCase() {
        platform::SetMessageBoxService({});
        QDir::setCurrent(previousDir_);
    }

    void linesFiguresAndTheSilentHop() {
        RouteWindow window(Addr("198.18.8.1"), QStringLiteral("198.18.8.1-上海"), nullptr, false);
        QCOMPARE(window.windowTitle(), QString::fromUtf8("198.18.8.1-上海 - 路由跟踪"));
        QCOMPARE(window.SummaryText(), QString::fromUtf8("正在探测各跳……"));
        QTableWidget* table = window.Table();
        QStringList headers;
        for (int c = 0; c < table->columnCount(); ++c)
            headers.append(table->horizontalHeaderItem(c)->text());
        QCOMPARE(headers, QString::fromUtf8("跳|地址|已发送|丢包率|最近延时|平均延时|最好延时|"
                                            "最差延时|抖动")
                              .split('|'));
        // Hop 1 answers 10, 14 and 11 ms and then loses one probe. That makes 4 sent and 25.0%
        // lost, with 11 ms last, 35/3 = 11.7 ms average, best 10 and worst 14. The jitter is
        // (|14-10| + |11-14|) / 2 = 3.5 ms.
        for (int32_t ms : {10, 14, 11}) window.Record(Hop(1, "198.19.8.1", ms));
        window.Record(Hop(1, nullptr, 0));
        // A hop that never answers shows "*", 100.0% loss and empty time columns.
        for (int i = 0; i < 4; ++i) window.Record(Hop(2, nullptr, 0));
        // No probe has reached the target yet, so the summary does not judge loss.
        QCOMPARE(window.SummaryText(), QString::fromUtf8("目标尚未应答"));
        for (int i = 0; i < 4; ++i)
            window.Record(Hop(3, "198.18.8.1", 30, HopResult::Kind::kReached));
        QCOMPARE(table->rowCount(), 3);
        QCOMPARE(Line(table, 0),
                 QString::fromUtf8("1|198.19.8.1|4|25.0%|11ms|11.7ms|10ms|14ms|3.5ms").split('|'));
        QCOMPARE(Line(table, 1), QString::fromUtf8("2|*|4|100.0%|||||").split('|'));
        QCOMPARE(Line(table, 2),
                 QString::fromUtf8("3|198.18.8.1|4|0.0%|30ms|30.0ms|30ms|30ms|0.0ms").split('|'));
        QCOMPARE(table->item(1, 1)->toolTip(),
                 QString::fromUtf8("此跳从不应答：该路由器不回复超时消息，这不表示丢包。"));
        // Hop 1 lost one probe in four, the later hops that answer lost none: not to blame.
        QCOMPARE(table->item(0, 3)->toolTip(),
                 QString::fromUtf8("此跳的丢包没有延续到后面的各跳：\n多为路由器限制了自身应答的"
                                   "速率，经过它的数据包并未丢失。"));
        QCOMPARE(window.SummaryText(), QString::fromUtf8("到目标没有持续的丢包"));
        // A hop with no loss gets no tooltip.
        QVERIFY(table->item(2, 0)->toolTip().isEmpty());
    }

    // Hops 1 and 2 answer all ten rounds. Hops 3 to 5 each lose the odd rounds, so loss begins at
    // hop 3 and lasts through the target at hop 5. Only the row where loss begins (index 2) gets
    // the tooltip; hop 4's row stays without one.
    void theSummarySaysWhereLossBeginsAndTheHopSaysSo() {
        RouteWindow window(Addr("198.18.8.2"), QStringLiteral("198.18.8.2"), nullptr, false);
        for (int i = 0; i < 10; ++i) {
            window.Record(Hop(1, "198.19.9.1", 1));
            window.Record(Hop(2, "198.19.9.2", 2));
            for (int ttl = 3; ttl <= 5; ++ttl) {
                const bool lost = i % 2 == 1;
                window.Record(
                    Hop(ttl,
                        lost       ? nullptr
                        : ttl == 5 ? "198.18.8.2"
                                   : "198.19.9.3",
                        10 * ttl,
                        ttl == 5 ? HopResult::Kind::kReached : HopResult::Kind::kTimeExceeded));
            }
        }
        QCOMPARE(window.SummaryText(), QString::fromUtf8("从第 3 跳起丢包，持续到目标"));
        QCOMPARE(window.Table()->item(2, 0)->toolTip(),
                 QString::fromUtf8("丢包从此跳开始，并持续到目标。"));
        QVERIFY(window.Table()->item(3, 0)->toolTip().isEmpty());
        // What a screen reader is told: the table's name, the line's name and the line itself.
        QCOMPARE(AccessibleName(window.Table()), QString::fromUtf8("各跳的统计"));
        auto* summary = window.findChild<QWidget*>(QStringLiteral("routeSummary"));
        QVERIFY(summary);
        QCOMPARE(AccessibleName(summary), QString::fromUtf8("丢包从何处开始"));
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(summary);
        QCOMPARE(face->text(QAccessible::Description),
                 QString::fromUtf8("从第 3 跳起丢包，持续到目标"));
    }

    void theListsOpenItFromTheMenuAndWithCtrlT() {
        SpeedTestDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // The lists must be running before OnProbeNetcom results are added as rows.
        dialog.OnRun();
        // Loopback rows: the traces this test starts never leave the machine.
        for (const char* host : {"127.0.0.1", "127.0.0.2"}) {
            auto record = std::make_unique<ProbeResult>(ProbeResult{Ip(host), 1, 64, {}});
            dialog.OnProbeNetcom(Ip(host), std::move(record));
        }
        ReportListView* list = dialog.NetcomListView();
        QCOMPARE(list->GetItemCount(), 2);
        std::unique_ptr<QMenu> menu(dialog.ListActions().MakeMenu(list));
        QAction* route = nullptr;
        for (QAction* action : menu->actions()) {
            if (action->objectName() == QStringLiteral("routeTrace")) route = action;
        }
        QVERIFY(route);
        QCOMPARE(route->text(), QString::fromUtf8("路由跟踪"));
        QCOMPARE(route->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_T));
        QVERIFY(route->isShortcutVisibleInContextMenu());
        // The menu is built before any row is selected.
        QVERIFY(!route->isEnabled());  // no row chosen yet
        // Only destroying the menu re-enables the action here, and the action pointer is still
        // used after the reset.
        menu.reset();
        QVERIFY(route->isEnabled());  // the shortcut works again once a row is chosen

        // Clicks the middle of the given row in the viewport, which selects it the way a user
        // would.
        auto click = [list](int row) {
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                              QPoint(list->viewport()->width() / 2,
                                     list->rowViewportPosition(row) + list->rowHeight(row) / 2));
        };
        click(1);
        QTest::keyClick(list, Qt::Key_T, Qt::ControlModifier);
        // QTRY is used because the window may appear only after queued events are processed.
        QTRY_COMPARE(dialog.RouteWindows().size(), 1);
        RouteWindow* second = dialog.RouteWindows().first();
        QCOMPARE(second->Address(), Addr("127.0.0.2"));
        // Another host: a window of its own; the same host again: the same window.
        click(0);
        menu.reset(dialog.ListActions().MakeMenu(list));
        QVERIFY(route->isEnabled());
        route->trigger();
        QCOMPARE(dialog.RouteWindows().size(), 2);
        QCOMPARE(dialog.OpenRoute(list, 1), second);
        QCOMPARE(dialog.RouteWindows().size(), 2);
        // Closing one ends it (and its probing); the other stays.
        second->close();
        // The window is removed from the dialog's list only after events are processed, hence the
        // wait.
        QTRY_COMPARE(dialog.RouteWindows().size(), 1);
        // This second OnRun toggles the measurement to Stop.
        dialog.OnRun();  // Stop: the route view goes on
        QCOMPARE(dialog.RouteWindows().size(), 1);
    }

    // What a route window shows goes into the record under its row's host, when it closes
    // (and every 10 s while open), for a report written later.
    void itsSnapshotGoesIntoTheRecord() {
        SpeedTestDialog dialog;
        QVERIFY(dialog.Recorder());
        dialog.OnRun();
        auto result = std::make_unique<ProbeResult>(ProbeResult{Ip("127.0.0.3"), 1, 64, {}});
        dialog.OnProbeNetcom(Ip("127.0.0.3"), std::move(result));
        // The measurement is stopped before the route window opens; the row remains for OpenRoute.
        dialog.OnRun();
        ReportListView* list = dialog.NetcomListView();
        QCOMPARE(list->GetItemCount(), 1);
        RouteWindow* window = dialog.OpenRoute(list, 0);
        QVERIFY(window);
        // Rows already present are counted first, because the window's own probing can write
        // snapshots before the hand-made hops arrive.
        const int before = Rows(dialog.Recorder()->Path(), "SELECT * FROM routes").size();
        // Two hops as a trace has them (the window's own loopback probes may add to them).
        window->Record(Hop(1, "198.19.8.1", 2));
        window->Record(Hop(2, "127.0.0.3", 4, HopResult::Kind::kReached));
        window->close();
        // The flush makes the snapshot written on close visible to a separate read-only
        // connection.
        dialog.Recorder()->Flush();
        const QStringList rows = Rows(dialog.Recorder()->Path(),
                                      "SELECT list, host, address, hop, loss_begins FROM routes "
                                      "WHERE address = '127.0.0.3' ORDER BY time_ms, hop");
        QVERIFY2(rows.size() >= before + 1, qPrintable(rows.join(QLatin1Char('\n'))));
        QVERIFY2(rows.contains(QStringLiteral("netcom|127.0.0.3|127.0.0.3|1|0")),
                 qPrintable(rows.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(RouteWindowTest)
#include "route_window_test.moc"
