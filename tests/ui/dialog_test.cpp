/*
 * Tests SpeedTestDialog against its dialog template and its behaviour: controls and their geometry
 * in dialog units, list columns, radios, keyboard handling, links, data exchange, host-list files,
 * posted probe results and statistics, router reports and the echo-service outage box.
 * RecordingDialog replaces the command and result handlers with counters and copies, so routing
 * can be checked without running a measurement. The test class works in a temporary folder,
 * records opened URLs and fails on any message box a test did not ask for. main sets a
 * decimal-comma locale before QApplication exists and fixes the DPI at 96.
 */
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "dialog_units.h"
#include "echo/echo_client.h"
#include "platform/qt/window_services.h"
#include "report_list_view.h"
#include "res/resource.h"
#include "res/string_table.h"
#include "speedtest_dialog.h"
#include "tests/support/qt_support.h"
#include "tests/support/scoped.h"
#include "tests/support/stats_examples.h"

namespace {

// Records what reaches the handlers that the measurement and the single-host test fill in.
class RecordingDialog : public SpeedTestDialog {
public:
    // Calls that reached OnRun, OnDelete and OnTestPing.
    int runs = 0;
    int deletes = 0;
    int testPings = 0;
    // One delivered result: the message it arrived with, the address argument and a copy of the
    // record.
    struct Result {
        uint32_t message;
        uint32_t address;
        ProbeResult record;
    };
    std::vector<Result> results;

    // These overrides replace the dialog's own handlers, so a click or command is only counted and
    // starts nothing.
    void OnRun() override { ++runs; }
    void OnDelete() override { ++deletes; }
    void OnTestPing() override { ++testPings; }
    // The record is copied out before the unique_ptr frees it, so tests can read it after
    // delivery.
    void OnProbeServer(uint32_t a, std::unique_ptr<ProbeResult> r) override {
        results.push_back({WM_PROBE_SERVER, a, *r});
    }
    void OnProbeTelecom(uint32_t a, std::unique_ptr<ProbeResult> r) override {
        results.push_back({WM_PROBE_TELECOM, a, *r});
    }
    void OnProbeNetcom(uint32_t a, std::unique_ptr<ProbeResult> r) override {
        results.push_back({WM_PROBE_NETCOM, a, *r});
    }
    void OnProbeTest(uint32_t a, std::unique_ptr<ProbeResult> r) override {
        results.push_back({WM_PROBE_TEST, a, *r});
    }
};

// The control named `name`, or for unnamed ones (IDC_STATIC) the one showing `text`.
QWidget* FindControl(QWidget& dialog, const QString& name, const QString& text) {
    // Searches direct children only. For IDC_STATIC, which several controls share, the text picks
    // the control. A second match gives nullptr, so the caller's QVERIFY fails instead of checking
    // the wrong control.
    QWidget* found = nullptr;
    for (QWidget* w : dialog.findChildren<QWidget*>(name, Qt::FindDirectChildrenOnly)) {
        // Controls with a name of their own match on the name alone; the test compares their text
        // afterwards.
        if (name != QLatin1String("IDC_STATIC") || ControlText(w) == text) {
            if (found) return nullptr;  // must be unique
            found = w;
        }
    }
    return found;
}

// Where the template puts a control with this dialog's base units. The conversion itself is
// held to worked examples (literal pixels) in dialog_units_test; here, that the window uses it.
QRect ExpectedRect(DialogBaseUnits u, int x, int y, int w, int h) {
    return MapDialogRect(DluRect{x, y, w, h}, u);
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // A failed QVERIFY returns from this helper only: the failure is recorded and the calling test
    // carries on, already failed.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

}  // namespace

class DialogTest : public QObject {
    Q_OBJECT

    QTemporaryDir workDir_;
    // URLs the link buttons asked to open, collected by the replaced URL service.
    std::vector<QUrl> opened_;
    // The guards are optional so initTestCase builds them once the folder is known to be valid,
    // and cleanupTestCase drops them in reverse order.
    std::optional<support::ScopedWorkingDirectory> inWorkDir_;
    std::optional<support::ScopedUrlOpenService> urlService_;
    std::optional<support::ScopedMessageBoxService> boxService_;

private slots:
    void initTestCase() {
        QVERIFY(workDir_.isValid());
        inWorkDir_.emplace(workDir_.path().toStdString());
        QVERIFY(inWorkDir_->ok());
        urlService_.emplace([this](const QUrl& url) { opened_.push_back(url); });
        // Any box a test does not expect fails it; tests that expect one put their own recorder
        // over this service for a scope.
        boxService_.emplace([](const QString&, const QString& text) {
            QFAIL(qPrintable(QStringLiteral("unexpected message box: ") + text));
        });
    }
    void cleanupTestCase() {
        boxService_.reset();
        urlService_.reset();
        inWorkDir_.reset();
    }
    // Runs before each test function and each data row.
    void init() { opened_.clear(); }

