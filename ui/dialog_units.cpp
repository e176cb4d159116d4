/*
 * Converts dialog-template units into pixels for a given font. BaseUnitsOf measures the font's
 * average character width and height. MapDialogRect and MapDialogSize scale by a quarter and an
 * eighth of those values through MulDiv. DialogFont picks the template's face, or the first
 * installed font with Chinese glyphs.
 */
#include "dialog_units.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QString>
#include <QStringList>
#include <cstdint>

DialogBaseUnits BaseUnitsOf(const QFont& font) {
    const QFontMetrics metrics(font);
    // The average width comes from the 52 Latin letters, rounded to whole pixels.
    const int extent = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // For a 364-pixel extent, 364 / 26 = 14 and (14 + 1) / 2 = 7. That is extent / 52, rounded
    // half up.
    return {(extent / 26 + 1) / 2, metrics.height()};
}

int MulDiv(int a, int b, int c) {
    // A zero divisor yields -1 instead of dividing.
    if (c == 0) return -1;
    const int64_t product = int64_t{a} * b;
    const int64_t half = (c > 0 ? c : -c) / 2;
    const bool negative = (product < 0) != (c < 0);
    // Adding half of |c| rounds the magnitude to the nearest value. MulDiv(5, 7, 4) gives (35 + 2)
    // / 4 = 9; MulDiv(-3, 1, 2) gives -2.
    const int64_t magnitude = ((product < 0 ? -product : product) + half) / (c > 0 ? c : -c);
    return static_cast<int>(negative ? -magnitude : magnitude);
}

QRect MapDialogRect(const DluRect& rect, DialogBaseUnits units) {
    const int left = MulDiv(rect.x, units.x, 4);
    const int top = MulDiv(rect.y, units.y, 8);
    // With x 2, width 263 and units.x 7, left is 4 and right is 464, so the width is 460.
    const int right = MulDiv(rect.x + rect.width, units.x, 4);
    const int bottom = MulDiv(rect.y + rect.height, units.y, 8);
    return QRect(left, top, right - left, bottom - top);
}

QSize MapDialogSize(int width, int height, DialogBaseUnits units) {
    return QSize(MulDiv(width, units.x, 4), MulDiv(height, units.y, 8));
}

QFont DialogFont(const char* face, int pointSize) {
    const QStringList candidates = {
        QString::fromUtf8(face),
        QStringLiteral("SimSun"),
        QStringLiteral("WenQuanYi Micro Hei"),
        QStringLiteral("Noto Sans CJK SC"),
        QStringLiteral("Noto Sans SC"),
    };
    QFont font;
    // The first family installed wins; if none is, the font's default family stays.
    for (const QString& family : candidates) {
        if (QFontDatabase::hasFamily(family)) {
            font.setFamilies({family});
            break;
        }
    }
    font.setPointSize(pointSize);
    font.setWeight(QFont::Normal);
    return font;
}
