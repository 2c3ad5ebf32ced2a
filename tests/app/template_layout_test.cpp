// Every control of every template is in the real window, of its kind, at its
// place in dialog units of its template's font, with its text.
#include <gtest/gtest.h>

#include <algorithm>

#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>

#include "app/orvell_modbus_config_dlg.h"
#include "pages/page_com.h"
#include "pages/page_config.h"
#include "pages/page_ex_conf.h"
#include "res/resources.h"
#include "win/combo_box.h"
#include "win/dialog_builder.h"
#include "win/group_box.h"
#include "win/list_view.h"

namespace {

// Checks the widget class behind a template kind. The classes overlap: StaticText and Picture are
// both a QLabel, so findControl has to tell them apart by the pixmap, and TabFrame accepts
// anything derived from QFrame, labels and tree widgets included.
bool isOfKind(const QWidget& widget, ControlKind kind) {
    switch (kind) {
        case ControlKind::GroupBox:
            return qobject_cast<const GroupBox*>(&widget) != nullptr;
        case ControlKind::StaticText:
        case ControlKind::Picture:
            return qobject_cast<const QLabel*>(&widget) != nullptr;
        case ControlKind::PushButton:
            return qobject_cast<const QPushButton*>(&widget) != nullptr;
        case ControlKind::ComboBox:
            return qobject_cast<const ComboBox*>(&widget) != nullptr;
        case ControlKind::EditBox:
            return qobject_cast<const QLineEdit*>(&widget) != nullptr;
        case ControlKind::TreeView:
            return qobject_cast<const QTreeWidget*>(&widget) != nullptr;
        case ControlKind::TabFrame:
            return qobject_cast<const QFrame*>(&widget) != nullptr;
        case ControlKind::ProgressBar:
            return qobject_cast<const QProgressBar*>(&widget) != nullptr;
        case ControlKind::ListView:
            return qobject_cast<const ListView*>(&widget) != nullptr;
    }
    return false;
}

// Labels, group boxes and push buttons give their text; other widgets give an empty string
// whatever they hold. The comparison in expectTemplateLaidOut therefore passes for an edit or
// combo box only if its template text is empty too.
QString shownText(const QWidget& widget) {
    if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
        return label->text();
    }
    if (const auto* box = qobject_cast<const GroupBox*>(&widget)) {
        return box->title();
    }
    if (const auto* button = qobject_cast<const QPushButton*>(&widget)) {
        return button->text();
    }
    return {};
}

// A control without an id is found by its kind and text.
const QWidget* findControl(const QWidget& dialog, const ControlTemplate& control) {
    if (control.id != kNoControlId) {
        return dialogItem(dialog, control.id);
    }
    // The first direct child that fits is returned, so two controls without an id and with the
    // same kind and text would both resolve to the same widget.
    for (const QWidget* child : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // Pictures are kept out of the text match because their template text is the path of a
        // bitmap, which the label does not show as text.
        if (isOfKind(*child, control.kind) && control.kind != ControlKind::Picture &&
            shownText(*child) == QString::fromUtf8(control.text)) {
            return child;
        }
        const auto* label = qobject_cast<const QLabel*>(child);
        if (control.kind == ControlKind::Picture && label != nullptr && !label->pixmap().isNull()) {
            return child;
        }
    }
    return nullptr;
}

// Dialog units to pixels, with 4 units to the base width and 8 to the base height. The division is
// done in double and then rounded: 50 units at base 7 are 50 * 7 / 4 = 87.5, so 88, where integer
// division would give 87.
int px(int dlu, int base, int unitsPerBase) {
    return qRound(double(dlu) * base / unitsPerBase);
}

