/*
 * Turns template measurements into pixels. templateFont() makes the font, baseUnitsOf() measures
 * it, and dialogRectToPixels() scales rectangles by the result, so the base units must come from
 * the font the dialog really uses.
 */
#include "win/dialog_units.h"

#include <cstring>

#include <QFont>
#include <QFontMetrics>
#include <QRect>
#include <QStringList>

namespace {

constexpr int kTemplateDpi = 96;
constexpr int kPointsPerInch = 72;

QStringList familiesFor(const char* family) {
    if (std::strcmp(family, "MS Shell Dlg") == 0) {
        return {"WenQuanYi Micro Hei", "Noto Sans CJK SC", "Droid Sans Fallback", "DejaVu Sans",
                "sans-serif"};
    }
    return {QString::fromUtf8(family)};
}

}  // namespace

QRect dialogRectToPixels(const DialogRect& rect, BaseUnits base) {
    return {dialogUnitsToPixelsX(rect.x, base), dialogUnitsToPixelsY(rect.y, base),
            dialogUnitsToPixelsX(rect.cx, base), dialogUnitsToPixelsY(rect.cy, base)};
}

QFont templateFont(const char* family, int pointSize) {
    QFont font;
    font.setFamilies(familiesFor(family));
    font.setStyleHint(QFont::SansSerif);
    // Adding half the divisor rounds to the nearest pixel: 8 points give 804 / 72, so 11.
    font.setPixelSize((pointSize * kTemplateDpi + kPointsPerInch / 2) / kPointsPerInch);
    return font;
}

BaseUnits baseUnitsOf(const QFont& font) {
    const QFontMetrics metrics(font);
    // The average is rounded too: a width of 338 pixels gives 364 / 52 = 7.
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return {(letters + 26) / 52, metrics.height()};
}
