// What helps to choose a node: a window that grows with its lists, sorting by a header click,
// the recommended node, jitter in copy and details, and the lists' empty-state lines.
#include "node_choice.h"

#include <arpa/inet.h>

#include <QAbstractButton>
#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "host_details.h"
#include "list_actions.h"
#include "platform/qt/window_services.h"
#include "report_list_view.h"
#include "res/resource.h"
#include "speedtest_dialog.h"

namespace {

// Returns the address in network byte order, as inet_pton writes it, so it can be compared with
// what the dialog stores and reports.
uint32_t Ip(const char* dotted) {
    in_addr a{};
    inet_pton(AF_INET, dotted, &a);
    return a.s_addr;
}

// Calls the dialog's handler directly instead of posting a message. An answer carries TTL 57 and a
// loss (negative rtt) carries 0, with no router report. A message matching none of the three
// branches drops the record.
void Deliver(SpeedTestDialog& dialog, uint32_t message, const char* dotted, int rtt) {
    auto record =
        std::make_unique<ProbeResult>(ProbeResult{Ip(dotted), rtt, rtt < 0 ? 0u : 57u, {}});
    if (message == WM_PROBE_SERVER) dialog.OnProbeServer(Ip(dotted), std::move(record));
    if (message == WM_PROBE_TELECOM) dialog.OnProbeTelecom(Ip(dotted), std::move(record));
    if (message == WM_PROBE_NETCOM) dialog.OnProbeNetcom(Ip(dotted), std::move(record));
}

// Reads the cells in display order, rows 0 to GetItemCount()-1, so after a sort it shows the
// sorted order.
QStringList Column(const ReportListView* list, int column) {
    QStringList out;
    for (int row = 0; row < list->GetItemCount(); ++row) out << list->GetItemText(row, column);
    return out;
}

// Clicks the middle of the section in the header viewport's coordinates. sectionViewportPosition
// already allows for horizontal scrolling.
void ClickHeader(ReportListView* list, int column) {
    QHeaderView* header = list->horizontalHeader();
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                    header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
}

// A relative path resolves against the current directory, which initTestCase sets to workDir_. If
// the open fails, the failure is recorded and nothing is written.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

}  // namespace

class NodeChoiceTest : public QObject {
    Q_OBJECT

    QTemporaryDir workDir_;
    // The directory to return to in cleanupTestCase.
    QString previousDir_;
    // The texts of the message boxes the dialog asked for, collected instead of shown.
    QStringList messages_;

private slots:
    // Working in the empty temporary folder means no host list files exist, so Run starts no
    // worker and rows come only from Deliver.
    void initTestCase() {
        QVERIFY(workDir_.isValid());
        previousDir_ = QDir::currentPath();
        QVERIFY(QDir::setCurrent(workDir_.path()));  // no host lists: Run starts no worker
        platform::SetMessageBoxService(
            [this](const QString&, const QString& text) { messages_.append(text); });
    }
    // Restores the message box service and the directory that initTestCase replaced.
    void cleanupTestCase() {
        platform::SetMessageBoxService({});
        QDir::setCurrent(previousDir_);
    }
    // Removes the files, not folders, a previous test left in the working folder, such as the host
    // lists emptyListsSayWhy writes. Otherwise those lists would load into the next dialog.
    void init() {
        messages_.clear();
        for (const QString& name : QDir(workDir_.path()).entryList(QDir::Files)) {
            QFile::remove(QDir(workDir_.path()).filePath(name));
        }
    }

