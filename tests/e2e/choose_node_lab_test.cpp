// Choosing a node with real ICMP in the lab network: the recommendation passes over a fast
// node that loses probes, holds its choice for a minute between two nodes 1 ms apart, and
// sorting puts 超时 after every figure.
#include <QAbstractButton>
#include <QDir>
#include <QHeaderView>
#include <QTemporaryDir>
#include <QtTest>
#include <fstream>

#include "echo/echo_service.h"
#include "node_choice.h"
#include "platform/qt/window_services.h"
#include "report_list_view.h"
#include "res/resource.h"
#include "speedtest_dialog.h"

namespace {

// Opens in binary mode so the "\n" line ends reach the file unchanged, and writes relative to the
// current directory, which initTestCase has already moved into the temporary directory.
void WriteFile(const char* name, const std::string& content) {
    std::ofstream(name, std::ios::binary) << content;
}

// Reads the column in the view's current row order, so after a header click the list shows the
// sorted order that the checks compare against.
QStringList Column(const ReportListView* list, int column) {
    QStringList out;
    for (int row = 0; row < list->GetItemCount(); ++row) out << list->GetItemText(row, column);
    return out;
}

void ClickHeader(ReportListView* list, int column) {
    QHeaderView* header = list->horizontalHeader();
    // Aims at the middle of the section, using viewport coordinates, which is where the header
    // takes its clicks.
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                    header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
}

// The node the line names ("推荐节点：198.18.0.22-clean（…"), or empty.
QString Named(const QString& text) {
    // The placeholder "推荐节点：正在测量" has no full-width "（", so it gives an empty name; callers treat
    // empty as "no choice yet".
    const qsizetype open = text.indexOf(QStringLiteral("（"));
    const QString prefix = QStringLiteral("推荐节点：");
    if (open < 0 || !text.startsWith(prefix)) return {};
    return text.mid(prefix.size(), open - prefix.size());
}

}  // namespace

class ChooseNodeLabTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString oldDir_;
    QStringList boxes_;

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        oldDir_ = QDir::currentPath();
        // The dialog reads its ini files from the current directory, so the move must come before
        // any dialog is built; cleanupTestCase moves back.
        QDir::setCurrent(dir_.path());
        WriteFile("ipList_vr_ctc.ini", "198.18.0.21-lossy-fast\n198.18.0.22-clean\n");
        WriteFile("iplist_vr_cnc.ini", "198.18.0.22-clean\n198.18.0.23-clean-1ms-slower\n");
        WriteFile("ipList_ctc.ini",
                  "198.18.0.24-silent\n198.18.0.25-slow\n198.18.0.26-fast\n198.18.0.23-x\n");
        WriteFile("ipList_cnc.ini", "");
        // Collects message box texts instead of showing them, so each test can end by checking
        // that none appeared.
        platform::SetMessageBoxService(
            [this](const QString&, const QString& text) { boxes_ << text; });
        const platform::EchoServiceStatus echo = platform::StartEchoService();
        QVERIFY2(echo.ok, platform::DescribeStartFailure(echo).c_str());
    }
    void cleanupTestCase() {
        // Cleared before leaving, since the lambda captures this test object.
        platform::SetMessageBoxService({});
        QDir::setCurrent(oldDir_);
    }

    void cleanNodeBeatsALossyFasterOneAndTimeOutsSortLast() {
        SpeedTestDialog dialog;
        dialog.show();
        dialog.OnCommand(IDC_RUN);
        QTRY_VERIFY_WITH_TIMEOUT(
            dialog.Choice().RecommendationText().startsWith(QStringLiteral("推荐节点：正在测量")),
            5000);

        // Sorting the telecom list while it measures: 超时 after every figure, both ways.
        ReportListView* telecom = dialog.TelecomListView();
        // All four telecom entries get rows because none of them is in the telecom server list.
        QTRY_COMPARE_WITH_TIMEOUT(telecom->GetItemCount(), 4, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(Column(telecom, 1).contains(QStringLiteral("超时")), 10000);
        ClickHeader(telecom, 1);
        QTRY_COMPARE_WITH_TIMEOUT(Column(telecom, 1).last(), QStringLiteral("超时"), 3000);
        // Only the silent host shows 超时, so it must be the single last entry after sorting,
        // whichever direction the click sets.
        QCOMPARE(Column(telecom, 1).count(QStringLiteral("超时")), 1);
        ClickHeader(telecom, 1);
        QTRY_COMPARE_WITH_TIMEOUT(Column(telecom, 1).last(), QStringLiteral("超时"), 3000);
        ClickHeader(telecom, 2);
        // In the average column, 无 sorts after every figure, just as 超时 does in column 1.
        QTRY_COMPARE_WITH_TIMEOUT(Column(telecom, 2).last(), QStringLiteral("无"), 3000);
        QCOMPARE(Column(telecom, 0).first(), QStringLiteral("198.18.0.26-fast"));

        // About 30 s of results: the clean node, never the one that loses a fifth.
        QTRY_VERIFY_WITH_TIMEOUT(!Named(dialog.Choice().RecommendationText()).isEmpty(), 90000);
        QCOMPARE(Named(dialog.Choice().RecommendationText()), QStringLiteral("198.18.0.22-clean"));
        QVERIFY2(dialog.Choice().RecommendationText().contains(QStringLiteral("丢包率 0.0%")),
                 qPrintable(dialog.Choice().RecommendationText()));
        ReportListView* server = dialog.ServerListView();
        // The marked row of the server list must be the same node the recommendation text names.
        QCOMPARE(server->GetItemText(server->RowOfItem(server->MarkedItem()), 0),
                 QStringLiteral("198.18.0.22-clean"));
        dialog.OnCommand(IDC_RUN);
        QVERIFY(boxes_.isEmpty());
    }

    void choiceHoldsForAMinuteBetweenNodesOneMsApart() {
        SpeedTestDialog dialog;
        dialog.show();
        // The netcom radio switches the server list to iplist_vr_cnc.ini, so the choice lies
        // between .22 and .23; the prefix check accepts either one.
        static_cast<QAbstractButton*>(dialog.GetDlgItem(IDC_USER_NETCOM))->click();
        dialog.OnCommand(IDC_RUN);
        QTRY_VERIFY_WITH_TIMEOUT(!Named(dialog.Choice().RecommendationText()).isEmpty(), 90000);
        const QString first = Named(dialog.Choice().RecommendationText());
        QVERIFY2(first.startsWith(QStringLiteral("198.18.0.2")),
                 qPrintable(dialog.Choice().RecommendationText()));
        QElapsedTimer minute;
        minute.start();
        int looks = 0;
        // Checks every 500 ms for a full minute. Requiring more than 60 looks shows the checks
        // really covered the whole span.
        while (minute.elapsed() < 60000) {
            QTest::qWait(500);
            QCOMPARE(Named(dialog.Choice().RecommendationText()), first);
            ++looks;
        }
        QVERIFY(looks > 60);
        dialog.OnCommand(IDC_RUN);
        QVERIFY(boxes_.isEmpty());
    }
};

QTEST_MAIN(ChooseNodeLabTest)
#include "choose_node_lab_test.moc"
