#include "win/dialog_builder.h"

#include <gtest/gtest.h>

#include <array>

#include <QLabel>
#include <QPushButton>

#include "win/combo_box.h"
#include "win/dialog_units.h"
#include "win/group_box.h"

namespace {

using C = ControlTemplate;
using K = ControlKind;

// A group box listed after the controls it surrounds, as templates have them.
constexpr std::array kControls{
    C{101, K::PushButton, "甲", {20, 20, 40, 14}},
    C{102, K::ComboBox, "", {70, 20, 50, 60}},
    C{kNoControlId, K::GroupBox, "组", {10, 10, 120, 40}},
};
const DialogTemplate kTemplate{900, "标题", 200, 100, "MS Shell Dlg", 8, kControls};

class DialogBuilderTest : public ::testing::Test {
  protected:
    DialogBuilderTest() { buildDialog(dialog, kTemplate); }
    QWidget dialog;
};

TEST_F(DialogBuilderTest, DialogTakesCaptionFontAndSize) {
    const BaseUnits base = baseUnitsOf(templateFont("MS Shell Dlg", 8));
    EXPECT_EQ(dialog.windowTitle(), "标题");
    EXPECT_EQ(dialog.font().pixelSize(), 11);
    EXPECT_EQ(dialog.size(),
              QSize(dialogUnitsToPixelsX(200, base), dialogUnitsToPixelsY(100, base)));
}

TEST_F(DialogBuilderTest, ControlsAreFoundByIdAmongTheDialogsOwnControls) {
    EXPECT_EQ(dialogControl<QPushButton>(dialog, 101).text(), "甲");
    EXPECT_NE(dialogItem(dialog, 102), nullptr);
    EXPECT_EQ(dialogItem(dialog, 103), nullptr);

    // A child dialog's control with the same id is not the dialog's own.
    QWidget page(&dialog);
    buildDialog(page, kTemplate);
    EXPECT_EQ(dialogItem(dialog, 101)->parentWidget(), &dialog);
    EXPECT_EQ(dialogItem(page, 101)->parentWidget(), &page);
}

TEST_F(DialogBuilderTest, ComboBoxIsAsTallAsItsClosedField) {
    const QWidget& combo = dialogControl<ComboBox>(dialog, 102);
    EXPECT_EQ(combo.height(), combo.sizeHint().height());
    EXPECT_LT(combo.height(), dialogUnitsToPixelsY(60, baseUnitsOf(dialog.font())));
}

// The group box is drawn behind the controls it surrounds and lets clicks through.
TEST_F(DialogBuilderTest, GroupBoxLiesBehindAndLetsClicksThrough) {
    auto* box = dialog.findChild<GroupBox*>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(dialog.children().indexOf(box), 0);  // bottom of the stacking order
    EXPECT_TRUE(box->testAttribute(Qt::WA_TransparentForMouseEvents));
    dialog.show();
    const QPoint buttonCentre = dialogItem(dialog, 101)->geometry().center();
    EXPECT_EQ(dialog.childAt(buttonCentre), dialogItem(dialog, 101));
}

}  // namespace