    // 25 rows a list, at the template's size and enlarged: no horizontal scroll bar, the lists
    // share the added height, the label column takes the added width.
    void windowGrowsWithItsLists() {
        // Server and telecom rows answer, while every netcom row times out. All three lists
        // therefore hold 25 rows, enough for a vertical scroll bar.
        SpeedTestDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.OnCommand(IDC_RUN);
        for (int i = 1; i <= 25; ++i) {
            const QByteArray host = "198.18.3." + QByteArray::number(i);
            Deliver(dialog, WM_PROBE_SERVER, ("198.18.1." + QByteArray::number(i)).constData(), i);
            Deliver(dialog, WM_PROBE_TELECOM, host.constData(), i);
            Deliver(dialog, WM_PROBE_NETCOM, ("198.18.4." + QByteArray::number(i)).constData(), -1);
        }
        ReportListView* lists[] = {dialog.ServerListView(), dialog.TelecomListView(),
                                   dialog.NetcomListView()};
        const QSize base = dialog.size();
        // The dialog opens at its minimum size, so growing it is the only way to test resizing.
        QCOMPARE(base, dialog.minimumSize());
        int heights[3], labels[3];
        for (int i = 0; i < 3; ++i) {
            ReportListView* list = lists[i];
            // Lets pending layout and column resizing run before the scroll bars and widths are
            // read.
            QCoreApplication::processEvents();
            QTRY_VERIFY(list->verticalScrollBar()->isVisible());
            QVERIFY(!list->horizontalScrollBar()->isVisible());
            int columns = 0;
            for (int c = 0; c < 4; ++c) columns += list->columnWidth(c);
            // The four columns fill the viewport exactly, which is why no horizontal scroll bar
            // appears.
            QCOMPARE(columns, list->viewport()->width());
            heights[i] = list->height();
            labels[i] = list->columnWidth(0);
        }
        const QRect run = dialog.GetDlgItem(IDC_RUN)->geometry();
        const QRect website = dialog.GetDlgItem(IDC_WEBSITE)->geometry();

        // 300 extra pixels of height, shared by three lists, give each list 100 more. The 200
        // extra pixels of width all go to column 0.
        dialog.resize(base + QSize(200, 300));
        QCoreApplication::processEvents();
        for (int i = 0; i < 3; ++i) {
            ReportListView* list = lists[i];
            QCOMPARE(list->height(), heights[i] + 100);
            // Waits with QTRY because the column widths follow the resize after further events.
            QTRY_COMPARE(list->columnWidth(0), labels[i] + 200);
            QVERIFY(!list->horizontalScrollBar()->isVisible());
        }
        // Below the lists everything moved down; the buttons on the right kept their margin.
        QCOMPARE(dialog.GetDlgItem(IDC_RUN)->geometry(), run.translated(0, 300));
        QCOMPARE(dialog.GetDlgItem(IDC_WEBSITE)->geometry(), website.translated(200, 300));
        const QLabel* line = dialog.Choice().RecommendationLine();
        // The recommendation line sits directly below the server list, 2 pixels narrower than it.
        QCOMPARE(line->geometry().top(), lists[0]->geometry().bottom() + 1);
        QCOMPARE(line->width(), lists[0]->width() - 2);

        // Back at the template's size, everything is where it was.
        dialog.resize(base);
        QCoreApplication::processEvents();
        for (int i = 0; i < 3; ++i) QCOMPARE(lists[i]->height(), heights[i]);
        QCOMPARE(dialog.GetDlgItem(IDC_RUN)->geometry(), run);
    }

