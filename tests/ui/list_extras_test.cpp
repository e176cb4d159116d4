// What the window adds to its lists: copying and saving them, each row's details tooltip,
// and a host's latency history.
#include <arpa/inet.h>
#include <sys/resource.h>

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <csignal>
#include <memory>

#include "host_details.h"
#include "latency_history_window.h"
#include "latency_plot.h"
#include "list_actions.h"
#include "platform/qt/window_services.h"
#include "report_list_view.h"
#include "speedtest_dialog.h"
#include "tests/support/qt_support.h"
#include "tests/support/scoped.h"

namespace {

uint32_t Ip(const char* dotted) {
    in_addr a{};
    inet_pton(AF_INET, dotted, &a);
    return a.s_addr;
}

// A result as a worker posts it, handed straight to the handler; with a router's report, a
// lost probe that a router reported on.
void Deliver(SpeedTestDialog& dialog, uint32_t message, const char* dotted, int rtt,
             RouterReport router = {}) {
    auto record =
        std::make_unique<ProbeResult>(ProbeResult{Ip(dotted), rtt, rtt < 0 ? 0u : 57u, router});
    if (message == WM_PROBE_SERVER) dialog.OnProbeServer(Ip(dotted), std::move(record));
    if (message == WM_PROBE_TELECOM) dialog.OnProbeTelecom(Ip(dotted), std::move(record));
    if (message == WM_PROBE_NETCOM) dialog.OnProbeNetcom(Ip(dotted), std::move(record));
}

// Rows as the measurement writes them: an answering host with a Chinese description, a host
// that never answered, and one whose description holds a comma and quotes.
void FillRows(SpeedTestDialog& dialog) {
    struct Row {
        ReportListView* list;
        const char* cells[4];
    };
    const Row rows[] = {
        {dialog.TelecomListView(), {"198.18.3.1-上海电信", "25ms", "27ms(非常好)", "0.0%"}},
        {dialog.TelecomListView(), {"198.18.3.8-本地电信", "超时", "无", "100.0%"}},
        {dialog.TelecomListView(), {"198.18.3.7", "512ms", "480ms(糟糕)", "6.7%"}},
        {dialog.NetcomListView(), {"198.18.4.2-\"广州\",网通", "80ms", "81ms(非常好)", "20.0%"}},
    };
    for (const Row& r : rows) {
        const int row = r.list->AppendItem(QString::fromUtf8(r.cells[0]));
        for (int c = 1; c < 4; ++c) r.list->SetItemText(row, c, QString::fromUtf8(r.cells[c]));
    }
}

QPoint RowCentre(ReportListView* list, int row) {
    return QPoint(list->viewport()->width() / 2,
                  list->rowViewportPosition(row) + list->rowHeight(row) / 2);
}

// A double click as the mouse makes it: a click, then the second press.
void DoubleClick(ReportListView* list, int row) {
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, RowCentre(list, row));
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, RowCentre(list, row));
}

QAction* Action(ReportListView* list, const char* name) {
    return list->findChild<QAction*>(QString::fromLatin1(name));
}

// Copy and CSV add the jitter after the list's four columns; rows written straight into a list
// have no measurement behind them, so none.
const char kHeader[] = "服务器IP信息\t当前延时\t平均延时\t丢包率\t抖动\n";

}  // namespace

class ListExtrasTest : public QObject {
    Q_OBJECT

    QTemporaryDir workDir_;
    QStringList messages_;
    std::optional<support::ScopedWorkingDirectory> inWorkDir_;
    std::optional<support::ScopedMessageBoxService> boxService_;
    // Each test that asks for a file name sets its own answer; none is left for the next.
    std::optional<support::ScopedSaveFileService> saveService_;

private slots:
    void initTestCase() {
        QVERIFY(workDir_.isValid());
        // No host lists there: Run starts no worker.
        inWorkDir_.emplace(workDir_.path().toStdString());
        QVERIFY(inWorkDir_->ok());
        // A measurement record of this run's own, so the history starts empty.
        qputenv("XDG_DATA_HOME", workDir_.filePath(QStringLiteral("data")).toUtf8());
        boxService_.emplace(
            [this](const QString&, const QString& text) { messages_.append(text); });
    }
    void cleanupTestCase() {
        boxService_.reset();
        inWorkDir_.reset();
    }
    void init() {
        messages_.clear();
        saveService_.emplace(platform::SaveFileService{});
    }
    void cleanup() { saveService_.reset(); }

