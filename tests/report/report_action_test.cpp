// The window's 生成诊断报告… action: the file dialog starts in the documents folder, the report
// of the last 24 hours is written off the window thread, and the outcome is told in Chinese.
#include <unistd.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "echo/echo_service.h"
#include "list_actions.h"
#include "platform/qt/window_services.h"
#include "record_fixture.h"
#include "report/time_span.h"
#include "report_list_view.h"

class ReportActionTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // The record's node is not a lab host: the report's route trace must find no helper
        // and send nothing, whatever is installed on the machine.
        platform::SetEchoHelperPath("/nonexistent/echohelper");
    }
    void init() {
        tempDir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(tempDir_->isValid());
        qputenv("XDG_DATA_HOME", tempDir_->filePath(QStringLiteral("data")).toUtf8());
        QDir().mkpath(tempDir_->filePath(QStringLiteral("data/vorelin-speedtest")));
        messages_.clear();
        platform::SetMessageBoxService(
            [this](const QString&, const QString& text) { messages_.append(text); });
        platform::SetSaveFileService(
            [this](const QString&, const QString& suggested, const QString&) {
                suggested_ = suggested;
                return chosen_;
            });
    }
    void cleanup() {
        platform::SetMessageBoxService({});
        platform::SetSaveFileService({});
    }

    void writesTheLastDayOffTheWindowThread() {
        MakeRecord();
        chosen_ = tempDir_->filePath(QStringLiteral("报告.html"));
        ReportListView view;
        ListCopyActions actions({{&view, QStringLiteral("列表")}}, nullptr);
        std::unique_ptr<QMenu> menu(actions.MakeMenu(&view));
        QAction* action = menu->findChild<QAction*>(QStringLiteral("writeDiagnosticReport"));
        if (!action) {
            for (QAction* a : menu->actions()) {
                if (a->objectName() == QStringLiteral("writeDiagnosticReport")) action = a;
            }
        }
        QVERIFY(action);
        QCOMPARE(action->text(), QStringLiteral("生成诊断报告…"));
        // A picture of the menu for a look, when asked for one.
        if (const QByteArray shot = qgetenv("REPORT_MENU_SCREENSHOT"); !shot.isEmpty()) {
            menu->adjustSize();
            QVERIFY(menu->grab().save(QString::fromLocal8Bit(shot)));
        }
        action->trigger();
        // The action returned before the report was done: its outcome comes through the event
        // loop, so nothing is told yet and the menu offers no second report meanwhile.
        QVERIFY(actions.WritingReport());
        QVERIFY(messages_.isEmpty());
        std::unique_ptr<QMenu> busyMenu(actions.MakeMenu(&view));
        for (QAction* a : busyMenu->actions()) {
            if (a->objectName() == QStringLiteral("writeDiagnosticReport"))
                QVERIFY(!a->isEnabled());
        }
        QTRY_COMPARE_WITH_TIMEOUT(messages_.size(), 1, 60000);
        QVERIFY(!actions.WritingReport());

        const QString documents =
            QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        QVERIFY2(suggested_.startsWith(documents + QLatin1Char('/')), qPrintable(suggested_));
        QVERIFY(suggested_.endsWith(QStringLiteral(".html")));
        QVERIFY2(messages_[0].startsWith(QStringLiteral("诊断报告已保存：")),
                 qPrintable(messages_[0]));
        QFile html(chosen_);
        QVERIFY(html.open(QIODevice::ReadOnly));
        const QString page = QString::fromUtf8(html.readAll());
        QVERIFY(page.contains(QStringLiteral("近一天的节点")));
        // The hour 30 hours ago is outside the last 24 hours.
        QVERIFY(page.contains(QStringLiteral("<td class=\"n probes\">1440</td>")));
        // The span ends now and no route window recorded the node: a trace was tried, and
        // without a helper the page says so.
        QVERIFY(page.contains(QStringLiteral("无法跟踪路由")));
        QVERIFY(QFile::exists(tempDir_->filePath(QStringLiteral("报告.csv"))));
    }

    void toldWhyNothingWasWritten() {
        ReportListView view;
        ListCopyActions actions({{&view, QStringLiteral("列表")}}, nullptr);
        // No record yet.
        chosen_ = tempDir_->filePath(QStringLiteral("none.html"));
        actions.WriteDiagnosticReport();
        QTRY_COMPARE_WITH_TIMEOUT(messages_.size(), 1, 60000);
        QVERIFY2(messages_[0].contains(QStringLiteral("不存在")), qPrintable(messages_[0]));
        // A link at the chosen path.
        MakeRecord();
        const QString target = tempDir_->filePath(QStringLiteral("target"));
        QFile(target).open(QIODevice::WriteOnly);
        chosen_ = tempDir_->filePath(QStringLiteral("link.html"));
        QVERIFY(QFile::link(target, chosen_));
        actions.WriteDiagnosticReport();
        QTRY_COMPARE_WITH_TIMEOUT(messages_.size(), 2, 60000);
        QVERIFY2(messages_[1].contains(QStringLiteral("符号链接")), qPrintable(messages_[1]));
        QCOMPARE(QFile(target).size(), 0);
        // Cancelled dialog: nothing happens.
        chosen_.clear();
        actions.WriteDiagnosticReport();
        QVERIFY(!actions.WritingReport());
    }

private:
    // A minute a day: 1440 results in the last 24 hours and 60 more 30 hours ago.
    void MakeRecord() {
        const QString path =
            tempDir_->filePath(QStringLiteral("data/vorelin-speedtest/record.sqlite3"));
        if (QFile::exists(path)) return;
        RecordFixture fx(path.toStdString());
        const int h = fx.AddHost("server", "198.18.1.10", "近一天的节点", "198.18.1.10");
        const int64_t now = report::NowMs();
        for (int m = 1; m <= 1440; ++m) fx.AddResult(now - m * 60'000LL + 500, h, 20 + m % 5);
        for (int m = 0; m < 60; ++m) fx.AddResult(now - 30 * 3'600'000LL + m * 60'000LL, h, 99);
        fx.AddRun(now - 31 * 3'600'000LL, {}, 0);
    }

    std::unique_ptr<QTemporaryDir> tempDir_;  // a fresh one for each test
    QStringList messages_;
    QString suggested_;
    QString chosen_;
};

QTEST_MAIN(ReportActionTest)
#include "report_action_test.moc"
