/*
 * Drives SpeedTestApp's start-up with a scripted echo-service status in place of the real check.
 * Each failure kind must end start-up with exit code 1 and a single message box. That box has a
 * fixed first line and further lines explaining the kind, and no dialog may be open at any point.
 * A good status must run the dialog modally until it closes. The class works in a temporary
 * folder, and its message-box service is a recorder that also notes how many dialogs are open at
 * each box.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include "platform/qt/window_services.h"
#include "speedtest_app.h"
#include "speedtest_dialog.h"
#include "tests/support/qt_support.h"
#include "tests/support/scoped.h"

namespace {

// Counts top-level windows that are SpeedTestDialogs, so a test can check that none exists while a
// box shows or after start-up returns.
int OpenDialogs() {
    int count = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qobject_cast<SpeedTestDialog*>(w)) ++count;
    }
    return count;
}

}  // namespace

class AppTest : public QObject {
    Q_OBJECT

    struct Box {
        QString caption;
        QString text;
        // Dialogs open at the moment the box was requested, filled in by the recorder.
        int dialogsWhileShown;
    };
    std::vector<Box> boxes_;
    QTemporaryDir workDir_;
    // The guards are optional so initTestCase can build them once the temporary folder is known to
    // be valid, and cleanupTestCase can drop them in reverse order.
    std::optional<support::ScopedWorkingDirectory> inWorkDir_;
    std::optional<support::ScopedMessageBoxService> boxService_;

private slots:
    void initTestCase() {
        QVERIFY(workDir_.isValid());
        inWorkDir_.emplace(workDir_.path().toStdString());
        QVERIFY(inWorkDir_->ok());
        boxService_.emplace([this](const QString& caption, const QString& text) {
            // OpenDialogs() runs inside the box call, so it sees the windows that exist while the
            // box would be shown.
            boxes_.push_back({caption, text, OpenDialogs()});
        });
    }
    void cleanupTestCase() {
        boxService_.reset();
        inWorkDir_.reset();
    }
    // Runs before each test function and each data row, so boxes_ starts empty for every case.
    void init() { boxes_.clear(); }

    // The second line says, in Chinese, why, the next ones what to do; commands as typed.
    void failedStartShowsString103AndNoWindow_data() {
        using F = platform::EchoStartFailure;
        // The failure kind goes into the table as int and is cast back to EchoStartFailure in the
        // test.
        QTest::addColumn<int>("failure");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("secondLine");
        // Each command on a line of its own; the sysctl one also as it lasts past a reboot.
        const QString setcap = QStringLiteral(
            "\n请以 root 身份运行下面两条命令之一，然后重新启动本程序。\n"
            "赋予回显助手发送 ICMP 回显请求的权限：\n"
            "    setcap cap_net_raw+p /opt/st/echohelper\n"
            "或者允许用户使用 ICMP 数据报套接字（重新启动系统后失效）：\n"
            "    sysctl -w net.ipv4.ping_group_range=\"0 2147483647\"\n"
            "要让它长期有效，请把下面一行写入 /etc/sysctl.d/ 中的一个文件"
            "（例如 /etc/sysctl.d/60-ping-group.conf）：\n"
            "    net.ipv4.ping_group_range = 0 2147483647");
        // Permission, helper-error, silent and garbled failures each add the same setcap and
        // sysctl advice after their own sentence, which names the helper path.
        QTest::newRow("no permission")
            << int(F::kPermission) << QStringLiteral("raw: Operation not permitted")
            << QStringLiteral("回显助手 /opt/st/echohelper 无权打开 ICMP 套接字。") + setcap;
        // An unsupported socket family quotes the detail and adds no commands to run.
        QTest::newRow("no icmp sockets")
            << int(F::kUnsupported) << QStringLiteral("raw: Address family not supported")
            << QStringLiteral(
                   "本系统不提供 ICMP 套接字：raw: Address family not supported。\n"
                   "请在内核支持 IPv4 网络的系统上运行本程序；在容器中运行时，请为容器启用网络。");
        QTest::newRow("helper failed")
            << int(F::kError) << QStringLiteral("cannot drop privileges: EPERM")
            << QStringLiteral(
                   "回显助手 /opt/st/echohelper 无法工作：cannot drop privileges: "
                   "EPERM。") +
                   setcap;
        // Here the detail is a count, and it reappears inside the sentence.
        QTest::newRow("keeps ending")
            << int(F::kKeepsEnding) << QStringLiteral("3")
            << QStringLiteral(
                   "回显助手 /opt/st/echohelper 每次报告就绪后随即退出（已连续 3 次）。\n"
                   "请重新安装本程序：回显助手应位于 /opt/st/echohelper。");
        QTest::newRow("silent") << int(F::kSilent) << QString()
                                << QStringLiteral("回显助手 /opt/st/echohelper 没有报告就绪。") +
                                       setcap;
        // The detail holds "%2", which must come out unchanged in the box text.
        QTest::newRow("garbled") << int(F::kGarbled) << QStringLiteral("hello %2")
                                 << QStringLiteral(
                                        "回显助手 /opt/st/echohelper 的回答无法识别：hello %2。") +
                                        setcap;
        QTest::newRow("other version")
            << int(F::kOtherVersion) << QStringLiteral("1")
            << QStringLiteral(
                   "回显助手 /opt/st/echohelper 使用另一版本的协议（版本 1）。\n"
                   "请从同一个软件包安装本程序及其回显助手：回显助手应位于 /opt/st/echohelper。");
        // The only row that names both paths: path as where the app looked and installPath as
        // where the helper belongs.
        QTest::newRow("not found")
            << int(F::kNotFound) << QString()
            << QStringLiteral(
                   "找不到回显助手程序（查找过：/opt/st/echohelper）。\n"
                   "请完整安装本程序：回显助手应位于 /usr/libexec/st/echohelper。");
        QTest::newRow("cannot run")
            << int(F::kCannotRun) << QStringLiteral("Exec format error")
            << QStringLiteral(
                   "无法启动回显助手 /opt/st/echohelper：Exec format error。\n"
                   "请重新安装本程序：回显助手应位于 /opt/st/echohelper。");
        // A system failure names no path; only its detail is quoted.
        QTest::newRow("no socket pair") << int(F::kSystem) << QStringLiteral("Too many open files")
                                        << QStringLiteral(
                                               "无法为回显助手创建套接字对：Too many open files。\n"
                                               "请关闭一些程序后重新启动本程序。");
        // Even with no failure kind start-up fails, and the box holds nothing after its first
        // line.
        QTest::newRow("nothing known") << int(F::kNone) << QString() << QString();
    }
    void failedStartShowsString103AndNoWindow() {
        QFETCH(int, failure);
        QFETCH(QString, detail);
        QFETCH(QString, secondLine);
        int argc = 1;
        char name[] = "vorelin-speedtest";
        // name is a writable array, since argv must hold char* and not string literals.
        char* argv[] = {name, nullptr};
        int checks = 0;
        // The lambda stands in for the echo-service check, and checks counts how often it is
        // called.
        SpeedTestApp app(argc, argv, [&] {
            ++checks;
            platform::EchoServiceStatus status;
            status.failure = static_cast<platform::EchoStartFailure>(failure);
            status.path = "/opt/st/echohelper";
            status.installPath = "/usr/libexec/st/echohelper";
            status.detail = detail.toStdString();
            return status;
        });
        // InitInstance returns false on success too (see startedAppRunsTheWindowUntilItCloses):
        // start-up ends inside InitInstance, and ExitCode tells failure (1) from a closed window
        // (0).
        QCOMPARE(app.InitInstance(), false);
        QCOMPARE(checks, 1);
        QCOMPARE(app.ExitCode(), 1);
        QCOMPARE(boxes_.size(), size_t{1});
        const QStringList lines = boxes_[0].text.split(QLatin1Char('\n'));
        QCOMPARE(lines.value(0), QStringLiteral("Windows 通信端口初始化失败。"));
        // For the "nothing known" row mid(1) is empty and joins to an empty string, matching the
        // empty secondLine.
        QCOMPARE(lines.mid(1).join(QLatin1Char('\n')), secondLine);
        // Captioned with the program file's name; no window before, during or after.
        QCOMPARE(boxes_[0].caption, QStringLiteral("ui_app_test"));
        QCOMPARE(boxes_[0].dialogsWhileShown, 0);
        QCOMPARE(OpenDialogs(), 0);
    }

    // The real message box, with Qt's own Chinese for its standard button.
    void theMessageBoxButtonIsQtsOwnChinese() {
        int argc = 1;
        char name[] = "speedtest";
        char* argv[] = {name, nullptr};
        // A default-constructed status is not ok, so start-up fails and the box appears.
        SpeedTestApp app(argc, argv, [] { return platform::EchoServiceStatus{}; });
        // Putting a default-constructed service over the recorder makes a real QMessageBox appear;
        // the guard puts the recorder back when reset.
        std::optional<support::ScopedMessageBoxService> realBox(std::in_place,
                                                                platform::MessageBoxService{});
        QStringList buttons;
        QString shownText;
        // The modal box blocks InitInstance, so a timer queued before the call reads and accepts
        // the box from the box's own event loop 50 ms later.
        QTimer::singleShot(50, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                shownText = box->text();
                for (QAbstractButton* button : box->buttons()) buttons << button->text();
                box->accept();
            }
        });
        QCOMPARE(app.InitInstance(), false);
        realBox.reset();
        QVERIFY2(shownText.startsWith(QStringLiteral("Windows 通信端口初始化失败。")),
                 qPrintable(shownText));
        // A single standard button, its text taken from Qt's Chinese translation.
        QCOMPARE(buttons, QStringList{QStringLiteral("确定")});
    }

    void startedAppRunsTheWindowUntilItCloses() {
        int argc = 1;
        char name[] = "vorelin-speedtest";
        char* argv[] = {name, nullptr};
        SpeedTestApp app(argc, argv, [] {
            platform::EchoServiceStatus status;
            status.ok = true;
            return status;
        });
        bool sawModalDialog = false;
        // A repeating 10 ms timer keeps looking until the dialog is the active modal widget,
        // instead of relying on one fixed moment.
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (auto* dialog = qobject_cast<SpeedTestDialog*>(QApplication::activeModalWidget())) {
                // Visibility is read before reject() hides the dialog.
                sawModalDialog = dialog->isVisible();
                dialog->reject();
            }
        });
        closer.start(10);
        // Returns only after the timer has rejected the dialog.
        QCOMPARE(app.InitInstance(), false);
        closer.stop();
        QVERIFY(sawModalDialog);
        QCOMPARE(app.ExitCode(), 0);
        QVERIFY(boxes_.empty());
        QCOMPARE(OpenDialogs(), 0);  // destroyed when it closed
    }
};

QTEST_MAIN(AppTest)
#include "app_test.moc"