    void keysCopySelectedAndAllRows() {
        SpeedTestDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        FillRows(dialog);
        ReportListView* list = dialog.TelecomListView();
        QClipboard* clipboard = QGuiApplication::clipboard();

        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, RowCentre(list, 1));
        clipboard->clear();
        QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(clipboard->text(),
                 QString::fromUtf8(kHeader) +
                     QString::fromUtf8("198.18.3.8-本地电信\t超时\t无\t100.0%\t无\n"));

        QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
        const QString all =
            QString::fromUtf8(kHeader) + QString::fromUtf8(
                                             "198.18.3.1-上海电信\t25ms\t27ms(非常好)\t0.0%\t无\n"
                                             "198.18.3.8-本地电信\t超时\t无\t100.0%\t无\n"
                                             "198.18.3.7\t512ms\t480ms(糟糕)\t6.7%\t无\n");
        QCOMPARE(clipboard->text(), all);

        // A click selects a single row again, as the list always did.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, RowCentre(list, 2));
        QCOMPARE(list->selectionModel()->selectedRows().size(), 1);
        QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(clipboard->text(),
                 QString::fromUtf8(kHeader) +
                     QString::fromUtf8("198.18.3.7\t512ms\t480ms(糟糕)\t6.7%\t无\n"));

