#pragma once

#include <QIcon>

#include "win/dialog_template.h"

// The program's compiled-in resources: dialog templates, the banner and the icon.
namespace res {

// The template with `id` (102, 130, 132 or 133); any other id stops the program.
const DialogTemplate& dialogTemplate(int id);

// Icon 128, the window icon.
QIcon mainIcon();

}  // namespace res
