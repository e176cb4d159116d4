#pragma once
#include <QFont>
#include <QRect>
#include <QSize>

#include "res/dialog_template.h"

// Dialog units scale with the dialog font, as on the platform the template comes from:
// horizontal units are a quarter of the font's average character width, vertical units an
// eighth of its character height.
struct DialogBaseUnits {
    int x = 0;  // average character width, pixels
    int y = 0;  // character height, pixels
};

DialogBaseUnits BaseUnitsOf(const QFont& font);

// a * b / c rounded to the nearest integer, halves away from zero.
int MulDiv(int a, int b, int c);

// Pixel rectangle of a template rectangle; the corners are converted, not the sizes, so
// neighbouring controls meet exactly.
QRect MapDialogRect(const DluRect& rect, DialogBaseUnits units);
QSize MapDialogSize(int width, int height, DialogBaseUnits units);

// The template's font when it is installed, otherwise a font that has the Chinese glyphs,
// at the template's point size.
QFont DialogFont(const char* face, int pointSize);