        // Nothing selected: the clipboard is left alone.
        dialog.ServerListView()->setFocus();
        clipboard->setText(QStringLiteral("kept"));
        QTest::keyClick(dialog.ServerListView(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(clipboard->text(), QStringLiteral("kept"));
    }

    void contextMenuCopiesListsUnderTheirTitles() {
        SpeedTestDialog dialog;
        FillRows(dialog);
        ReportListView* list = dialog.NetcomListView();
        std::unique_ptr<QMenu> menu(dialog.ListActions().MakeMenu(list));
        QVERIFY(menu);
        QStringList texts;
        for (QAction* a : menu->actions())
            texts.append(a->isSeparator() ? QString("-") : a->text());
        QCOMPARE(
            texts,
            (QStringList{
                QString::fromUtf8("复制选中行"), QString::fromUtf8("复制本列表全部行"),
                QString::fromUtf8("复制全部三个列表"), QString("-"),
                QString::fromUtf8("将三个列表保存为 CSV 文件…"), QString::fromUtf8("生成诊断报告…"),
                QString("-"), QString::fromUtf8("查看延时历史…"), QString::fromUtf8("路由跟踪"),
                QString("-"), QString::fromUtf8("清除测量记录…"), QString::fromUtf8("暂停提醒")}));
        // Every action shows its key in the menu.
        const QStringList keys = {QStringLiteral("Ctrl+C"),
                                  QStringLiteral("Ctrl+Shift+C"),
                                  QStringLiteral("Ctrl+Alt+C"),
                                  QString(),
                                  QStringLiteral("Ctrl+S"),
                                  QStringLiteral("Ctrl+R"),
                                  QString(),
                                  QStringLiteral("Ctrl+H"),
                                  QStringLiteral("Ctrl+T"),
                                  QString(),
                                  QStringLiteral("Ctrl+Shift+Del"),
                                  QStringLiteral("Ctrl+M")};
        QCOMPARE(menu->actions().size(), keys.size());
        for (int i = 0; i < keys.size(); ++i) {
            QAction* a = menu->actions()[i];
            QCOMPARE(a->shortcut().toString(QKeySequence::PortableText), keys[i]);
            if (!a->isSeparator()) QVERIFY(a->isShortcutVisibleInContextMenu());
        }
        QVERIFY(!menu->actions()[0]->isEnabled());  // nothing selected yet
        menu.reset();
        QVERIFY(Action(list, "copySelectedRows")->isEnabled());  // Ctrl+C works again

        QClipboard* clipboard = QGuiApplication::clipboard();
        Action(list, "copyListRows")->trigger();
        QCOMPARE(
            clipboard->text(),
            QString::fromUtf8(kHeader) +
                QString::fromUtf8("198.18.4.2-\"广州\",网通\t80ms\t81ms(非常好)\t20.0%\t无\n"));

        Action(list, "copyAllLists")->trigger();
        QCOMPARE(
            clipboard->text(),
            QString::fromUtf8("Vorelin服务器节点测速\n") + QString::fromUtf8(kHeader) +
                QString::fromUtf8("\n各地电信线路测速\n") + QString::fromUtf8(kHeader) +
                QString::fromUtf8("198.18.3.1-上海电信\t25ms\t27ms(非常好)\t0.0%\t无\n"
                                  "198.18.3.8-本地电信\t超时\t无\t100.0%\t无\n"
                                  "198.18.3.7\t512ms\t480ms(糟糕)\t6.7%\t无\n"
                                  "\n各地网通线路测速\n") +
                QString::fromUtf8(kHeader) +
                QString::fromUtf8("198.18.4.2-\"广州\",网通\t80ms\t81ms(非常好)\t20.0%\t无\n"));
    }

    void savesAllListsAsCsvWhole() {
        SpeedTestDialog dialog;
        FillRows(dialog);
        const QString path = QDir(workDir_.path()).filePath(QStringLiteral("结果.csv"));
        QString title, suggested, filter;
        QString answer = path;
        saveService_->Set([&](const QString& t, const QString& s, const QString& f) {
            title = t;
            suggested = s;
            filter = f;
            return answer;
        });
        QFile::remove(path);
        {
            QFile old(path);  // an earlier file of the same name is replaced
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write(QByteArray(5000, 'x'));
        }
        Action(dialog.ServerListView(), "saveAllListsCsv")->trigger();
        QCOMPARE(title, QString::fromUtf8("保存为 CSV 文件"));
        QCOMPARE(filter, QString::fromUtf8("CSV 文件 (*.csv)"));
        // In the documents folder, where the user finds it again.
        QVERIFY2(suggested.startsWith(
                     QDir(DocumentsFolder()).filePath(QString::fromUtf8("测速结果-"))) &&
                     suggested.endsWith(QLatin1String(".csv")),
                 qPrintable(suggested));
        QVERIFY(messages_.isEmpty());

        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QByteArray expected =
            "\xEF\xBB\xBF"
            "列表,服务器IP信息,当前延时,平均延时,丢包率,抖动\r\n"
            "各地电信线路测速,198.18.3.1-上海电信,25ms,27ms(非常好),0.0%,无\r\n"
            "各地电信线路测速,198.18.3.8-本地电信,超时,无,100.0%,无\r\n"
            "各地电信线路测速,198.18.3.7,512ms,480ms(糟糕),6.7%,无\r\n"
            "各地网通线路测速,\"198.18.4.2-\"\"广州\"\",网通\",80ms,81ms(非常好),20.0%,无\r\n";
        QCOMPARE(saved.readAll(), expected);
        // Nothing else is left beside it.
        QCOMPARE(QDir(workDir_.path()).entryList(QDir::Files),
                 QStringList{QString::fromUtf8("结果.csv")});

        // A folder that does not exist: a message in Chinese naming the file, nothing written.
        answer = QDir(workDir_.path()).filePath(QStringLiteral("missing/out.csv"));
        Action(dialog.ServerListView(), "saveAllListsCsv")->trigger();
        QCOMPARE(messages_.size(), 1);
        QCOMPARE(messages_[0],
                 QString::fromUtf8(
                     "无法保存文件“%1”：不能在该文件夹中创建文件（文件夹不存在或没有写入权限）。\n"
                     "文件没有写入，原有的同名文件保持不变。")
                     .arg(answer));
        QVERIFY(!QFile::exists(answer));

        // A write that fails part way (here the process may write no more than 64 bytes to a
        // file, as a full disk would refuse): told in Chinese, and the earlier file is kept.
        answer = path;
        {
            rlimit before{};
            QCOMPARE(getrlimit(RLIMIT_FSIZE, &before), 0);
            rlimit small = before;
            small.rlim_cur = 64;
            const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
            QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
            Action(dialog.ServerListView(), "saveAllListsCsv")->trigger();
            setrlimit(RLIMIT_FSIZE, &before);
            std::signal(SIGXFSZ, oldHandler);
        }
        QCOMPARE(messages_.size(), 2);
        QVERIFY2(messages_[1].startsWith(QString::fromUtf8("无法保存文件“%1”：").arg(path)) &&
                     messages_[1].endsWith(
                         QString::fromUtf8("\n文件没有写入，原有的同名文件保持不变。")),
                 qPrintable(messages_[1]));
        QFile kept(path);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), expected);
        QCOMPARE(QDir(workDir_.path()).entryList(QDir::Files),
                 QStringList{QString::fromUtf8("结果.csv")});

