// The window measuring real hosts of the lab network: Run, results into rows, Stop, the user
// type, the single-host test and the delete button, driven as a user would.
#include <signal.h>

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <numeric>
#include <optional>
#include <vector>

#include "echo/echo_service.h"
#include "platform/qt/window_services.h"
#include "report_list_view.h"
#include "res/resource.h"
#include "speedtest_dialog.h"
#include "tests/support/gbk_samples.h"
#include "tests/support/proc.h"
#include "tests/support/process.h"
#include "tests/support/qt_support.h"
#include "tests/support/scoped.h"

namespace {

using support::gbk::kNode;
using support::gbk::kShanghai;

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

}  // namespace

class MeasureWindowLabTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    std::optional<support::ScopedWorkingDirectory> inDir_;
    std::optional<support::ScopedMessageBoxService> boxService_;
    QStringList boxes_;

    int ProbesOf(const SpeedTestDialog& dialog, const char* dotted) {
        for (const auto& [address, stats] : dialog.Measurement().Stats()) {
            if (address.ToString() == dotted) return stats.probes;
        }
        return 0;
    }
    int LossesOf(const SpeedTestDialog& dialog, const char* dotted) {
        for (const auto& [address, stats] : dialog.Measurement().Stats()) {
            if (address.ToString() == dotted) return stats.losses;
        }
        return 0;
    }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        inDir_.emplace(dir_.path().toStdString());
        QVERIFY(inDir_->ok());
        WriteFile("ipList_vr_ctc.ini", std::string("[ctc]\r\n198.18.0.1 - ") + kShanghai + " " +
                                           kNode + "\r\n198.18.0.2-node2\r\n");
        WriteFile("iplist_vr_cnc.ini", "198.18.0.6-cnc\n");
        // The telecom list is UTF-8, as a Linux editor writes it.
        WriteFile("ipList_ctc.ini",
                  "198.18.0.3 - 广州\n198.18.0.4-behind-router\n198.18.0.5-silent\n"
                  "198.18.0.1-again\n198.18.0.9-ttl-dies\n");
        WriteFile("ipList_cnc.ini", "198.18.0.7-slow\n198.18.0.8-halfloss\n");
        // main() made a locale with a decimal comma the process locale.
        char sample[16];
        std::snprintf(sample, sizeof sample, "%.1f", 0.5);
        QVERIFY2(QByteArray(sample) == "0,5",
                 "no decimal comma: the locale de_DE.UTF-8 is missing (run scripts/setup.sh)");
        boxService_.emplace([this](const QString&, const QString& text) { boxes_ << text; });
        const platform::EchoServiceStatus echo = platform::StartEchoService();
        QVERIFY2(echo.ok, platform::DescribeStartFailure(echo).c_str());
    }

    void cleanupTestCase() {
        boxService_.reset();
        inDir_.reset();
    }

    void runFillsTheListsStopFreezesThemAndTheUserTypeSwitchesServers() {
        SpeedTestDialog dialog;
        dialog.show();
        auto* run = dialog.GetDlgItem(IDC_RUN);
        auto* server = dialog.ServerListView();
        auto* telecom = dialog.TelecomListView();
        auto* netcom = dialog.NetcomListView();

        QElapsedTimer sinceRun;
        sinceRun.start();
        dialog.OnCommand(IDC_RUN);
        QCOMPARE(dialog.GetDlgItemText(IDC_RUN), QStringLiteral("停止"));
        QVERIFY(!dialog.GetDlgItem(IDC_USER_NETCOM)->isEnabled());
        // Until the silent host's first 5000 ms time-out is in, the half-loss host has lost a
        // probe, and the fastest host has five results; a loaded machine only takes longer.
        QTRY_VERIFY_WITH_TIMEOUT(
            LossesOf(dialog, "198.18.0.5") >= 1 && LossesOf(dialog, "198.18.0.8") >= 1 &&
                ProbesOf(dialog, "198.18.0.1") >= 5 && ProbesOf(dialog, "198.18.0.4") >= 5 &&
                ProbesOf(dialog, "198.18.0.9") >= 5,
            40000);
        const qint64 runMs = sinceRun.elapsed();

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
        // Never more than one result a second: each pass is a round trip and 1000 ms of pause.
        const int probes = ProbesOf(dialog, "198.18.0.1");
        QVERIFY2(probes <= runMs / 1000 + 1,
                 qPrintable(QString("%1 results in %2 ms").arg(probes).arg(runMs)));

        // 198.18.0.1 is also in the telecom list: it is measured once, in the server list.
        QCOMPARE(RowOf(telecom, "198.18.0.1-again"), -1);
        const int guangzhou = RowOf(telecom, "198.18.0.3-广州");
        QVERIFY(guangzhou >= 0);
        QVERIFY(Near(telecom->GetItemText(guangzhou, 2), 200, "(良好)"));
        // A router's report is a loss of the host behind it, on the host's own row, which names
        // the router and what it said; the router gets no row.
        const struct {
            const char* label;
            const char* host;
            const char* router;
            const char* tooltip;
        } reported[] = {
            {"198.18.0.4-behind-router", "198.18.0.4", "198.19.0.4",
             "198.19.0.4 报告：目标主机不可达"},
            {"198.18.0.9-ttl-dies", "198.18.0.9", "198.19.0.9",
             "198.19.0.9 报告：传输中生存时间耗尽"},
        };
        for (const auto& r : reported) {
            const int row = RowOf(telecom, r.label);
            QVERIFY2(row >= 0, r.label);
            QCOMPARE(RowOf(telecom, r.router), -1);
            QCOMPARE(telecom->GetItemText(row, 1), QStringLiteral("超时"));
            QCOMPARE(telecom->GetItemText(row, 2), QStringLiteral("无"));
            QCOMPARE(telecom->GetItemText(row, 3), QStringLiteral("100.0%"));
            QCOMPARE(telecom->GetRowToolTip(row), QString::fromUtf8(r.tooltip));
            // A report comes back within milliseconds, so the losses rise once a second.
            QVERIFY2(ProbesOf(dialog, r.host) >= 5,
                     qPrintable(QString::number(ProbesOf(dialog, r.host))));
            QCOMPARE(LossesOf(dialog, r.host), ProbesOf(dialog, r.host));
        }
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
        // Every second probe is dropped: the shown loss is that host's own count, and near half.
        const int halfProbes = ProbesOf(dialog, "198.18.0.8");
        const int halfLosses = LossesOf(dialog, "198.18.0.8");
        QVERIFY2(
            halfProbes >= 2 && 2 * halfLosses >= halfProbes - 1 && 2 * halfLosses <= halfProbes + 1,
            qPrintable(QString("%1 of %2 lost").arg(halfLosses).arg(halfProbes)));
        QCOMPARE(netcom->GetItemText(half, 3),
                 QString::asprintf("%.1f%%", 100.0 * halfLosses / halfProbes));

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
        const long threads = support::ThreadCount();
        dialog.OnCommand(IDC_TEST_PING);
        QCOMPARE(support::ThreadCount(), threads);  // the same worker, re-targeted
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

    // A router's report reads as a lost probe in the single-host test too.
    void singleHostTestShowsARoutersReportAsTimeout() {
        SpeedTestDialog dialog;
        dialog.show();
        dialog.SetDlgItemText(IDC_TARGET_EDIT, QStringLiteral("198.18.0.4"));
        dialog.OnCommand(IDC_TEST_PING);
        QTRY_VERIFY_WITH_TIMEOUT(dialog.GetDlgItemText(IDC_RESULT).startsWith("完成: "), 8000);
        QCOMPARE(dialog.GetDlgItemText(IDC_RESULT),
                 QStringLiteral("完成:  timeout timeout timeout timeout"));
    }

    // The helper runs as nobody from a copy that user may execute, so whether it can open an
    // ICMP socket is up to the namespace's ping_group_range: closing the range takes its
    // right to send away, as removing its capability would; opening it gives it back.
    void anEchoHelperThatCannotStartAgainCostsNoLossAndIsToldOnce() {
        QTemporaryDir helperDir;
        QVERIFY(helperDir.isValid());
        QVERIFY(QFile::setPermissions(helperDir.path(),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                          QFileDevice::ExeOther));
        const QString helper = helperDir.filePath("echohelper");
        const QString wrapper = helperDir.filePath("as-nobody");
        QVERIFY(QFile::copy(ECHO_HELPER, helper));
        WriteFile(wrapper,
                  "#!/bin/sh\nexec /usr/bin/setpriv --reuid=65534 --regid=65534 "
                  "--clear-groups " +
                      helper.toStdString() + "\n");
        for (const QString& file : {helper, wrapper}) {
            QVERIFY(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                                    QFileDevice::ReadOther |
                                                    QFileDevice::ExeOther));
        }
        // Both come back at the end, also when a check below fails.
        support::ScopedPingGroupRange groupRange("0 2147483647");
        QVERIFY(groupRange.ok());
        support::ScopedEchoHelperPath helperPath(wrapper.toStdString());
        const platform::EchoServiceStatus started = platform::StartEchoService();
        QVERIFY2(started.ok, platform::DescribeStartFailure(started).c_str());

        // Hosts that answer every probe: any loss on them would be the outage's.
        const char* answering[] = {"198.18.0.1", "198.18.0.2", "198.18.0.3", "198.18.0.7"};
        const auto probes = [&](const SpeedTestDialog& dialog) {
            std::vector<int> out;
            for (const char* host : answering) out.push_back(ProbesOf(dialog, host));
            return out;
        };
        const auto losses = [&](const SpeedTestDialog& dialog) {
            int sum = 0;
            for (const auto& [address, stats] : dialog.Measurement().Stats()) {
                for (const char* host : answering) {
                    if (address.ToString() == host) sum += stats.losses;
                }
            }
            return sum;
        };
        SpeedTestDialog dialog;
        dialog.show();
        boxes_.clear();
        dialog.OnCommand(IDC_RUN);
        const auto allAtLeast = [&](const std::vector<int>& floor) {
            const std::vector<int> now = probes(dialog);
            for (size_t i = 0; i < now.size(); ++i) {
                if (now[i] < floor[i]) return false;
            }
            return true;
        };
        QTRY_VERIFY_WITH_TIMEOUT(allAtLeast(std::vector<int>(std::size(answering), 2)), 20000);
        const std::vector<int> before = probes(dialog);

        QVERIFY(groupRange.Set("1 0"));
        QVERIFY(support::SignalProcess(platform::EchoHelperProcessId(), SIGKILL));
        // The outage is told once a worker finds no helper can start again.
        QTRY_COMPARE_WITH_TIMEOUT(boxes_.size(), 1, 20000);
        QCOMPARE(platform::EchoHelperProcessId(), -1);
        QTest::qWait(1500);  // results of probes that were answered before the kill
        const std::vector<int> cutOff = probes(dialog);
        // Nothing may come for a while: three and more passes of every worker without a helper.
        QTest::qWait(3500);
        const std::vector<int> outage = probes(dialog);
        QCOMPARE(outage, cutOff);
        QCOMPARE(losses(dialog), 0);
        QCOMPARE(platform::EchoHelperProcessId(), -1);
        QCOMPARE(boxes_.size(), 1);
        const QStringList lines = boxes_[0].split('\n');
        QVERIFY(lines.size() > 2);
        QCOMPARE(lines[0], QStringLiteral("Windows 通信端口初始化失败。"));
        QVERIFY2(lines[1].startsWith(QStringLiteral("回显助手 ") + wrapper +
                                     QStringLiteral(" 无权打开 ICMP 套接字。")),
                 qPrintable(lines[1]));
        // The command on a line of its own, as it is typed.
        QVERIFY2(lines.contains(QStringLiteral("    setcap cap_net_raw+p ") + wrapper),
                 qPrintable(boxes_[0]));

        QVERIFY(groupRange.Set("0 2147483647"));
        std::vector<int> oneMore = cutOff;
        for (int& n : oneMore) ++n;
        QTRY_VERIFY_WITH_TIMEOUT(allAtLeast(oneMore), 20000);
        const std::vector<int> after = probes(dialog);
        QCOMPARE(losses(dialog), 0);
        QCOMPARE(boxes_.size(), 1);  // not again when it came back
        const auto sum = [](const std::vector<int>& v) {
            return std::accumulate(v.begin(), v.end(), 0);
        };
        qInfo(
            "outage: results of the answering hosts %d before, %d at the cut, %d after 5 s without "
            "a helper, %d once it was back; losses %d; messages %d",
            sum(before), sum(cutOff), sum(outage), sum(after), losses(dialog), int(boxes_.size()));
        dialog.OnCommand(IDC_RUN);

        boxes_.clear();
    }

    void deleteRemovesTheNamedServerNodeAndWritesTheComboFile() {
        SpeedTestDialog dialog;
        dialog.show();
        dialog.OnCommand(IDC_RUN);
        QCOMPARE(dialog.Measurement().WorkerCount(), size_t{8});
        // Entries the user chose earlier stay in the combo and go to its file in GBK, one a
        // line with CR LF; the typed text is none of them.
        dialog.HostCombo()->addItem(QStringLiteral("上海节点"));
        dialog.HostCombo()->addItem(QStringLiteral("198.18.0.9"));
        dialog.HostCombo()->setCurrentIndex(-1);
        dialog.HostCombo()->setEditText("node 198.18.0.2 please");
        dialog.OnCommand(IDC_DELETE);
        QCOMPARE(dialog.ServerListA().Count(), size_t{1});
        QCOMPARE(dialog.Measurement().WorkerCount(), size_t{7});
        QVERIFY(!dialog.Measurement().HasWorker("198.18.0.2"));
        QCOMPARE(dialog.HostCombo()->currentText(), QString());
        QFile combo("ipList_combo.ini");
        QVERIFY(combo.open(QIODevice::ReadOnly));
        QCOMPARE(combo.readAll(), QByteArray("\xC9\xCF\xBA\xA3\xBD\xDA\xB5\xE3\r\n198.18.0.9\r\n"));
        QVERIFY(boxes_.isEmpty());
        dialog.OnCommand(IDC_RUN);
    }
};

int main(int argc, char** argv) {
    if (int code = support::RequireLab("e2e window test")) return code;
    // A locale whose decimal point is a comma: QApplication makes it the process locale, and
    // the figures must not follow it.
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    QApplication app(argc, argv);
    MeasureWindowLabTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "measure_window_lab_test.moc"
