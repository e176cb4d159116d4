#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include "platform/qt/window_services.h"
#include "speedtest_app.h"
#include "speedtest_dialog.h"

namespace {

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
        int dialogsWhileShown;
    };
    std::vector<Box> boxes_;
    QTemporaryDir workDir_;
    QString previousDir_;

private slots:
    void initTestCase() {
        QVERIFY(workDir_.isValid());
        previousDir_ = QDir::currentPath();
        QVERIFY(QDir::setCurrent(workDir_.path()));
        platform::SetMessageBoxService([this](const QString& caption, const QString& text) {
            boxes_.push_back({caption, text, OpenDialogs()});
        });
    }
    void cleanupTestCase() {
        platform::SetMessageBoxService({});
        QDir::setCurrent(previousDir_);
    }
    void init() { boxes_.clear(); }

    void failedStartShowsString103AndNoWindow_data() {
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QString>("remedy");
        QTest::addColumn<QString>("secondLine");
        QTest::newRow("cause and remedy")
            << QStringLiteral("回显助手无法打开 ICMP 套接字") << QStringLiteral("请运行 setcap")
            << QStringLiteral("回显助手无法打开 ICMP 套接字 请运行 setcap");
        QTest::newRow("cause only")
            << QStringLiteral("helper missing") << QString() << QStringLiteral("helper missing");
        QTest::newRow("nothing known") << QString() << QString() << QString();
    }
    void failedStartShowsString103AndNoWindow() {
        QFETCH(QString, cause);
        QFETCH(QString, remedy);
        QFETCH(QString, secondLine);
        int argc = 1;
        char name[] = "vorelin-speedtest";
        char* argv[] = {name, nullptr};
        int checks = 0;
        SpeedTestApp app(argc, argv, [&] {
            ++checks;
            platform::EchoServiceStatus status;
            status.cause = cause.toStdString();
            status.remedy = remedy.toStdString();
            return status;
        });
        QCOMPARE(app.InitInstance(), false);
        QCOMPARE(checks, 1);
        QCOMPARE(app.ExitCode(), 1);
        QCOMPARE(boxes_.size(), size_t{1});
        const QStringList lines = boxes_[0].text.split(QLatin1Char('\n'));
        QCOMPARE(lines.value(0), QStringLiteral("Windows 通信端口初始化失败。"));
        QCOMPARE(lines.size(), secondLine.isEmpty() ? 1 : 2);
        QCOMPARE(lines.value(1), secondLine);
        // Captioned with the program file's name; no window before, during or after.
        QCOMPARE(boxes_[0].caption, QStringLiteral("ui_app_test"));
        QCOMPARE(boxes_[0].dialogsWhileShown, 0);
        QCOMPARE(OpenDialogs(), 0);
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
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (auto* dialog = qobject_cast<SpeedTestDialog*>(QApplication::activeModalWidget())) {
                sawModalDialog = dialog->isVisible();
                dialog->reject();
            }
        });
        closer.start(10);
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
