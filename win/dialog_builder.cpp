#include "win/dialog_builder.h"

#include <vector>

#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>

#include "win/combo_box.h"
#include "win/dialog_units.h"
#include "win/group_box.h"
#include "win/list_view.h"
#include "win/picture_file.h"

namespace {

bool hasStyle(const ControlTemplate& control, ControlStyle style) {
    return (control.style & style) != 0;
}

void setBorder(QFrame& frame, const ControlTemplate& control) {
    frame.setFrameStyle(hasStyle(control, kStyleBorder) ? QFrame::StyledPanel | QFrame::Sunken
                                                        : QFrame::NoFrame);
}

QWidget* createTreeView(const ControlTemplate& control, QWidget& parent) {
    auto* tree = new QTreeWidget(&parent);
    tree->setHeaderHidden(true);
    tree->setColumnCount(1);
    // Tree styles (buttons, lines at the root) are the owner's to add.
    tree->setRootIsDecorated(false);
    setBorder(*tree, control);
    if (hasStyle(control, kStyleHScroll)) {
        // The column is as wide as its longest item, so long items scroll.
        tree->header()->setStretchLastSection(false);
        tree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    } else {
        tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    return tree;
}

QWidget* createControl(const ControlTemplate& control, QWidget& parent) {
    const QString text = QString::fromUtf8(control.text);
    switch (control.kind) {
        case ControlKind::GroupBox:
            return new GroupBox(text, &parent);
        case ControlKind::StaticText: {
            auto* label = new QLabel(text, &parent);
            label->setWordWrap(true);
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            return label;
        }
        case ControlKind::Picture: {
            auto* picture = new QLabel(&parent);
            picture->setPixmap(readPicture(text));
            return picture;
        }
        case ControlKind::PushButton: {
            auto* button = new QPushButton(text, &parent);
            // Enter is handled by the dialog, which clicks the focused button.
            button->setAutoDefault(false);
            return button;
        }
        case ControlKind::ComboBox:
            return new ComboBox(&parent);
        case ControlKind::EditBox: {
            auto* edit = new QLineEdit(text, &parent);
            edit->setFrame(hasStyle(control, kStyleBorder));
            return edit;
        }
        case ControlKind::TreeView:
            return createTreeView(control, parent);
        case ControlKind::TabFrame: {
            auto* frame = new QFrame(&parent);
            frame->setFrameStyle(QFrame::Panel | QFrame::Raised);
            return frame;
        }
        case ControlKind::ProgressBar: {
            auto* bar = new QProgressBar(&parent);
            bar->setRange(0, 100);
            bar->setValue(0);
            bar->setTextVisible(false);
            return bar;
        }
        case ControlKind::ListView: {
            auto* list = new ListView(&parent);
            setBorder(*list, control);
            return list;
        }
    }
    return nullptr;
}

// Where the control goes: its template rectangle, except that a combo box is
// as tall as its closed field (the template height is that of the dropped
// list) and a picture is as large as its bitmap.
QRect placement(const ControlTemplate& control, const QWidget& widget, BaseUnits base) {
    QRect rect = dialogRectToPixels(control.rect, base);
    if (control.kind == ControlKind::ComboBox) {
        rect.setHeight(widget.sizeHint().height());
    } else if (control.kind == ControlKind::Picture) {
        rect.setSize(widget.sizeHint());
    }
    return rect;
}

QString objectNameFor(int id) {
    return QStringLiteral("control%1").arg(id);
}

QString withoutClosingColon(QString text) {
    if (text.endsWith(u'：') || text.endsWith(u':')) {
        text.chop(1);
    }
    return text;
}

void setControlName(QWidget& control, const QString& name) {
    control.setAccessibleName(name);
    // Assistive tools see the edit field of a combo box as a control of its own.
    if (const auto* combo = qobject_cast<QComboBox*>(&control); combo && combo->lineEdit()) {
        combo->lineEdit()->setAccessibleName(name);
    }
}

// What screen readers and desktop automation call each control: the name the
// template gives it, or the text of its label, which also becomes the label's
// buddy (assistive tools see the pair). Buttons, static texts and group boxes
// are named by their own text, which Qt reads as it changes.
void nameControls(const QWidget& dialog, const DialogTemplate& dialogTemplate,
                  const std::vector<QWidget*>& widgets) {
    for (std::size_t i = 0; i < widgets.size(); ++i) {
        const ControlTemplate& control = dialogTemplate.controls[i];
        if (*control.name != '\0') {
            setControlName(*widgets[i], QString::fromUtf8(control.name));
        }
        if (control.kind == ControlKind::StaticText && control.labelFor != kNoControlId) {
            auto& label = static_cast<QLabel&>(*widgets[i]);
            QWidget& labelled = dialogControl<QWidget>(dialog, control.labelFor);
            label.setBuddy(&labelled);
            setControlName(labelled, withoutClosingColon(label.text()));
        }
    }
}

}  // namespace

void buildDialog(QWidget& dialog, const DialogTemplate& dialogTemplate) {
    const QFont font = templateFont(dialogTemplate.fontFamily, dialogTemplate.fontPointSize);
    dialog.setFont(font);
    if (*dialogTemplate.caption != '\0') {
        dialog.setWindowTitle(QString::fromUtf8(dialogTemplate.caption));
    }
    const BaseUnits base = baseUnitsOf(font);
    std::vector<QWidget*> widgets;
    for (const ControlTemplate& control : dialogTemplate.controls) {
        QWidget* widget = createControl(control, dialog);
        widgets.push_back(widget);
        if (control.id != kNoControlId) {
            widget->setObjectName(objectNameFor(control.id));
        }
        widget->setGeometry(placement(control, *widget, base));
        if (control.kind == ControlKind::GroupBox) {
            widget->lower();
        }
    }
    nameControls(dialog, dialogTemplate, widgets);
    dialog.resize(dialogUnitsToPixelsX(dialogTemplate.cx, base),
                  dialogUnitsToPixelsY(dialogTemplate.cy, base));
}

QWidget* dialogItem(const QWidget& dialog, int id) {
    return dialog.findChild<QWidget*>(objectNameFor(id), Qt::FindDirectChildrenOnly);
}
