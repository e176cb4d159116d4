// The window measuring real hosts of the lab network: Run, results into rows, Stop, the user
// type, the single-host test and the delete button, driven as a user would.
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "platform/echo_service.h"
#include "platform/qt/window_services.h"
#include "report_list_view.h"
#include "res/resource.h"
#include "speedtest_dialog.h"

namespace {

// GBK bytes: 上海 and 节点.
const char kShanghaiGbk[] = "\xC9\xCF\xBA\xA3";
const char kNodeGbk[] = "\xBD\xDA\xB5\xE3";

void WriteFile(const QString& name, const std::string& content) {
    std::ofstream(name.toStdString(), std::ios::binary) << content;
}

QStringList Column(ReportListView* list, int column) {
    QStringList out;
    for (int row = 0; row < list->GetItemCount(); ++row) out << list->GetItemText(row, column);
    return out;
}

int RowOf(ReportListView* list, const QString& label) {
    for (int row = 0; row < list->GetItemCount(); ++row) {
        if (list->GetItemText(row, 0) == label) return row;
    }
    return -1;
}

// The lab's delays come on top of scheduling on a busy machine, so a time reads the configured
// delay or a little more, never less.
bool Near(const QString& text, int delayMs, const QString& suffix = QString(), int slackMs = 15) {
    static const QRegularExpression number(QStringLiteral("^(\\d+)ms"));
    const auto m = number.match(text);
    if (!m.hasMatch() || !text.endsWith(suffix)) return false;
    const int ms = m.captured(1).toInt();
    return ms >= delayMs && ms <= delayMs + slackMs;
}

int ThreadCount() {
    return static_cast<int>(
        QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

}  // namespace

class MeasureWindowLabTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    QString oldDir_;
    QStringList boxes_;

    int ProbesOf(const SpeedTestDialog& dialog, const char* dotted) {
        for (const auto& [address, stats] : dialog.Measurement().Stats()) {
            if (DottedAddress(address) == dotted) return stats.probes;
        }
        return 0;
    }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        oldDir_ = QDir::currentPath();
        QDir::setCurrent(dir_.path());
        WriteFile("ipList_vr_ctc.ini", std::string("[ctc]\r\n198.18.0.1 - ") + kShanghaiGbk + " " +
                                           kNodeGbk + "\r\n198.18.0.2-node2\r\n");
        WriteFile("iplist_vr_cnc.ini", "198.18.0.6-cnc\n");
        // The telecom list is UTF-8, as a Linux editor writes it.
        WriteFile("ipList_ctc.ini",
                  "198.18.0.3 - 广州\n198.18.0.4-behind-router\n198.18.0.5-silent\n"
                  "198.18.0.1-again\n");
        WriteFile("ipList_cnc.ini", "198.18.0.7-slow\n198.18.0.8-halfloss\n");
        platform::SetMessageBoxService(
            [this](const QString&, const QString& text) { boxes_ << text; });
        const platform::EchoServiceStatus echo = platform::StartEchoService();
        QVERIFY2(echo.ok, echo.cause.c_str());
    }

    void cleanupTestCase() {
        platform::SetMessageBoxService({});
        QDir::setCurrent(oldDir_);
    }