    // Checks that header clicks cycle through ascending, descending and unsorted, and compare
    // values rather than text.
    void headerClicksSortNumbersAsNumbers() {
        SpeedTestDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.OnCommand(IDC_RUN);
        // First answers in this order; 9ms must sort before 10ms and 100ms, 超时 and 无 last.
        Deliver(dialog, WM_PROBE_TELECOM, "198.18.3.20", 100);
        Deliver(dialog, WM_PROBE_TELECOM, "198.18.3.3", -1);
        Deliver(dialog, WM_PROBE_TELECOM, "198.18.3.100", 9);
        Deliver(dialog, WM_PROBE_TELECOM, "198.18.3.7", 10);
        ReportListView* list = dialog.TelecomListView();
        const QStringList firstAnswers = Column(list, 0);
        QCOMPARE(firstAnswers,
                 (QStringList{"198.18.3.20", "198.18.3.3", "198.18.3.100", "198.18.3.7"}));

        // -1 means no sort column: rows stay in arrival order.
        QCOMPARE(list->SortColumn(), -1);
        ClickHeader(list, 2);
        QCOMPARE(list->SortColumn(), 2);
        QVERIFY(list->horizontalHeader()->isSortIndicatorShown());
        QCOMPARE(list->horizontalHeader()->sortIndicatorOrder(), Qt::AscendingOrder);
        // The entry for a host with no average stays last in both ascending and descending order.
        QCOMPARE(Column(list, 2),
                 (QStringList{"9ms(非常好)", "10ms(非常好)", "100ms(很好)", "无"}));
        ClickHeader(list, 2);
        QCOMPARE(list->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
        QCOMPARE(Column(list, 2),
                 (QStringList{"100ms(很好)", "10ms(非常好)", "9ms(非常好)", "无"}));
        // A third click on the same header removes the sort and restores arrival order.
        ClickHeader(list, 2);
        QCOMPARE(list->SortColumn(), -1);
        QVERIFY(!list->horizontalHeader()->isSortIndicatorShown());
        QCOMPARE(Column(list, 0), firstAnswers);

        // The label sorts by address, not as text.
        ClickHeader(list, 0);
        // Sorting numerically by address puts 3 before 20 and 100, where sorting as text would
        // not.
        QCOMPARE(Column(list, 0),
                 (QStringList{"198.18.3.3", "198.18.3.7", "198.18.3.20", "198.18.3.100"}));
        ClickHeader(list, 1);
        // The timeout entry sorts last, after every number of ms.
        QCOMPARE(Column(list, 1), (QStringList{"9ms", "10ms", "100ms", "超时"}));

        // Results keep arriving into the right rows; the order follows within a second, not
        // at once, and the selected host stays selected.
        list->selectRow(0);  // 198.18.3.100, 9ms
        QCOMPARE(list->GetItemText(list->currentRow(), 0), QStringLiteral("198.18.3.100"));
        // The new result updates the host's existing row at once, while row 0 still holds it; the
        // row moves only at the next re-sort.
        Deliver(dialog, WM_PROBE_TELECOM, "198.18.3.100", 300);
        QCOMPARE(list->GetItemText(0, 0), QStringLiteral("198.18.3.100"));
        QCOMPARE(list->GetItemText(0, 1), QStringLiteral("300ms"));
        // Waits up to 5 seconds for the re-sort, which must follow within a second.
        QTRY_COMPARE_WITH_TIMEOUT(Column(list, 1), (QStringList{"10ms", "100ms", "300ms", "超时"}),
                                  5000);
        const QModelIndexList selected = list->selectionModel()->selectedRows();
        QCOMPARE(selected.size(), 1);
        QCOMPARE(list->GetItemText(selected[0].row(), 0), QStringLiteral("198.18.3.100"));

        // The details and history follow the host, not the row number.
        const int row = selected[0].row();
        // AddressOfRow and RowDetails follow the host in its current row, so its sent count of 2
        // covers both results.
        QCOMPARE(dialog.AddressOfRow(list, row),
                 std::optional(platform::Ipv4Address::FromNetworkOrder(Ip("198.18.3.100"))));
        QVERIFY(dialog.RowDetails(list, row)->startsWith(QStringLiteral("发送：2 次")));
        QVERIFY(messages_.isEmpty());
    }

    // The measurement clock is supplied by the test and moves forward 1000 per simulated second.
    // The time-based parts of the recommendation therefore do not depend on real time.
    void recommendsTheCleanNodeAndHoldsIt() {
        SpeedTestDialog dialog;
        int64_t now = 1'000'000;
        dialog.SetMeasurementClock([&now] { return now; });
        QLabel* line = dialog.Choice().RecommendationLine();
        QCOMPARE(dialog.Choice().RecommendationText(),
                 QStringLiteral("推荐节点：按“运行”开始测量，约 30 秒后给出推荐。"));
        dialog.OnCommand(IDC_RUN);
        ReportListView* list = dialog.ServerListView();
        // A fast node that loses a fifth of its probes, a clean slower one, a clean one 1 ms
        // slower than that which later turns 1 ms faster.
        auto second = [&](int s) {
            now += 1000;
            Deliver(dialog, WM_PROBE_SERVER, "198.18.1.1", s % 5 == 0 ? -1 : 20);
            // Node .2 answers in 61 ms and .3 in 62 ms until second 100; after that their times
            // swap. Node .1 loses every fifth probe, a 20% loss rate.
            Deliver(dialog, WM_PROBE_SERVER, "198.18.1.2", s < 100 ? 61 : 62);
            Deliver(dialog, WM_PROBE_SERVER, "198.18.1.3", s < 100 ? 62 : 61);
            dialog.Choice().UpdateRecommendation();
        };
        // After 29 seconds, one second of the 30 needed is still missing, so no row is marked yet
        // (MarkedItem is -1).
        for (int s = 1; s < 30; ++s) second(s);
        QCOMPARE(dialog.Choice().RecommendationText(),
                 QStringLiteral("推荐节点：正在测量，约 1 秒后给出推荐。"));
        QCOMPARE(list->MarkedItem(), -1);
        second(30);
        QCOMPARE(dialog.Choice().RecommendationText(),
                 QString::fromUtf8("推荐节点：198.18.1.2（平均 61ms，丢包率 0.0%，"
                                   "抖动 0ms，最近 30 秒）"));
        QCOMPARE(list->MarkedItem(), 1);
        // The line shows what fits its width; the whole sentence is its tooltip and its name
        // for screen readers.
        QVERIFY(line->fontMetrics().horizontalAdvance(line->text()) <=
                line->contentsRect().width());
        QCOMPARE(line->accessibleName(), dialog.Choice().RecommendationText());
        QVERIFY(line->text().startsWith(QStringLiteral("推荐节点：198.18.1.2（平均 61ms")));
        // RowOfItem maps the item to its current row, so the mark color can be found on any
        // column, before and after sorting.
        QCOMPARE(list->item(list->RowOfItem(1), 3)->background().color(),
                 ReportListView::MarkColor());
        // Sorted, the tint stays with the row.
        ClickHeader(list, 1);
        QCOMPARE(list->item(list->RowOfItem(1), 0)->background().color(),
                 ReportListView::MarkColor());
        // From second 100 onward, .3 is 1 ms faster, yet every check through second 399 still
        // finds .2 named.
        for (int s = 31; s < 400; ++s) {
            second(s);
            QVERIFY2(dialog.Choice().RecommendationText().contains(QStringLiteral("198.18.1.2（")),
                     qPrintable(dialog.Choice().RecommendationText()));
        }
        // By second 399 the window the recommendation reports on is 5 minutes, not the full run.
        QVERIFY2(dialog.Choice().RecommendationText().endsWith(QStringLiteral("最近 5 分钟）")),
                 qPrintable(dialog.Choice().RecommendationText()));
        // Stopped: the line keeps the last choice.
        dialog.OnCommand(IDC_RUN);
        dialog.Choice().UpdateRecommendation();
        QVERIFY(dialog.Choice().RecommendationText().contains(QStringLiteral("198.18.1.2（")));
    }

    // Results 20, 30, a loss and 26 give an average of 76/3 = 25 ms, a loss rate of 1/4 = 25.0%,
    // and jitter (10+4)/2 = 7.0 ms. The jitter is the mean difference between successive answers,
    // skipping the loss.
    void jitterInDetailsAndCopy() {
        SpeedTestDialog dialog;
        dialog.OnCommand(IDC_RUN);
        for (int rtt : {20, 30, -1, 26}) Deliver(dialog, WM_PROBE_NETCOM, "198.18.4.1", rtt);
        ReportListView* list = dialog.NetcomListView();
        // The list shows four columns, but copying adds the jitter as a fifth.
        QCOMPARE(list->columnCount(), 4);
        QVERIFY2(dialog.RowDetails(list, 0)->endsWith(QStringLiteral("\n抖动：7.0ms")),
                 qPrintable(*dialog.RowDetails(list, 0)));
        list->findChild<QAction*>(QStringLiteral("copyListRows"))->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QString::fromUtf8("服务器IP信息\t当前延时\t平均延时\t丢包率\t抖动\n"
                                   "198.18.4.1\t26ms\t25ms(非常好)\t25.0%\t7.0ms\n"));
    }

