/*
 * Sends each message through one replaceable function, by default a modal Qt box. Real boxes are
 * listed while exec() runs, so that closeOpenMessageBoxes() can reach them.
 */
#include "win/message_box.h"

#include <QCoreApplication>
#include <QList>
#include <QMessageBox>
#include <QPointer>

namespace {

QList<QPointer<QMessageBox>>& openBoxes() {
    static QList<QPointer<QMessageBox>> boxes;
    return boxes;
}

void showModalBox(QWidget* owner, const QString& text, const QString& caption) {
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, owner);
    box.setWindowModality(Qt::ApplicationModal);
    openBoxes().append(&box);
    box.exec();
    // The box lives on this stack frame, so its entry goes before it does.
    openBoxes().removeAll(&box);
}

MessageBoxFn& currentFunction() {
    static MessageBoxFn fn = showModalBox;
    return fn;
}

}  // namespace

void messageBox(QWidget* owner, const QString& text, const QString& caption) {
    const QString shown = caption.isEmpty() ? QCoreApplication::applicationName() : caption;
    // Copy: the function may be replaced while a box is open.
    MessageBoxFn fn = currentFunction();
    fn(owner, text, shown);
}

MessageBoxFn setMessageBoxFunction(MessageBoxFn fn) {
    // The moved-from function has an unspecified value, so the next line must assign a new one.
    MessageBoxFn previous = std::move(currentFunction());
    currentFunction() = fn ? std::move(fn) : MessageBoxFn(showModalBox);
    return previous;
}

void closeOpenMessageBoxes() {
    for (const QPointer<QMessageBox>& box : openBoxes()) {
        if (box) {
            // done() makes exec() return later, so the list keeps its entries during this loop.
            box->done(QMessageBox::Ok);
        }
    }
}
