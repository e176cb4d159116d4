/*
 * Checks the names the accessibility layer gives the dialog's controls. AccessibleName asks Qt for
 * a widget's accessible interface and reads its Name text. The tests compare that name with the
 * caption above each list, with each direct-child button's text and each group box's title, and
 * with the Run button's text after it changes.
 */
#include <QAbstractButton>
#include <QAccessible>
#include <QGroupBox>
#include <QSet>
#include <QTest>

#include "speedtest_dialog.h"

namespace {

QString AccessibleName(QWidget* widget) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    // A widget without an interface reads as an empty name, which fails the comparisons.
    return face ? face->text(QAccessible::Name) : QString();
}

}  // namespace

// What a screen reader, or a test through the accessibility bus, hears for each control.
class AccessibleNamesTest : public QObject {
    Q_OBJECT

private slots:
    void listsAreNamedByTheCaptionAboveThem_data() {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("name");
        QTest::newRow("servers") << "IDC_LIST_SERVERS" << QStringLiteral("Vorelin服务器节点测速");
        QTest::newRow("telecom") << "IDC_LIST_TELECOM" << QStringLiteral("各地电信线路测速");
        QTest::newRow("netcom") << "IDC_LIST_NETCOM" << QStringLiteral("各地网通线路测速");
    }
    void listsAreNamedByTheCaptionAboveThem() {
        QFETCH(QString, list);
        QFETCH(QString, name);
        SpeedTestDialog dialog;
        // The list is looked up by object name; a missing one fails at the QVERIFY instead of
        // being dereferenced.
        auto* view = dialog.findChild<QWidget*>(list);
        QVERIFY(view);
        QCOMPARE(AccessibleName(view), name);
    }

    void everyButtonAndGroupIsNamedByItsText() {
        SpeedTestDialog dialog;
        // named adds up both loops so an empty search cannot pass: 1 + 2 + 4 + 4 + 1 controls give
        // the 12.
        int named = 0;
        for (auto* button : dialog.findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly)) {
            QVERIFY(!button->text().isEmpty());
            QCOMPARE(AccessibleName(button), button->text());
            ++named;
        }
        for (auto* box : dialog.findChildren<QGroupBox*>(Qt::FindDirectChildrenOnly)) {
            QCOMPARE(AccessibleName(box), box->title());
            ++named;
        }
        // At least Run, two web links, four radios, four hidden buttons and the group box.
        QVERIFY(named >= 12);
    }

    void theRunButtonIsNamedByItsCurrentCaption() {
        SpeedTestDialog dialog;
        auto* run = dialog.findChild<QAbstractButton*>(QStringLiteral("IDC_RUN"));
        QVERIFY(run);
        // Changing the text after construction shows the name follows the current caption rather
        // than one fixed when the dialog was built.
        run->setText(QStringLiteral("停止"));
        QCOMPARE(AccessibleName(run), QStringLiteral("停止"));
    }
};

QTEST_MAIN(AccessibleNamesTest)
#include "accessible_names_test.moc"
