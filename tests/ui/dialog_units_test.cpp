/*
 * Checks how dialog template units become pixels, and the helpers around that conversion. MulDiv
 * is tested alone first. MapDialogRect and MapDialogSize then use fixed base units, so each
 * expected pixel value can be worked out by hand. BaseUnitsOf and DialogFont are checked against
 * the fonts actually installed. GroupStart and GroupEnd are checked on a small control array.
 */
#include "dialog_units.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QTest>

#include "res/dialog_template.h"
#include "tests/support/qt_support.h"

class DialogUnitsTest : public QObject {
    Q_OBJECT

private slots:
    // Each row computes a*b/c and rounds halves away from zero: 1*6/4 = 1.5 gives 2, -1*6/4 = -1.5
    // gives -2, and 3*1/-2 = -1.5 gives -2. A zero divisor yields -1.
    void mulDivRoundsHalvesAwayFromZero_data() {
        QTest::addColumn<int>("a");
        QTest::addColumn<int>("b");
        QTest::addColumn<int>("c");
        QTest::addColumn<int>("expected");
        QTest::newRow("exact") << 8 << 6 << 4 << 12;
        QTest::newRow("half up") << 1 << 6 << 4 << 2;
        QTest::newRow("below half") << 5 << 7 << 8 << 4;
        QTest::newRow("above half") << 3 << 7 << 4 << 5;
        QTest::newRow("negative half") << -1 << 6 << 4 << -2;
        QTest::newRow("negative divisor") << 3 << 1 << -2 << -2;
        // 2000000000*3 does not fit in a 32-bit int, so the product must be held wider before it
        // is divided by 4.
        QTest::newRow("no overflow") << 2000000000 << 3 << 4 << 1500000000;
        QTest::newRow("zero divisor") << 5 << 5 << 0 << -1;
    }
    void mulDivRoundsHalvesAwayFromZero() {
        QFETCH(int, a);
        QFETCH(int, b);
        QFETCH(int, c);
        QFETCH(int, expected);
        QCOMPARE(MulDiv(a, b, c), expected);
    }

    // Base units 6 x 12 are those of a 9 pt dialog font of 12 pixel cells.
    void mapsCornersNotSizes_data() {
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::addColumn<QRect>("expected");
        // X maps by 6/4 and y by 12/8, one corner at a time. For the run button, the right edge
        // 114+41 = 155 maps to 232.5, which rounds to 233, so the width is 233-171 = 62. In the
        // odd origin row, mapping 97 alone would give 145.5, rounded to 146, but the corners map
        // to 5 and 150, giving 145.
        QTest::newRow("run button") << 114 << 286 << 41 << 35 << QRect(171, 429, 62, 53);
        QTest::newRow("server list") << 1 << 16 << 265 << 58 << QRect(2, 24, 397, 87);
        QTest::newRow("odd origin") << 3 << 5 << 97 << 8 << QRect(5, 8, 145, 12);
        QTest::newRow("empty") << 0 << 0 << 0 << 0 << QRect(0, 0, 0, 0);
    }
    void mapsCornersNotSizes() {
        QFETCH(int, x);
        QFETCH(int, y);
        QFETCH(int, w);
        QFETCH(int, h);
        QFETCH(QRect, expected);
        QCOMPARE(MapDialogRect(DluRect{x, y, w, h}, DialogBaseUnits{6, 12}), expected);
    }

    void dialogSizeFromUnits() {
        // 267*6/4 = 400.5 rounds to 401 and 333*12/8 = 499.5 rounds to 500. With 7 x 14, 467.25
        // gives 467 and 582.75 gives 583.
        QCOMPARE(MapDialogSize(267, 333, DialogBaseUnits{6, 12}), QSize(401, 500));
        QCOMPARE(MapDialogSize(267, 333, DialogBaseUnits{7, 14}), QSize(467, 583));
    }

    void baseUnitsFollowTheFont() {
        QFont font = DialogFont("宋体", 9);
        const DialogBaseUnits units = BaseUnitsOf(font);
        const QFontMetrics metrics(font);
        QCOMPARE(units.y, metrics.height());
        const int extent = metrics.horizontalAdvance(
            QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
        // The x unit is the average advance over 52 letters. Allowing 26 pixels across 52 letters
        // leaves room for that average to be rounded by half a pixel.
        QVERIFY(qAbs(units.x * 52 - extent) <= 26);
        QVERIFY(units.x > 0);

        // A bigger font makes bigger units.
        font.setPointSize(18);
        const DialogBaseUnits bigger = BaseUnitsOf(font);
        QVERIFY(bigger.x > units.x);
        QVERIFY(bigger.y > units.y);
    }

    void fontPrefersTemplateFaceThenCjkFallback() {
        const QFont font = DialogFont("宋体", 9);
        QCOMPARE(font.pointSize(), 9);
        QCOMPARE(font.weight(), QFont::Normal);
        QString expected;
        // The template face is tried first, then the listed fallbacks in order; the first
        // installed family is the one the font must name.
        for (const char* family : {"宋体", "SimSun", "WenQuanYi Micro Hei"}) {
            if (QFontDatabase::hasFamily(QString::fromUtf8(family))) {
                expected = QString::fromUtf8(family);
                break;
            }
        }
        if (expected.isEmpty()) {
            QSKIP_OR_FAIL(
                "neither the template font nor the CJK fallback is installed "
                "(scripts/setup.sh installs fonts-wqy-microhei)");
        }
        QCOMPARE(font.families().value(0), expected);
    }

    void groupsFollowGroupFlags() {
        const ControlTemplate controls[] = {
            {1, "a", ControlKind::ListView, 0, {}, 0},
            {2, "b", ControlKind::PushButton, 0, {}, 0},
            {3, "c", ControlKind::Static, 0, {}, kGroup},
            {4, "d", ControlKind::AutoRadio, 0, {}, 0},
            {5, "e", ControlKind::Static, 0, {}, kGroup},
        };
        // A group starts at a control flagged kGroup, or at the first control. It runs up to, but
        // not including, the next flagged control. GroupEnd returns that index, or the array size
        // (5 here) for the last group.
        QCOMPARE(GroupStart(controls, 0), size_t{0});
        QCOMPARE(GroupStart(controls, 1), size_t{0});
        QCOMPARE(GroupEnd(controls, 0), size_t{2});
        QCOMPARE(GroupStart(controls, 3), size_t{2});
        QCOMPARE(GroupEnd(controls, 2), size_t{4});
        QCOMPARE(GroupEnd(controls, 4), size_t{5});
    }
};

QTEST_MAIN(DialogUnitsTest)
#include "dialog_units_test.moc"
