#pragma once

#include "win/dialog_template.h"

class QFont;
class QRect;

// Dialog units are measured in the template font: one horizontal unit is a
// quarter of the average width of the Latin letters, one vertical unit an
// eighth of the font height. So a template keeps its layout with any font.
struct BaseUnits {
    int x = 0;  // average width of the 52 Latin letters, in pixels
    int y = 0;  // font height, in pixels
};

// Pixels from dialog units (0 or more), rounded to the nearest pixel.
constexpr int dialogUnitsToPixelsX(int dlu, BaseUnits base) {
    return (dlu * base.x + 2) / 4;
}
constexpr int dialogUnitsToPixelsY(int dlu, BaseUnits base) {
    return (dlu * base.y + 4) / 8;
}

QRect dialogRectToPixels(const DialogRect& rect, BaseUnits base);

// The font a template names. "MS Shell Dlg" is the dialogs' sans face; it maps
// to a sans family with CJK glyphs. Points count at 96 dots per inch, so a
// template comes out the same size on every screen.
QFont templateFont(const char* family, int pointSize);

BaseUnits baseUnitsOf(const QFont& font);