    void runFillsTheListsStopFreezesThemAndTheUserTypeSwitchesServers() {
        SpeedTestDialog dialog;
        dialog.show();
        auto* run = dialog.GetDlgItem(IDC_RUN);
        auto* server = dialog.ServerListView();
        auto* telecom = dialog.TelecomListView();
        auto* netcom = dialog.NetcomListView();

        dialog.OnCommand(IDC_RUN);
        QCOMPARE(dialog.GetDlgItemText(IDC_RUN), QStringLiteral("停止"));
        QVERIFY(!dialog.GetDlgItem(IDC_USER_NETCOM)->isEnabled());
        // Past the silent host's first 5000 ms time-out, and past the half-loss host's first
        // lost probe for a worker that starts as late as half a second (idle poll): 0.5 s, one
        // round trip and pause, then the 5000 ms time-out.
        QTest::qWait(7000);

        // Server nodes of the telecom group, labelled with their descriptions.
        QStringList serverLabels = Column(server, 0);
        serverLabels.sort();
        QCOMPARE(serverLabels, (QStringList{"198.18.0.1-上海节点", "198.18.0.2-node2"}));
        const int fast = RowOf(server, "198.18.0.1-上海节点");
        // The current column is one probe: a loaded machine may add to it, so it is only held
        // to its form and a loose bound; the average below is held to the delay.
        QVERIFY2(Near(server->GetItemText(fast, 1), 35, QString(), 100),
                 qPrintable(server->GetItemText(fast, 1)));
        QVERIFY2(Near(server->GetItemText(fast, 2), 35, "(非常好)"),
                 qPrintable(server->GetItemText(fast, 2)));
        QCOMPARE(server->GetItemText(fast, 3), QStringLiteral("0.0%"));
        const int slower = RowOf(server, "198.18.0.2-node2");
        QVERIFY(Near(server->GetItemText(slower, 2), 120, "(很好)"));
        // About one result a second: 1000 ms pause plus the round trip, from a start within
        // the first half second.
        const int probes = ProbesOf(dialog, "198.18.0.1");
        QVERIFY2(probes >= 5 && probes <= 7, qPrintable(QString::number(probes)));

        // 198.18.0.1 is also in the telecom list: it is measured once, in the server list.
        QCOMPARE(RowOf(telecom, "198.18.0.1-again"), -1);
        const int guangzhou = RowOf(telecom, "198.18.0.3-广州");
        QVERIFY(guangzhou >= 0);
        QVERIFY(Near(telecom->GetItemText(guangzhou, 2), 200, "(良好)"));
        // The router's report gets a row of its own, under the router's address.
        const int router = RowOf(telecom, "198.19.0.4");
        QVERIFY(router >= 0);
        QVERIFY(Near(telecom->GetItemText(router, 1), 10));
        QCOMPARE(RowOf(telecom, "198.18.0.4-behind-router"), -1);
        const int silent = RowOf(telecom, "198.18.0.5-silent");
        QVERIFY(silent >= 0);
        QCOMPARE(telecom->GetItemText(silent, 1), QStringLiteral("超时"));
        QCOMPARE(telecom->GetItemText(silent, 2), QStringLiteral("无"));
        QCOMPARE(telecom->GetItemText(silent, 3), QStringLiteral("100.0%"));

        const int slow = RowOf(netcom, "198.18.0.7-slow");
        QVERIFY(slow >= 0);
        QVERIFY(Near(netcom->GetItemText(slow, 2), 410, "(糟糕)"));
        const int half = RowOf(netcom, "198.18.0.8-halfloss");
        QVERIFY(half >= 0);
        const QString loss = netcom->GetItemText(half, 3);
        QVERIFY2(loss == "50.0%" || loss == "40.0%" || loss == "42.9%" || loss == "57.1%" ||
                     loss == "33.3%" || loss == "60.0%",
                 qPrintable(loss));

        // Stop: rows stay as they are, statistics go, the radios come back.
        const QStringList frozen = Column(server, 1) + Column(telecom, 1) + Column(netcom, 1);
        dialog.OnCommand(IDC_RUN);
        QCOMPARE(dialog.GetDlgItemText(IDC_RUN), QStringLiteral("运行"));
        QVERIFY(dialog.GetDlgItem(IDC_USER_NETCOM)->isEnabled());
        QVERIFY(dialog.Measurement().Stats().empty());
        QTest::qWait(1500);
        QCOMPARE(Column(server, 1) + Column(telecom, 1) + Column(netcom, 1), frozen);

        // Netcom users measure the other server list; Run starts from zero.
        qobject_cast<QRadioButton*>(dialog.GetDlgItem(IDC_USER_NETCOM))->click();
        QCOMPARE(dialog.UserType(), 1);
        dialog.OnCommand(IDC_RUN);
        QCOMPARE(server->GetItemCount(), 0);
        QTest::qWait(2500);
        QCOMPARE(Column(server, 0), QStringList{"198.18.0.6-cnc"});
        QVERIFY(ProbesOf(dialog, "198.18.0.6") <= 3);
        // With the netcom group the telecom list measures 198.18.0.1 itself.
        QVERIFY(RowOf(telecom, "198.18.0.1-again") >= 0);
        dialog.OnCommand(IDC_RUN);
        Q_UNUSED(run);
    }

