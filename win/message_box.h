#pragma once

#include <functional>

#include <QString>

class QWidget;

// Every message box of the program goes through messageBox(): a modal box with
// an OK button only, shown on the UI thread. An empty caption shows the
// application title (the executable's name). Tests replace the function that
// shows the box with a recorder.
using MessageBoxFn =
    std::function<void(QWidget* owner, const QString& text, const QString& caption)>;

void messageBox(QWidget* owner, const QString& text, const QString& caption = QString());

// Installs `fn` (an empty function restores the real box); returns the one it replaces.
MessageBoxFn setMessageBoxFunction(MessageBoxFn fn);

// Ends every real box that is open, as if OK had been pressed (used at close).
void closeOpenMessageBoxes();
