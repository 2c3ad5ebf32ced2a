// The floor of any Qt window here: an empty dialog of the main window's size
// with one Chinese label, so that the same fonts are found and loaded.
#include <QApplication>
#include <QDialog>
#include <QLabel>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QDialog dialog;
    dialog.resize(854, 572);
    QLabel label(QString::fromUtf8("压力变送器"), &dialog);
    label.move(20, 20);
    dialog.show();
    return app.exec();
}