    void controlsMirrorTheTemplate_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QRect>("dlu");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<bool>("tabStop");
        // dlu holds the template rectangle in dialog units: x, y, width, height.
        auto row = [](const char* name, const char* cls, const char* text, QRect dlu, bool visible,
                      bool tabStop) {
            // The row tag joins name and text because the four IDC_STATIC rows share a name.
            QTest::newRow((QByteArray(name) + " " + text).constData())
                << QString::fromUtf8(name) << QString::fromUtf8(cls) << QString::fromUtf8(text)
                << dlu << visible << tabStop;
        };
        row("IDC_LIST_SERVERS", "ReportListView", "", {1, 16, 265, 58}, true, true);
        // Hidden controls still have their template rectangles, and these are checked like the
        // visible ones.
        row("IDC_HOST_COMBO", "QComboBox", "", {157, 4, 16, 101}, false, true);
        row("IDC_ADD", "QPushButton", "添加", {158, 9, 10, 10}, false, true);
        row("IDC_DELETE", "QPushButton", "删除", {158, 4, 10, 10}, false, true);
        row("IDC_RUN", "QPushButton", "运行", {114, 286, 41, 35}, true, true);
        row("IDC_TARGET_EDIT", "QLineEdit", "", {162, 5, 6, 12}, false, true);
        row("IDC_TEST_PING", "QPushButton", "测试ping", {159, 2, 10, 10}, false, true);
        // The data exchange at initialisation copies the empty result text over "结果".
        row("IDC_RESULT", "QLabel", "", {163, 4, 8, 8}, false, false);
        row("IDC_BUTTON1", "QPushButton", "Button1", {161, 7, 9, 6}, false, true);
        row("IDC_STATIC", "QLabel", "Vorelin服务器节点测速", {3, 5, 97, 8}, true, false);
        row("IDC_LIST_TELECOM", "ReportListView", "", {1, 89, 265, 85}, true, true);
        row("IDC_STATIC", "QLabel", "各地电信线路测速", {2, 78, 65, 8}, true, false);
        row("IDC_LIST_NETCOM", "ReportListView", "", {1, 191, 265, 85}, true, true);
        row("IDC_STATIC", "QLabel", "各地网通线路测速", {2, 178, 65, 8}, true, false);
        row("IDC_STATIC", "QGroupBox", "用户类型", {2, 282, 106, 40}, true, false);
        // The radios are not tab stops; they are reached with the arrow keys (see
        // arrowsMoveWithinTheGroup).
        row("IDC_USER_TELECOM", "QRadioButton", "电信用户", {5, 292, 48, 10}, true, false);
        row("IDC_USER_NETCOM", "QRadioButton", "网通用户", {57, 292, 48, 10}, true, false);
        row("IDC_USER_OTHER1", "QRadioButton", "其他一", {5, 306, 40, 10}, true, false);
        row("IDC_USER_OTHER2", "QRadioButton", "其他二", {57, 306, 40, 10}, true, false);
        row("IDC_WEBSITE", "QPushButton", "Vorelin官网", {161, 286, 99, 14}, true, true);
        row("IDC_DOWNLOAD", "QPushButton", "Vorelin最新版本下载", {161, 307, 99, 14}, true, true);
    }
    void controlsMirrorTheTemplate() {
        QFETCH(QString, name);
        QFETCH(QString, className);
        QFETCH(QString, text);
        QFETCH(QRect, dlu);
        QFETCH(bool, visible);
        QFETCH(bool, tabStop);

        SpeedTestDialog dialog;
        // Shown, since isVisible() is false for every child of a window that is not shown.
        dialog.show();
        QWidget* control = FindControl(dialog, name, text);
        QVERIFY(control);
        QCOMPARE(QString::fromUtf8(control->metaObject()->className()), className);
        QCOMPARE(ControlText(control), text);
        QCOMPARE(control->isVisible(), visible);
        QVERIFY(control->isEnabled());  // nothing starts disabled, hidden ones included
        // A tab stop is a focus policy that includes TabFocus, as StrongFocus does.
        QCOMPARE((control->focusPolicy() & Qt::TabFocus) == Qt::TabFocus, tabStop);

        const QRect expected =
            ExpectedRect(dialog.BaseUnits(), dlu.x(), dlu.y(), dlu.width(), dlu.height());
        // For the combo box only position and width are checked; its height is left to the widget.
        if (className == QLatin1String("QComboBox")) {
            QCOMPARE(control->geometry().topLeft(), expected.topLeft());
            QCOMPARE(control->width(), expected.width());
        } else if (name == QLatin1String("IDC_LIST_SERVERS")) {
            // The recommendation line takes the list's last line, so the window keeps its size.
            const auto* line = dialog.findChild<QLabel*>(QStringLiteral("recommendation"));
            QVERIFY(line && line->isVisible());
            // The list and the line below it share the template rectangle. For example, a
            // rectangle 100 pixels high with a 14-pixel line gives a list 86 pixels high; the line
            // starts on the next pixel and ends on the rectangle's last.
            QCOMPARE(control->geometry(), expected.adjusted(0, 0, 0, -line->height()));
            QCOMPARE(line->geometry().top(), control->geometry().bottom() + 1);
            QCOMPARE(line->geometry().bottom(), expected.bottom());
        } else {
            QCOMPARE(control->geometry(), expected);
        }
    }

    void everyControlIsCountedOnce() {
        SpeedTestDialog dialog;
        // Direct children only, as the template describes them.
        const auto all = dialog.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        int named = 0;
        for (QWidget* w : all) {
            if (w->objectName().startsWith(QLatin1String("IDC_"))) ++named;
        }
        // 21 is one per row of controlsMirrorTheTemplate_data, so a control named IDC_ without a
        // row there makes this fail.
        QCOMPARE(named, 21);
    }

