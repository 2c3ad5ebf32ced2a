#pragma once

#include <cstdlib>

#include <QWidget>

#include "win/dialog_template.h"

// Builds the controls of `dialogTemplate` as direct children of `dialog`, in
// template order, which is also their tab order. `dialog` takes the template
// font, caption and size; its controls are placed in dialog units of that
// font, and named for assistive tools as the template says.
void buildDialog(QWidget& dialog, const DialogTemplate& dialogTemplate);

// The control built with `id` among the direct children of `dialog`, or null.
QWidget* dialogItem(const QWidget& dialog, int id);

// The control with `id`, of the kind the template gives it. A template that
// lacks it is a fault of the program, which then stops.
template <class Control>
Control& dialogControl(const QWidget& dialog, int id) {
    auto* control = qobject_cast<Control*>(dialogItem(dialog, id));
    if (control == nullptr) {
        qFatal("dialog control %d is missing or of another kind", id);
        std::abort();  // qFatal has ended the program already
    }
    return *control;
}