        // Cancelled: nothing happens.
        answer.clear();
        Action(dialog.ServerListView(), "saveAllListsCsv")->trigger();
        QCOMPARE(messages_.size(), 2);
        QFile::remove(path);
    }

    void refusesToSaveThroughASymbolicLink() {
        // A link planted in a shared folder under the name the user is about to choose, to
        // another file or to none yet: nothing may be written where it points.
        SpeedTestDialog dialog;
        FillRows(dialog);
        QDir dir(workDir_.path());
        QVERIFY(dir.mkpath(QStringLiteral("elsewhere")));
        const QString victim = dir.filePath(QStringLiteral("elsewhere/victim.txt"));
        {
            QFile file(victim);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("keep");
        }
        const QString absent = dir.filePath(QStringLiteral("elsewhere/planted.csv"));
        const QString toFile = dir.filePath(QStringLiteral("link.csv"));
        const QString dangling = dir.filePath(QStringLiteral("dangling.csv"));
        QVERIFY(QFile::link(victim, toFile));
        QVERIFY(QFile::link(absent, dangling));
        QString answer;
        platform::SetSaveFileService(
            [&](const QString&, const QString&, const QString&) { return answer; });
        for (const QString& path : {toFile, dangling}) {
            messages_.clear();
            answer = path;
            Action(dialog.ServerListView(), "saveAllListsCsv")->trigger();
            QCOMPARE(messages_.size(), 1);
            QCOMPARE(
                messages_[0],
                QString::fromUtf8("无法保存文件“%1”：该位置是一个符号链接，为防止文件被写到别处，"
                                  "不会通过链接写入。请另选一个文件名。\n"
                                  "文件没有写入，原有的同名文件保持不变。")
                    .arg(path));
            QVERIFY(QFileInfo(path).isSymLink());
        }
        QFile kept(victim);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("keep"));
        QVERIFY(!QFile::exists(absent));
        QCOMPARE(QDir(dir.filePath(QStringLiteral("elsewhere"))).entryList(QDir::Files),
                 QStringList{QStringLiteral("victim.txt")});
        // No temporary file left beside them either.
        QCOMPARE(dir.entryList({QStringLiteral("link.csv*"), QStringLiteral("dangling.csv*")},
                               QDir::Files | QDir::System, QDir::Name),
                 (QStringList{QStringLiteral("dangling.csv"), QStringLiteral("link.csv")}));
        QFile::remove(toFile);
        QFile::remove(dangling);
        QDir(dir.filePath(QStringLiteral("elsewhere"))).removeRecursively();
        messages_.clear();
    }

    void detailsTextFromStatistics_data() {
        QTest::addColumn<QByteArray>("stats");  // a ProbeStats, as bytes
        QTest::addColumn<QString>("report");
        QTest::addColumn<QString>("expected");
        auto row = [](const char* name, ProbeStats s, const char* report, const char* text) {
            QTest::newRow(name) << QByteArray(reinterpret_cast<const char*>(&s), sizeof s)
                                << QString::fromUtf8(report) << QString::fromUtf8(text);
        };
        // Results 35, lost, 45, 52: the averages truncate as the column's do.
        row("answers and a loss", {{}, 4, 52, 52, 35, 2, 2, 2, 1, 57, 132, 0}, "",
            "发送：4 次\n应答：3 次\n丢包：1 次\n最低延时：35ms\n最高延时：52ms\n平均延时：44ms\n"
            "最后 TTL：57\n最长连续应答：2 次");
        row("never answered", {{}, 3, -1, -1, -1, 0, 0, 3, 3, 0, 0, 0}, "",
            "发送：3 次\n应答：0 次\n丢包：3 次\n最低延时：无\n最高延时：无\n平均延时：无\n"
            "最后 TTL：无\n最长连续应答：0 次");
        row("last lost, a router's report", {{}, 6, -1, 20, 0, 5, 0, 6, 1, 0, 50, 0},
            "198.18.9.9 报告：目标不可达",
            "发送：6 次\n应答：5 次\n丢包：1 次\n最低延时：0ms\n最高延时：20ms\n平均延时：10ms\n"
            "最后 TTL：无\n最长连续应答：5 次\n198.18.9.9 报告：目标不可达");
    }
    void detailsTextFromStatistics() {
        QFETCH(QByteArray, stats);
        QFETCH(QString, report);
        QFETCH(QString, expected);
        ProbeStats s;
        std::memcpy(&s, stats.constData(), sizeof s);
        QCOMPARE(HostDetailsText(HostFigures{&s, std::nullopt}, report), expected);
    }

    void rowTooltipShowsDetailsAndFollowsResults() {
        SpeedTestDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.OnRun();
        Deliver(dialog, WM_PROBE_NETCOM, "198.18.4.1", 30);
        Deliver(dialog, WM_PROBE_NETCOM, "198.18.4.2", -1);
        ReportListView* list = dialog.NetcomListView();
        QCOMPARE(list->GetItemCount(), 2);

        const QPoint at = RowCentre(list, 1);
        QHelpEvent help(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(list->viewport(), &help);
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(
            QToolTip::text(),
            QString::fromUtf8("发送：1 次\n应答：0 次\n丢包：1 次\n最低延时：无\n最高延时：无\n"
                              "平均延时：无\n最后 TTL：无\n最长连续应答：0 次"));
        // It keeps up with the host while shown.
        Deliver(dialog, WM_PROBE_NETCOM, "198.18.4.2", 80);
        QTRY_COMPARE(
            QToolTip::text(),
            QString::fromUtf8("发送：2 次\n应答：1 次\n丢包：1 次\n最低延时：80ms\n最高延时：80ms\n"
                              "平均延时：80ms\n最后 TTL：57\n最长连续应答：1 次"));
        QToolTip::hideText();

        // A router's report about the host, which the row keeps, is the last line.
        Deliver(dialog, WM_PROBE_NETCOM, "198.18.4.2", -1, RouterReport{Ip("198.18.9.9"), 3, 1});
        QCOMPARE(list->GetRowToolTip(1), QString::fromUtf8("198.18.9.9 报告：目标主机不可达"));
        QCoreApplication::sendEvent(list->viewport(), &help);
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(
            QToolTip::text(),
            QString::fromUtf8("发送：3 次\n应答：1 次\n丢包：2 次\n最低延时：80ms\n最高延时：80ms\n"
                              "平均延时：80ms\n最后 TTL：无\n最长连续应答：1 次\n"
                              "198.18.9.9 报告：目标主机不可达"));
        QToolTip::hideText();

        // Below the last row there is nothing to tell.
        const QPoint empty(10, list->viewport()->height() - 2);
        QHelpEvent none(QEvent::ToolTip, empty, list->viewport()->mapToGlobal(empty));
        QCoreApplication::sendEvent(list->viewport(), &none);
        QTRY_VERIFY(!QToolTip::isVisible());
    }

    void historyAxisHoldsTheHighestWithRoundLabels() {
        LatencyPlot plot;
        for (int highest : {0, 1, 9, 21, 99, 100, 103, 250, 999, 4999, 65534}) {
            // The highest answer counts; a loss and what lies before the axis do not.
            plot.SetSamples({{0, highest * 3 + 1}, {1000, highest}, {2000, -1}}, 500, 61'000);
            const int top = plot.TopMs();
            QVERIFY2(top > highest && top % 4 == 0, qPrintable(QString::number(top)));
            // Each of the four grid steps is 1, 2 or 5 times a power of ten.
            int step = top / 4;
            while (step % 10 == 0) step /= 10;
            QVERIFY2(step == 1 || step == 2 || step == 5, qPrintable(QString::number(top)));
            // Not more than about twice the room needed.
            QVERIFY2(top <= std::max(20, (highest + highest / 10 + 1) * 5 / 2),
                     qPrintable(QString::number(top)));
        }
    }

    void doubleClickOpensALiveHistoryThatStopsWithTheMeasurement() {
        SpeedTestDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.OnRun();
        Deliver(dialog, WM_PROBE_TELECOM, "198.18.3.1", 25);
        Deliver(dialog, WM_PROBE_TELECOM, "198.18.3.2", 130);
        Deliver(dialog, WM_PROBE_TELECOM, "198.18.3.1", -1);
        ReportListView* list = dialog.TelecomListView();

        DoubleClick(list, 0);
        QCOMPARE(dialog.HistoryWindows().size(), 1);
        LatencyHistoryWindow* first = dialog.HistoryWindows()[0];
        QVERIFY(QTest::qWaitForWindowExposed(first));
        QCOMPARE(first->Address().NetworkOrder(), Ip("198.18.3.1"));
        QCOMPARE(first->windowTitle(), QString::fromUtf8("198.18.3.1 - 延时历史"));
        QCOMPARE(first->Samples().size(), size_t{2});
        QCOMPARE(first->Samples()[0].roundTrip, 25);
        QCOMPARE(first->Samples()[1].roundTrip, -1);
        QStringList figures = first->FiguresText().split(QLatin1Char('\n'));
        QCOMPARE(figures.size(), 7);
        QCOMPARE(figures[0], QString::fromUtf8("范围：10 分钟"));
        QCOMPARE(figures.mid(2),
                 QString::fromUtf8("最低延时：25ms\n平均延时：25ms\n最高延时：25ms\n丢包率：50.0%\n"
                                   "（丢包 1 次，共 2 次）")
                     .split(QLatin1Char('\n')));

        // New results reach the open window.
        Deliver(dialog, WM_PROBE_TELECOM, "198.18.3.1", 35);
        QTRY_COMPARE(first->Samples().size(), size_t{3});
        QCOMPARE(first->Samples()[2].roundTrip, 35);
        figures = first->FiguresText().split(QLatin1Char('\n'));
        QCOMPARE(figures.mid(2),
                 QString::fromUtf8("最低延时：25ms\n平均延时：30ms\n最高延时：35ms\n丢包率：33.3%\n"
                                   "（丢包 1 次，共 3 次）")
                     .split(QLatin1Char('\n')));

        // Another host gets a window of its own; the same host brings its window forward.
        DoubleClick(list, 1);
        DoubleClick(list, 0);
        QCOMPARE(dialog.HistoryWindows().size(), 2);

        // Stop: the windows stand still, whatever arrives late.
        dialog.OnRun();
        Deliver(dialog, WM_PROBE_TELECOM, "198.18.3.1", 40);
        first->Refresh();
        QCOMPARE(first->Samples().size(), size_t{3});
        QVERIFY(first->FiguresText().endsWith(QString::fromUtf8("已停止")));

        // Esc closes one window.
        QPointer<LatencyHistoryWindow> closing = first;
        QTest::keyClick(first, Qt::Key_Escape);
        QTRY_VERIFY(closing.isNull());
        QCOMPARE(dialog.HistoryWindows().size(), 1);
        QVERIFY(dialog.isVisible());
    }
};

QTEST_MAIN(ListExtrasTest)
#include "list_extras_test.moc"