    void windowFromTheTemplate() {
        SpeedTestDialog dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Vorelin 测速辅助工具 0.8版"));
        const DialogBaseUnits u = dialog.BaseUnits();
        // The vertical base unit is the font's line height.
        QCOMPARE(u.y, QFontMetrics(dialog.font()).height());
        // The template's 267 by 333 dialog units in pixels; the window starts at that size and may
        // not shrink below it.
        const QSize expected = MapDialogSize(267, 333, u);
        QCOMPARE(dialog.size(), expected);
        QCOMPARE(dialog.minimumSize(), expected);
        // Larger, the lists grow (see ResizeTest); smaller than the template it never gets.
        QVERIFY(dialog.maximumSize().width() > expected.width());
        QVERIFY(dialog.maximumSize().height() > expected.height());
        QCOMPARE(dialog.font().pointSize(), 9);
        const Qt::WindowFlags flags = dialog.windowFlags();
        QVERIFY(flags & Qt::WindowMinimizeButtonHint);
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        // A fixed-layout dialog: no maximise button and no context help button.
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        QVERIFY(!(flags & Qt::WindowContextHelpButtonHint));
    }

    void iconHasBothSizes() {
        SpeedTestDialog dialog;
        const QIcon icon = dialog.windowIcon();
        QVERIFY(!icon.isNull());
        const QList<QSize> sizes = icon.availableSizes();
        QVERIFY(sizes.contains(QSize(32, 32)));
        QVERIFY(sizes.contains(QSize(16, 16)));
    }

    void listsHaveHeadersWidthsAndStyle() {
        SpeedTestDialog dialog;
        // u is a sixtieth of the window's width: e.g. 600 pixels give u = 10, figure columns of
        // 110, 150 and 80 pixels, and a nominal label width of 314.
        const int u = dialog.width() / 60;
        const QStringList headers = {QStringLiteral("服务器IP信息"), QStringLiteral("当前延时"),
                                     QStringLiteral("平均延时"), QStringLiteral("丢包率")};
        const int widths[] = {31 * u + 4, 11 * u, 15 * u, 8 * u};
        for (ReportListView* list :
             {dialog.ServerListView(), dialog.TelecomListView(), dialog.NetcomListView()}) {
            QVERIFY(list);
            QCOMPARE(list->columnCount(), 4);
            // The label column takes what the figures' columns leave of the list's width.
            int label = list->viewport()->width();
            // E.g. with u = 10 a 650-pixel viewport leaves 650 - 340 = 310, which is within 4u =
            // 40 of the nominal 314.
            for (int c = 1; c < 4; ++c) label -= widths[c];
            for (int c = 0; c < 4; ++c) {
                QCOMPARE(list->horizontalHeaderItem(c)->text(), headers[c]);
                QCOMPARE(list->columnWidth(c), c == 0 ? label : widths[c]);
                QVERIFY(std::abs(label - widths[0]) < 4 * u);
                QVERIFY(list->horizontalHeaderItem(c)->textAlignment() & Qt::AlignLeft);
            }
            QCOMPARE(list->GetExtendedStyle(), 0x121u);
            QVERIFY(list->showGrid());
            QCOMPARE(list->selectionBehavior(), QAbstractItemView::SelectRows);
            QCOMPARE(list->selectionMode(), QAbstractItemView::SingleSelection);
            // A fresh dialog shows no rows before any measurement.
            QCOMPARE(list->GetItemCount(), 0);
        }
    }

    void listRowsAppendSetAndClear() {
        SpeedTestDialog dialog;
        ReportListView* list = dialog.TelecomListView();
        // AppendItem returns the new row's index, counting from 0.
        QCOMPARE(list->AppendItem(QStringLiteral("127.0.0.1-本机")), 0);
        QCOMPARE(list->AppendItem(QStringLiteral("127.0.0.2")), 1);
        list->SetItemText(1, 3, QStringLiteral("0.0%"));
        // Setting a cell again replaces its text.
        list->SetItemText(1, 3, QStringLiteral("50.0%"));
        list->SetItemText(5, 1, QStringLiteral("ignored"));  // no such row
        QCOMPARE(list->GetItemCount(), 2);
        QCOMPARE(list->GetItemText(0, 0), QStringLiteral("127.0.0.1-本机"));
        QCOMPARE(list->GetItemText(1, 3), QStringLiteral("50.0%"));
        // A cell that was never set reads as empty.
        QCOMPARE(list->GetItemText(1, 2), QString());
        list->DeleteAllItems();
        QCOMPARE(list->GetItemCount(), 0);
        // Clearing removes the rows only; the columns stay.
        QCOMPARE(list->columnCount(), 4);
    }