    // Each list gets its own empty reason: a file missing except under a different letter case, a
    // file with only a comment, and a folder standing where a file should be.
    void emptyListsSayWhy() {
        // The folder appears in the texts with native separators, as the dialog writes it.
        const QString folder = QDir::toNativeSeparators(workDir_.path());
        // The server file under another case, an empty telecom file, a folder for netcom.
        WriteFile(QStringLiteral("iplist_VR_ctc.ini"), "198.18.1.1-上海\n");
        WriteFile(QStringLiteral("ipList_ctc.ini"), "; only a comment\n");
        QVERIFY(QDir().mkdir(QStringLiteral("ipList_cnc.ini")));
        {
            SpeedTestDialog dialog;
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            const NodeChoice& choice = dialog.Choice();
            QCOMPARE(
                choice.EmptyText(dialog.ServerListView()),
                QStringLiteral("找不到主机列表文件 ipList_vr_ctc.ini（在文件夹 %1 中）。\n"
                               "该文件夹中有 iplist_VR_ctc.ini，与 ipList_vr_ctc.ini 只差大小写："
                               "请把它改名为 ipList_vr_ctc.ini。")
                    .arg(folder));
            QCOMPARE(
                choice.EmptyText(dialog.TelecomListView()),
                QStringLiteral("主机列表文件 ipList_ctc.ini（在文件夹 %1 中）没有主机：每行写一个"
                               "地址，例如“198.18.1.10-上海电信一号”。")
                    .arg(folder));
            QCOMPARE(choice.EmptyText(dialog.NetcomListView()),
                     QStringLiteral("找不到主机列表文件 ipList_cnc.ini（在文件夹 %1 中）。")
                         .arg(folder));
            for (ReportListView* list :
                 {dialog.ServerListView(), dialog.TelecomListView(), dialog.NetcomListView()}) {
                // The label covers exactly the list's viewport and lets mouse clicks through. Its
                // text is also the list's accessible description.
                QLabel* label = choice.EmptyLabel(list);
                QVERIFY(label->isVisible());
                QCOMPARE(label->text(), choice.EmptyText(list));
                QCOMPARE(list->accessibleDescription(), label->text());
                // Over the list's rows, clicks going through to the list.
                QCOMPARE(label->geometry(), QRect(list->viewport()->mapTo(&dialog, QPoint()),
                                                  list->viewport()->size()));
                QVERIFY(label->testAttribute(Qt::WA_TransparentForMouseEvents));
            }
            // The netcom user type reads the other server file, which is missing too.
            dialog.GetDlgItem(IDC_USER_NETCOM)->setFocus();
            // Switching user type makes the server list read the netcom server file, which is also
            // absent.
            static_cast<QAbstractButton*>(dialog.GetDlgItem(IDC_USER_NETCOM))->click();
            QVERIFY(choice.EmptyText(dialog.ServerListView())
                        .startsWith(QStringLiteral("找不到主机列表文件 iplist_vr_cnc.ini")));
            // A row hides the line; the list going empty again shows it.
            dialog.OnCommand(IDC_RUN);
            Deliver(dialog, WM_PROBE_TELECOM, "198.18.3.1", 5);
            QVERIFY(!choice.EmptyLabel(dialog.TelecomListView())->isVisible());
            QVERIFY(dialog.TelecomListView()->accessibleDescription().isEmpty());
            // Stopping and then starting again clears the lists, so the telecom label shows once
            // more. The final command stops the run before the dialog is destroyed.
            dialog.OnCommand(IDC_RUN);
            dialog.OnCommand(IDC_RUN);
            QVERIFY(choice.EmptyLabel(dialog.TelecomListView())->isVisible());
            dialog.OnCommand(IDC_RUN);
        }
        // The netcom folder is removed here because init deletes only files.
        QVERIFY(QDir().rmdir(QStringLiteral("ipList_cnc.ini")));
        // Files with hosts: no line.
        WriteFile(QStringLiteral("ipList_vr_ctc.ini"), "198.18.1.1-上海\n");
        SpeedTestDialog dialog;
        QVERIFY(dialog.Choice().EmptyText(dialog.ServerListView()).isEmpty());
        QVERIFY(!dialog.Choice().EmptyLabel(dialog.ServerListView())->isVisible());
        // Every reason appears in the labels, never in a message box.
        QVERIFY(messages_.isEmpty());  // never a message box for it
    }
};

QTEST_MAIN(NodeChoiceTest)
#include "node_choice_test.moc"