// Recomputes the expected geometry from the dialog's actual font, so the test holds for whichever
// font the machine supplies. The ASSERT inside leaves only this function: the caller still goes on
// to the next template.
void expectTemplateLaidOut(const QWidget& dialog, const DialogTemplate& tmpl) {
    const QFont& font = dialog.font();
    // Points become pixels at a fixed 96 dpi: 9 points give 12 pixels.
    EXPECT_EQ(font.pixelSize(), qRound(tmpl.fontPointSize * 96.0 / 72.0));
    const QFontMetrics metrics(font);
    // The base width is the average advance over the 52 letters, rounded to whole pixels before
    // any conversion uses it.
    const int baseX = qRound(
        metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 52.0);
    const int baseY = metrics.height();
    EXPECT_EQ(dialog.size(), QSize(px(tmpl.cx, baseX, 4), px(tmpl.cy, baseY, 8)));

    const auto controls = dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    // Equal counts rule out extra widgets, which the loop over the template would not notice.
    // Hidden direct children count as well.
    EXPECT_EQ(controls.size(), qsizetype(tmpl.controls.size()));
    for (const ControlTemplate& control : tmpl.controls) {
        SCOPED_TRACE(testing::Message()
                     << "template " << tmpl.id << " control " << control.id << " " << control.text);
        const QWidget* widget = findControl(dialog, control);
        ASSERT_NE(widget, nullptr);
        EXPECT_TRUE(isOfKind(*widget, control.kind));
        // isHidden reports the widget's own state, so this can hold even when the dialog itself
        // has not been shown, where isVisible would be false.
        EXPECT_FALSE(widget->isHidden());
        EXPECT_EQ(widget->x(), px(control.rect.x, baseX, 4));
        EXPECT_EQ(widget->y(), px(control.rect.y, baseY, 8));
        // Only the position comes from the template rectangle here. The continue also skips the
        // text check, since a picture's text is a path.
        if (control.kind == ControlKind::Picture) {
            // A picture is as large as its bitmap.
            const QPixmap bitmap(QString::fromUtf8(control.text));
            EXPECT_FALSE(bitmap.isNull());
            EXPECT_EQ(widget->size(), bitmap.size());
            continue;
        }
        EXPECT_EQ(widget->width(), px(control.rect.cx, baseX, 4));
        if (control.kind != ControlKind::ComboBox) {  // a combo box's height is its dropped list's
            EXPECT_EQ(widget->height(), px(control.rect.cy, baseY, 8));
        }
        EXPECT_EQ(shownText(*widget), QString::fromUtf8(control.text));
    }
}

TEST(TemplateLayout, EveryControlIsInItsPlaceWithItsText) {
    const COrvellModbusConfigDlg dlg;
    // Pairs each template id with the dialog expected to be built from it. The pointers refer to
    // dlg and its pages, so dlg has to outlive the loop.
    const std::pair<int, const QWidget*> dialogs[] = {
        {102, &dlg},
        {130, &dlg.pageCom()},
        {132, &dlg.pageConfig()},
        {133, &dlg.pageExConf()},
    };
    for (const auto& [id, dialog] : dialogs) {
        expectTemplateLaidOut(*dialog, res::dialogTemplate(id));
    }
}

TEST(TemplateLayout, BannerIsA600By186Bitmap) {
    const DialogTemplate& mainWindow = res::dialogTemplate(102);
    const auto picture =
        std::find_if(mainWindow.controls.begin(), mainWindow.controls.end(),
                     [](const ControlTemplate& c) { return c.kind == ControlKind::Picture; });
    // Must stop the test here, as the iterator is dereferenced next.
    ASSERT_NE(picture, mainWindow.controls.end());
    EXPECT_EQ(QPixmap(QString::fromUtf8(picture->text)).size(), QSize(600, 186));
}

TEST(TemplateLayout, CommunicationPageNoteHasThreeLines) {
    const COrvellModbusConfigDlg dlg;
    const auto labels = dlg.pageCom().findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
    // The note is recognised by its opening words, so changing its first line in the template
    // makes this search fail.
    const auto note = std::find_if(labels.begin(), labels.end(), [](const QLabel* label) {
        return label->text().startsWith("1、出厂默认9600无校验8数据位1停止位。");
    });
    ASSERT_NE(note, labels.end());
    const QStringList lines = (*note)->text().split('\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[1].startsWith("2、点击下面的“搜索”按钮"));
    EXPECT_TRUE(lines[1].endsWith("下拉菜单中。"));
    EXPECT_EQ(lines[2], "3、可对搜索到的每个仪表地址进行地址和通信参数的设置，注意地址不要重复。");
    // The three lines come from line breaks in the text itself; wrapping additionally lets a line
    // too long for the label continue below.
    EXPECT_TRUE((*note)->wordWrap());
}

}  // namespace