    void radiosAreExclusiveAndSetUserType() {
        SpeedTestDialog dialog;
        dialog.show();
        const char* names[] = {"IDC_USER_TELECOM", "IDC_USER_NETCOM", "IDC_USER_OTHER1",
                               "IDC_USER_OTHER2"};
        auto radio = [&](const char* name) {
            return dialog.findChild<QRadioButton*>(QString::fromUtf8(name));
        };
        auto checkedOnly = [&](const char* expected) {
            for (const char* name : names) {
                if (radio(name)->isChecked() != (qstrcmp(name, expected) == 0)) return false;
            }
            return true;
        };
        QVERIFY(checkedOnly("IDC_USER_TELECOM"));
        // Telecom is checked at the start and gives user type 0.
        QCOMPARE(dialog.UserType(), 0);

        // Netcom and the second "other" radio give 1, telecom and the first "other" give 0;
        // clicking the radio that is already checked changes nothing.
        const struct {
            const char* click;
            int userType;
        } steps[] = {{"IDC_USER_NETCOM", 1}, {"IDC_USER_OTHER1", 0},  {"IDC_USER_OTHER2", 1},
                     {"IDC_USER_OTHER2", 1}, {"IDC_USER_TELECOM", 0}, {"IDC_USER_OTHER2", 1},
                     {"IDC_USER_NETCOM", 1}, {"IDC_USER_OTHER1", 0}};
        for (const auto& step : steps) {
            QTest::mouseClick(radio(step.click), Qt::LeftButton);
            QVERIFY2(checkedOnly(step.click), step.click);
            QCOMPARE(dialog.UserType(), step.userType);
        }

        // One call enables or disables all four radios.
        dialog.EnableUserTypes(false);
        for (const char* name : names) QVERIFY(!radio(name)->isEnabled());
        dialog.EnableUserTypes(true);
        for (const char* name : names) QVERIFY(radio(name)->isEnabled());
    }