    void singleHostTestGivesFourPiecesAndReusesItsWorker() {
        SpeedTestDialog dialog;
        dialog.show();
        auto* edit = qobject_cast<QLineEdit*>(dialog.GetDlgItem(IDC_TARGET_EDIT));
        edit->setText(" 198.18.0.1\t");
        // Enter issues the hidden test button's command.
        QTest::keyClick(&dialog, Qt::Key_Return);
        QCOMPARE(dialog.GetDlgItemText(IDC_RESULT), QStringLiteral("测试中..."));
        QCOMPARE(dialog.GetDlgItemText(IDC_TEST_PING), QStringLiteral("停止"));
        QVERIFY(!edit->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(dialog.GetDlgItemText(IDC_RESULT).startsWith("完成: "), 8000);
        const QString result = dialog.GetDlgItemText(IDC_RESULT);
        const QStringList pieces = result.mid(QStringLiteral("完成:  ").size()).split(' ');
        QVERIFY2(result.startsWith("完成:  ") && pieces.size() == 4, qPrintable(result));
        for (const QString& piece : pieces) QVERIFY2(Near(piece + "ms", 35), qPrintable(result));
        QCOMPARE(edit->text(), QStringLiteral("198.18.0.1"));
        QVERIFY(edit->isEnabled());
        QVERIFY(dialog.HasTestWorker());

        // Stop (the finished test is still marked active), then a lost host with the same worker.
        dialog.OnCommand(IDC_TEST_PING);
        QCOMPARE(dialog.GetDlgItemText(IDC_TEST_PING), QStringLiteral("测试ping"));
        // Every second request of this host is dropped, and a drop takes the full time-out.
        edit->setText("198.18.0.8");
        const int threads = ThreadCount();
        dialog.OnCommand(IDC_TEST_PING);
        QCOMPARE(ThreadCount(), threads);  // the same worker, re-targeted
        QTRY_VERIFY_WITH_TIMEOUT(dialog.GetDlgItemText(IDC_RESULT).startsWith("完成: "), 20000);
        const QString lossy = dialog.GetDlgItemText(IDC_RESULT);
        const QStringList got = lossy.mid(QStringLiteral("完成:  ").size()).split(' ');
        QVERIFY2(lossy.startsWith("完成:  ") && got.size() == 4, qPrintable(lossy));
        const int firstLost = got[0] == "timeout" ? 0 : 1;
        for (int i = 0; i < 4; ++i) {
            if (i % 2 == firstLost) {
                QCOMPARE(got[i], QStringLiteral("timeout"));
            } else {
                QVERIFY2(Near(got[i] + "ms", 15), qPrintable(lossy));
            }
        }
    }

    void deleteRemovesTheNamedServerNodeAndWritesTheComboFile() {
        SpeedTestDialog dialog;
        dialog.show();
        dialog.OnCommand(IDC_RUN);
        QCOMPARE(dialog.Measurement().WorkerCount(), size_t{7});
        dialog.HostCombo()->setEditText("node 198.18.0.2 please");
        dialog.OnCommand(IDC_DELETE);
        QCOMPARE(dialog.ServerListA().Count(), size_t{1});
        QCOMPARE(dialog.Measurement().WorkerCount(), size_t{6});
        QVERIFY(!dialog.Measurement().HasWorker("198.18.0.2"));
        QCOMPARE(dialog.HostCombo()->currentText(), QString());
        QVERIFY(QFile::exists("ipList_combo.ini"));
        QVERIFY(boxes_.isEmpty());
        dialog.OnCommand(IDC_RUN);
    }
};

int main(int argc, char** argv) {
    if (!std::getenv("LAB_MODE")) {
        std::fprintf(stderr,
                     "e2e window test: SKIPPED: run it through lab/run-in-lab, which "
                     "builds the test network (it needs root)\n");
        return 77;
    }
    QApplication app(argc, argv);
    MeasureWindowLabTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "measure_window_lab_test.moc"
