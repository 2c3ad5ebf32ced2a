/*
 * Checks how dialog units round to pixels, what pixel size a template font gets, and which base
 * units are measured from a font. The conversion tests pass literal base units, so installed fonts
 * do not affect them, while the glyph and base unit tests measure whatever font templateFont leads
 * to on the machine.
 */
#include "win/dialog_units.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>
#include <QRect>

namespace {

struct Conversion {
    int dlu;
    int base;
    int pixels;
};

// x px = dlu * base x / 4, to the nearest pixel.
TEST(DialogUnits, HorizontalUnitsConvertToTheNearestPixel) {
    // Halves go up: 1 * 6 / 4 = 1.5 gives 2, where truncation would give 1.
    const Conversion cases[] = {
        {0, 6, 0},
        {1, 6, 2} /* 1.5 */,
        {3, 5, 4} /* 3.75 */,
        {343, 7, 600} /* 600.25 */,
        {437, 6, 656} /* 655.5 */,
    };
    for (const Conversion& c : cases) {
        // The vertical base is 0, so a conversion that used the wrong axis would give 0 pixels.
        EXPECT_EQ(dialogUnitsToPixelsX(c.dlu, {c.base, 0}), c.pixels) << c.dlu << " x " << c.base;
    }
}

// y px = dlu * base y / 8, to the nearest pixel.
TEST(DialogUnits, VerticalUnitsConvertToTheNearestPixel) {
    const Conversion cases[] = {
        {0, 13, 0},
        {3, 11, 4} /* 4.125 */,
        {4, 13, 7} /* 6.5 */,
        {106, 14, 186} /* 185.5 */,
        {219, 13, 356} /* 355.875 */,
    };
    for (const Conversion& c : cases) {
        EXPECT_EQ(dialogUnitsToPixelsY(c.dlu, {0, c.base}), c.pixels) << c.dlu << " x " << c.base;
    }
}

TEST(DialogUnits, RectangleConvertsEachFieldOnItsOwn) {
    // x is 103 * 7 / 4 = 180.25, so 180; the width is 378 * 7 / 4 = 661.5, so 662.
    EXPECT_EQ(dialogRectToPixels({103, 115, 378, 205}, {7, 14}), QRect(180, 201, 662, 359));
}

// Template points count at 96 dots per inch, as the dialogs were drawn.
TEST(DialogUnits, TemplateFontSizeIsInPixelsAt96Dpi) {
    // 8 * 96 / 72 = 10.67 rounds to 11; 9 points come to exactly 12.
    EXPECT_EQ(templateFont("MS Shell Dlg", 8).pixelSize(), 11);
    EXPECT_EQ(templateFont("MS Shell Dlg", 9).pixelSize(), 12);
}

TEST(DialogUnits, ShellDialogFontHasChineseGlyphs) {
    const QFontMetrics metrics(templateFont("MS Shell Dlg", 8));
    for (const QChar c : QStringLiteral("压力变送器调试菜单总线采集")) {
        EXPECT_TRUE(metrics.inFontUcs4(c.unicode())) << int(c.unicode());
    }
}

TEST(DialogUnits, BaseUnitsAreTheAverageLetterWidthAndTheFontHeight) {
    const QFont font = templateFont("MS Shell Dlg", 9);
    const QFontMetrics metrics(font);
    int narrowest = 1000;
    int widest = 0;
    // In ASCII this range also spans six punctuation characters, which isalpha leaves out.
    for (char c = 'A'; c <= 'z'; ++c) {
        if (std::isalpha(static_cast<unsigned char>(c))) {
            narrowest = std::min(narrowest, metrics.horizontalAdvance(QChar(c)));
            widest = std::max(widest, metrics.horizontalAdvance(QChar(c)));
        }
    }
    const BaseUnits base = baseUnitsOf(font);
    // The strict bounds need letters of unequal width; a fixed-pitch font would fail here.
    EXPECT_GT(base.x, narrowest);
    EXPECT_LT(base.x, widest);
    EXPECT_EQ(base.y, metrics.height());
}

// With the font the program ships with, the dialogs get the base units they
// were laid out for.
TEST(DialogUnits, ShippedFontGivesTheDialogsTheirBaseUnits) {
    const QFont small = templateFont("MS Shell Dlg", 8);
    // QFontInfo reports the family actually matched, while QFont would only repeat the one
    // requested.
    if (QFontInfo(small).family() != QStringLiteral("WenQuanYi Micro Hei")) {
        GTEST_SKIP() << "WenQuanYi Micro Hei is not installed";
    }
    const BaseUnits pages = baseUnitsOf(small);
    EXPECT_EQ(pages.x, 6);
    EXPECT_EQ(pages.y, 13);
    const BaseUnits mainWindow = baseUnitsOf(templateFont("MS Shell Dlg", 9));
    EXPECT_EQ(mainWindow.x, 7);
    EXPECT_EQ(mainWindow.y, 14);
}

}  // namespace