    void linksOpenTheServiceSite_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("url");
        // The addresses as the user gets them from a default build; a build for another site
        // (the SERVICE_SITE cache variable) changes only the host name.
        const auto site = [](QString url) {
            return url.replace(QStringLiteral("www.vorelin.com"), QStringLiteral(SERVICE_SITE));
        };
        QTest::newRow("website") << "IDC_WEBSITE" << site(QStringLiteral("http://www.vorelin.com"));
        QTest::newRow("download")
            << "IDC_DOWNLOAD"
            << site(QStringLiteral("http://www.vorelin.com/index.php?mod=Article&action=download"));
    }
    void linksOpenTheServiceSite() {
        QFETCH(QString, name);
        QFETCH(QString, url);
        RecordingDialog dialog;
        dialog.show();
        // A RecordingDialog, so a link click that also reached Run, Delete or the test ping would
        // show in the counts.
        QTest::mouseClick(dialog.findChild<QPushButton*>(name), Qt::LeftButton);
        QCOMPARE(opened_.size(), size_t{1});
        QCOMPARE(opened_[0].toString(), url);
        QCOMPARE(opened_[0].scheme(), QStringLiteral("http"));
        // Only the host comes from SERVICE_SITE; the scheme and path are fixed strings.
        QCOMPARE(opened_[0].host(), QStringLiteral(SERVICE_SITE));
        QCOMPARE(dialog.runs + dialog.testPings + dialog.deletes, 0);
        // Opening a link leaves the window open.
        QVERIFY(dialog.isVisible());
    }

    void buttonsReachTheirHandlers() {
        RecordingDialog dialog;
        dialog.show();
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("IDC_RUN")),
                          Qt::LeftButton);
        QCOMPARE(dialog.runs, 1);
        // Hidden buttons answer when their command is issued.
        dialog.OnCommand(1006);
        dialog.OnCommand(1009);
        dialog.OnCommand(1005);  // no handler
        dialog.OnCommand(1011);  // no handler
        // Of the four ids issued, two reached a handler and two were ignored, and Run's count is
        // unchanged.
        QCOMPARE(dialog.deletes, 1);
        QCOMPARE(dialog.testPings, 1);
        QCOMPARE(dialog.runs, 1);
        // None of these commands opens a link.
        QVERIFY(opened_.empty());
    }

    void enterIssuesTheDefaultCommand_data() {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<bool>("testButtonEnabled");
        QTest::addColumn<int>("testPings");
        QTest::addColumn<int>("runs");
        const auto none = Qt::KeyboardModifiers();
        // With focus on a list or a radio, Return or keypad Enter issues the test-ping command.
        // With focus on Run, Run takes the key. With the test button disabled, Enter does nothing.
        QTest::newRow("list, Return")
            << "IDC_LIST_SERVERS" << int(Qt::Key_Return) << none << true << 1 << 0;
        QTest::newRow("list, keypad Enter")
            << "IDC_LIST_NETCOM" << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier)
            << true << 1 << 0;
        QTest::newRow("radio") << "IDC_USER_NETCOM" << int(Qt::Key_Return) << none << true << 1
                               << 0;
        QTest::newRow("run button takes it")
            << "IDC_RUN" << int(Qt::Key_Return) << none << true << 0 << 1;
        QTest::newRow("test button disabled")
            << "IDC_LIST_SERVERS" << int(Qt::Key_Return) << none << false << 0 << 0;
    }
    void enterIssuesTheDefaultCommand() {
        QFETCH(QString, focus);
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(bool, testButtonEnabled);
        QFETCH(int, testPings);
        QFETCH(int, runs);

        RecordingDialog dialog;
        // The test button is enabled or disabled before the window is shown.
        dialog.GetDlgItem(1009)->setEnabled(testButtonEnabled);
        dialog.show();
        // Waiting until the window is active lets setFocus take effect, so the key reaches the
        // focused control.
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QWidget* target = dialog.findChild<QWidget*>(focus);
        target->setFocus();
        QCOMPARE(QApplication::focusWidget(), target);

        QTest::keyClick(target, Qt::Key(key), modifiers);
        QCOMPARE(dialog.testPings, testPings);
        QCOMPARE(dialog.runs, runs);
        QVERIFY(dialog.isVisible());  // Enter never closes the window
        // result() stays 0: Enter neither accepts nor rejects the dialog.
        QCOMPARE(dialog.result(), 0);
    }

    void escapeAndCloseBoxClose() {
        for (bool useEscape : {true, false}) {
            RecordingDialog dialog;
            dialog.show();
            QVERIFY(QTest::qWaitForWindowActive(&dialog));
            if (useEscape) {
                // Escape pressed in a list reaches the dialog and rejects it.
                QTest::keyClick(dialog.ServerListView(), Qt::Key_Escape);
            } else {
                dialog.close();
            }
            QVERIFY(!dialog.isVisible());
            QCOMPARE(dialog.result(), int(QDialog::Rejected));
            // Closing runs neither the test ping nor Run.
            QCOMPARE(dialog.testPings + dialog.runs, 0);
        }
    }

    void tabVisitsVisibleTabStopsInTemplateOrder() {
        SpeedTestDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        // The server list, the template's first tab stop, holds focus once the window shows.
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("IDC_LIST_SERVERS"));
        // Template order: Run comes right after the server list, before the other lists.
        const QStringList order = {"IDC_RUN",     "IDC_LIST_TELECOM", "IDC_LIST_NETCOM",
                                   "IDC_WEBSITE", "IDC_DOWNLOAD",     "IDC_LIST_SERVERS"};
        // Hidden controls and radios are skipped, and the last Tab wraps back to the server list.
        for (const QString& expected : order) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget()->objectName(), expected);
        }
    }

    void arrowsMoveWithinTheGroup() {
        SpeedTestDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        // The arrow keys start from the website button.
        dialog.findChild<QWidget*>(QStringLiteral("IDC_WEBSITE"))->setFocus();
        // Down and Up move through the controls in order, and Left and Right move between the
        // radios. Focus landing on a radio checks it, so the user type follows each step.
        const struct {
            Qt::Key key;
            const char* focus;
            int userType;
        } steps[] = {
            {Qt::Key_Down, "IDC_DOWNLOAD", 0},     {Qt::Key_Down, "IDC_USER_TELECOM", 0},
            {Qt::Key_Right, "IDC_USER_NETCOM", 1}, {Qt::Key_Down, "IDC_USER_OTHER1", 0},
            {Qt::Key_Up, "IDC_USER_NETCOM", 1},    {Qt::Key_Left, "IDC_USER_TELECOM", 0},
            {Qt::Key_Left, "IDC_DOWNLOAD", 0},     {Qt::Key_Up, "IDC_WEBSITE", 0},
        };
        for (const auto& step : steps) {
            QTest::keyClick(QApplication::focusWidget(), step.key);
            QCOMPARE(QApplication::focusWidget()->objectName(), QString::fromUtf8(step.focus));
            QCOMPARE(dialog.UserType(), step.userType);
        }
        auto* netcom = dialog.findChild<QRadioButton*>(QStringLiteral("IDC_USER_NETCOM"));
        // Leaving the radios keeps the last one reached, telecom, checked.
        QVERIFY(!netcom->isChecked());

        // From Run the group holds only hidden controls and the server list.
        dialog.findChild<QWidget*>(QStringLiteral("IDC_RUN"))->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("IDC_LIST_SERVERS"));
    }

    void dataExchangeCopiesTexts() {
        SpeedTestDialog dialog;
        // TargetText is empty before any exchange.
        QCOMPARE(dialog.TargetText(), QString());
        dialog.findChild<QLineEdit*>(QStringLiteral("IDC_TARGET_EDIT"))->setText("127.0.0.1");
        dialog.SetDlgItemText(1010, QStringLiteral("测试中..."));
        // UpdateData(true) copies the controls into the dialog's texts.
        dialog.UpdateData(true);
        QCOMPARE(dialog.TargetText(), QStringLiteral("127.0.0.1"));
        QCOMPARE(dialog.ResultText(), QStringLiteral("测试中..."));
        dialog.SetDlgItemText(1008, QStringLiteral("changed"));
        // UpdateData(false) copies the stored target back over the control's changed text.
        dialog.UpdateData(false);
        QCOMPARE(dialog.GetDlgItemText(1008), QStringLiteral("127.0.0.1"));
    }

    void hostListsComeFromTheirFiles() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString here = QDir::currentPath();
        // The constructor reads the host lists from the current folder, so the dialog is built
        // inside dir and the old folder is put back right after.
        QVERIFY(QDir::setCurrent(dir.path()));
        // CRLF lines with a section line first. The section line yields no host. The address is
        // split from the rest, whose blanks are dropped, leaving "-" and the following bytes as
        // the description.
        WriteFile("ipList_vr_ctc.ini", "[a]\r\n127.0.0.11 - \xc9\xcf\xba\xa3\r\n");
        // Named with lower-case iplist, unlike the others, and still read.
        WriteFile("iplist_vr_cnc.ini", "127.0.0.21\r\n127.0.0.22\r\n");
        // Plain LF line ends are read too.
        WriteFile("ipList_ctc.ini", "127.0.1.1\n127.0.1.2\n127.0.1.3\n");
        WriteFile("ipList_cnc.ini", "127.0.2.1\n127.0.2.2\n127.0.2.3\n127.0.2.4\n");
        WriteFile("iplist_vr_ctc.ini", "10.9.9.9\n");  // wrong case: not ours
        auto dialog = std::make_unique<SpeedTestDialog>();
        QVERIFY(QDir::setCurrent(here));

        QCOMPARE(dialog->ServerListA().Count(), size_t{1});
        QCOMPARE(QByteArray(dialog->ServerListA().At(0).address), QByteArray("127.0.0.11"));
        QCOMPARE(QByteArray(dialog->ServerListA().At(0).description),
                 QByteArray("-\xc9\xcf\xba\xa3"));
        QCOMPARE(dialog->ServerListB().Count(), size_t{2});
        QCOMPARE(QByteArray(dialog->ServerListB().At(1).address), QByteArray("127.0.0.22"));
        QCOMPARE(dialog->TelecomList().Count(), size_t{3});
        QCOMPARE(QByteArray(dialog->TelecomList().At(0).address), QByteArray("127.0.1.1"));
        QCOMPARE(dialog->NetcomList().Count(), size_t{4});
        QCOMPARE(QByteArray(dialog->NetcomList().At(3).address), QByteArray("127.0.2.4"));
        // Loading fills nothing into the lists on screen.
        QCOMPARE(dialog->ServerListView()->GetItemCount(), 0);
    }

    void missingHostListsLeaveEmptyLists() {
        SpeedTestDialog dialog;  // the working folder holds no host lists
        QCOMPARE(dialog.ServerListA().Count(), size_t{0});
        QCOMPARE(dialog.ServerListB().Count(), size_t{0});
        QCOMPARE(dialog.TelecomList().Count(), size_t{0});
        QCOMPARE(dialog.NetcomList().Count(), size_t{0});
    }

    void postedResultsReachTheirHandlers() {
        RecordingDialog dialog;
        // 2000 has no handler, so only four of the five posts produce a result.
        const uint32_t messages[] = {WM_PROBE_SERVER, WM_PROBE_TELECOM, WM_PROBE_NETCOM,
                                     WM_PROBE_TEST, 2000};
        // The posts come from another thread that holds only the window handle; the event loop
        // delivers them.
        std::thread worker([&, window = dialog.Window()] {
            uint32_t address = 0x0100007f;  // 127.0.0.1
            for (uint32_t message : messages) {
                // roundTripTime carries message - 1000, so each record shows which message carried
                // it.
                auto record = std::make_unique<ProbeResult>(
                    ProbeResult{address, static_cast<int32_t>(message - 1000), 64});
                platform::PostMessageToWindow(window, message, address,
                                              platform::MakePayload(std::move(record)));
                address += 0x01000000;
            }
        });
        worker.join();
        QCOMPARE(dialog.results.size(), size_t{0});  // nothing before the event loop runs
        // QTRY_COMPARE runs the event loop until the posts arrive.
        QTRY_COMPARE(dialog.results.size(), size_t{4});
        QTest::qWait(20);
        QCOMPARE(dialog.results.size(), size_t{4});  // the unknown message reached nobody
        for (size_t i = 0; i < 4; ++i) {
            const auto& r = dialog.results[i];
            QCOMPARE(r.message, messages[i]);
            QCOMPARE(r.address, 0x0100007fu + uint32_t(i) * 0x01000000u);
            QCOMPARE(r.record.address, r.address);
            QCOMPARE(r.record.roundTripTime, int32_t(messages[i] - 1000));
            QCOMPARE(r.record.ttl, 64u);
        }
    }

    // The message map gives each list its own results only: the single-host test's reach no
    // list and no statistics.
    void aTestResultReachesNoList() {
        SpeedTestDialog dialog;  // no host lists here, so Run starts no worker
        // Run is issued first, before any result arrives.
        dialog.OnCommand(IDC_RUN);
        const uint32_t address = 0x0100007f;  // 127.0.0.1
        std::thread worker([window = dialog.Window(), address] {
            platform::PostMessageToWindow(
                window, WM_PROBE_TEST, address,
                std::make_unique<ProbeResult>(ProbeResult{address, 5, 64}));
            platform::PostMessageToWindow(
                window, WM_PROBE_NETCOM, address,
                std::make_unique<ProbeResult>(ProbeResult{address, 7, 64}));
        });
        worker.join();
        // Waits through the event loop for both posts.
        QTRY_COMPARE(dialog.NetcomListView()->GetItemCount(), 1);
        QCOMPARE(dialog.NetcomListView()->GetItemText(0, 1), QStringLiteral("7ms"));
        QCOMPARE(dialog.ServerListView()->GetItemCount(), 0);
        QCOMPARE(dialog.TelecomListView()->GetItemCount(), 0);
        const auto key = platform::Ipv4Address::FromNetworkOrder(address);
        // Only the netcom result is counted: one probe.
        QVERIFY(dialog.Measurement().StatsOf(key));
        QCOMPARE(dialog.Measurement().StatsOf(key)->probes, 1);
    }

    // main() makes a locale with a decimal comma the environment's, and QApplication makes it
    // the process locale; the lists' figures still read as the statistics give them.
    void figuresKeepTheirPointUnderADecimalCommaLocale() {
        char sample[16];
        // "%.1f" of 0.5 gives "0,5" only when the decimal-comma locale set in main is the process
        // locale.
        std::snprintf(sample, sizeof sample, "%.1f", 0.5);
        QVERIFY2(QByteArray(sample) == "0,5",
                 "no decimal comma: the locale de_DE.UTF-8 is missing (run scripts/setup.sh)");

        SpeedTestDialog dialog;  // no host lists here, so Run starts no worker
        dialog.OnCommand(IDC_RUN);
        struct Host {
            uint32_t message;
            uint32_t address;
            std::vector<int> roundTrips;
            QStringList texts;
        };
        // The statistics' worked examples, one host each, spread over the three lists.
        std::vector<Host> hosts;
        const uint32_t messages[] = {WM_PROBE_SERVER, WM_PROBE_TELECOM, WM_PROBE_NETCOM};
        for (const support::StatsExample& e : support::StatsExamples()) {
            const uint32_t n = static_cast<uint32_t>(hosts.size());
            hosts.push_back({messages[n % 3],
                             ((n + 1) << 24) | 0x0012c6u,
                             e.roundTrips,
                             {QString::fromUtf8(e.current), QString::fromUtf8(e.average),
                              QString::fromUtf8(e.loss)}});
        }
        for (const Host& host : hosts) {
            for (int t : host.roundTrips) {
                // Lost probes (-1) carry ttl 0 and answered ones carry 57.
                auto record =
                    std::make_unique<ProbeResult>(ProbeResult{host.address, t, t < 0 ? 0u : 57u});
                // The handlers are called directly, so the results arrive in order without the
                // event loop.
                if (host.message == WM_PROBE_SERVER) {
                    dialog.OnProbeServer(host.address, std::move(record));
                } else if (host.message == WM_PROBE_TELECOM) {
                    dialog.OnProbeTelecom(host.address, std::move(record));
                } else {
                    dialog.OnProbeNetcom(host.address, std::move(record));
                }
            }
        }
        QStringList shown, expected;
        for (const Host& host : hosts) {
            ReportListView* list = host.message == WM_PROBE_SERVER    ? dialog.ServerListView()
                                   : host.message == WM_PROBE_TELECOM ? dialog.TelecomListView()
                                                                      : dialog.NetcomListView();
            const QString label = QString::fromStdString(
                platform::Ipv4Address::FromNetworkOrder(host.address).ToString());
            for (int row = 0; row < list->GetItemCount(); ++row) {
                // Rows are matched by their label, so their order within a list does not matter.
                if (list->GetItemText(row, 0) != label) continue;
                for (int column = 1; column <= 3; ++column) shown << list->GetItemText(row, column);
            }
            expected << host.texts;
        }
        // One comparison over every column of every host, so a mismatch shows all texts at once.
        QCOMPARE(shown, expected);
    }

    // A router's error about a probe: the host's own row counts the loss, and its tooltip
    // says who reported what until the host answers again.
    void aRoutersReportShowsOnTheHostsRow() {
        SpeedTestDialog dialog;
        dialog.OnCommand(IDC_RUN);
        const uint32_t host = 0x040012c6;    // 198.18.0.4
        const uint32_t router = 0x090912c6;  // 198.18.9.9
        auto deliver = [&](ProbeResult r) {
            // Every delivery goes to the telecom list for the same host.
            dialog.OnProbeTelecom(host, std::make_unique<ProbeResult>(r));
        };
        ReportListView* list = dialog.TelecomListView();
        deliver({host, 20, 64});
        // A lost probe that a router answered with ICMP type 3. The loss counts (50.0% of two
        // probes), and each cell shows the report as its tooltip.
        deliver({host, -1, 0, {router, 3, 99}});
        QCOMPARE(list->GetItemCount(), 1);
        QCOMPARE(list->GetItemText(0, 0), QStringLiteral("198.18.0.4"));
        QCOMPARE(list->GetItemText(0, 1), QStringLiteral("超时"));
        QCOMPARE(list->GetItemText(0, 3), QStringLiteral("50.0%"));
        for (int column = 0; column < 4; ++column) {
            QCOMPARE(list->item(0, column)->toolTip(),
                     QStringLiteral("198.18.9.9 报告：目标不可达"));
        }
        // A plain loss keeps the earlier report.
        deliver({host, -1, 0});
        QCOMPARE(list->GetRowToolTip(0), QStringLiteral("198.18.9.9 报告：目标不可达"));
        // A newer report, of type 11, replaces it.
        deliver({host, -1, 0, {router, 11, 0}});
        QCOMPARE(list->GetRowToolTip(0), QStringLiteral("198.18.9.9 报告：传输中生存时间耗尽"));
        // An answer clears the tooltip from every cell, and the host keeps its single row.
        deliver({host, 30, 64});
        for (int column = 0; column < 4; ++column)
            QCOMPARE(list->item(0, column)->toolTip(), QString());
        QCOMPARE(list->GetItemCount(), 1);
    }

    void icmpErrorsInChinese_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("host unreachable") << 3 << 1 << QStringLiteral("目标主机不可达");
        QTest::newRow("prohibited") << 3 << 13 << QStringLiteral("通信被管理禁止");
        // Unreachable codes without a text of their own fall back to the general unreachable text.
        QTest::newRow("unreachable, other code") << 3 << 200 << QStringLiteral("目标不可达");
        QTest::newRow("ttl died") << 11 << 0 << QStringLiteral("传输中生存时间耗尽");
        QTest::newRow("reassembly") << 11 << 1 << QStringLiteral("分片重组超时");
        QTest::newRow("parameter problem") << 12 << 2 << QStringLiteral("参数问题");
        // Types without a text of their own show the type and the code.
        QTest::newRow("other type") << 5 << 1 << QStringLiteral("ICMP 差错（类型 5，代码 1）");
    }
    void icmpErrorsInChinese() {
        QFETCH(int, type);
        QFETCH(int, code);
        QFETCH(QString, text);
        QCOMPARE(IcmpErrorText(uint8_t(type), uint8_t(code)), text);
        QCOMPARE(RouterReportText({0x0100000a, uint8_t(type), uint8_t(code)}),
                 QStringLiteral("10.0.0.1 报告：") + text);
    }

    // The combo list file cannot be written (a folder holds its name): the user is told.
    void deleteTellsWhenTheComboFileCannotBeWritten() {
        // Any file with that name goes first, so mkdir can put a folder there.
        QFile::remove(QStringLiteral("ipList_combo.ini"));
        QVERIFY(QDir().mkdir(QStringLiteral("ipList_combo.ini")));
        QStringList boxes;
        {
            // This recorder replaces the failing service for the block only; the dialog is
            // destroyed before the recorder is.
            support::ScopedMessageBoxService recorder(
                [&](const QString&, const QString& text) { boxes << text; });
            SpeedTestDialog dialog;
            dialog.OnCommand(IDC_DELETE);
        }
        // Removed before the check, so a failing comparison still leaves no folder behind for
        // later tests.
        QVERIFY(QDir().rmdir(QStringLiteral("ipList_combo.ini")));
        QCOMPARE(boxes, QStringList{QStringLiteral("打开文件ipList_combo.ini失败!")});
    }

    // The echo client reports an outage once, from whichever worker found it; the window then
    // shows the start-up message once.
    void anEchoServiceOutageIsShownOnce() {
        QTemporaryDir empty;
        // A path in an empty temporary folder, so no helper is there.
        const std::string missing = (empty.path() + QStringLiteral("/echohelper")).toStdString();
        QStringList boxes;
        // Both put back at the end, also when a check fails.
        support::ScopedMessageBoxService recorder(
            [&](const QString&, const QString& text) { boxes << text; });
        SpeedTestDialog dialog;
        // Built after the dialog, so it is destroyed first and stops the service while the dialog
        // still exists.
        support::ScopedEchoHelperPath noHelper(missing);
        std::vector<std::thread> callers;
        // Four threads each send twice, more than a second apart, so the outage is met repeatedly
        // and by different workers; only one box may come of it.
        for (int i = 0; i < 4; ++i) {
            callers.emplace_back([] {
                platform::EchoHandle handle = platform::IcmpCreateFile();
                platform::IcmpEchoReply reply{};
                const uint8_t data[32] = {};
                for (int pass = 0; pass < 2; ++pass) {
                    platform::IcmpSendEcho(handle, 0x0100007f, data, sizeof data, &reply, 100);
                    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
                }
                platform::IcmpCloseHandle(handle);
            });
        }
        for (auto& c : callers) c.join();
        // QTRY_COMPARE lets the queued box arrive; the 50 ms wait then catches any second one.
        QTRY_COMPARE(boxes.size(), 1);
        QTest::qWait(50);
        QCOMPARE(boxes.size(), 1);
        const QStringList lines = boxes[0].split(QLatin1Char('\n'));
        QCOMPARE(lines.value(0), QStringLiteral("Windows 通信端口初始化失败。"));
        QVERIFY2(lines.value(1).startsWith(QStringLiteral("找不到回显助手程序（查找过：") +
                                           QString::fromStdString(missing) + "）。"),
                 qPrintable(lines.value(1)));
    }

    void windowIsGoneAfterTheDialog() {
        platform::WindowHandle window;
        {
            SpeedTestDialog dialog;
            window = dialog.Window();
            QVERIFY(window != platform::kNoWindow);
        }
        auto record = std::make_unique<ProbeResult>(ProbeResult{1, 2, 3});
        // The handle outlives its dialog, and posting to it fails instead of delivering.
        QVERIFY(!platform::PostMessageToWindow(window, WM_PROBE_SERVER, 1,
                                               platform::MakePayload(std::move(record))));
    }
};

int main(int argc, char** argv) {
    // A locale whose decimal point is a comma: QApplication makes it the process locale.
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    QApplication app(argc, argv);
    // A fixed 96 DPI keeps the pixel sizes of dialog units the same on any screen.
    app.setAttribute(Qt::AA_Use96Dpi, true);
    DialogTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "dialog_test.moc"
