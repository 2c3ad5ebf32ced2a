/*
 * Wraps Qt's editable combo box so that changes made through its own methods stay silent. The
 * constructor relays Qt's activated and textEdited signals; resetting, inserting and selecting
 * block the box's signals while they work. Sorted adding only finds a position and leaves the
 * insertion to insertString().
 */
#include "win/combo_box.h"

#include <QLineEdit>
#include <QSignalBlocker>

ComboBox::ComboBox(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr);
    setMaxVisibleItems(30);
    connect(this, &QComboBox::activated, this, &ComboBox::selChange);
    // lineEdit() is null until setEditable(true) has run, so this comes after it.
    connect(lineEdit(), &QLineEdit::textEdited, this, &ComboBox::editChange);
}

void ComboBox::resetContent() {
    const QSignalBlocker block(this);
    clear();
    clearEditText();
}

int ComboBox::insertString(int position, const QString& text) {
    if (position < 0 || position > count()) {
        position = count();
    }
    const bool hadSelection = currentIndex() >= 0;
    const QString edit = currentText();
    const QSignalBlocker block(this);
    insertItem(position, text);
    if (!hadSelection) {
        // Qt selects the first entry of a list that was empty; the dialogs do not.
        setCurrentIndex(-1);
        setEditText(edit);
    }
    return position;
}

int ComboBox::addString(const QString& text) {
    int position = 0;
    // Equal entries are passed too: "b" added to A, B, C lands at position 2.
    while (position < count() &&
           QString::compare(itemText(position), text, Qt::CaseInsensitive) <= 0) {
        ++position;
    }
    return insertString(position, text);
}

void ComboBox::setCurSel(int position) {
    const QSignalBlocker block(this);
    setCurrentIndex(position >= 0 && position < count() ? position : -1);
}

int ComboBox::getCurSel() const {
    const int index = currentIndex();
    // Testing the current entry first keeps the chosen position when two entries share a text.
    if (index >= 0 && itemText(index) == currentText()) {
        return index;
    }
    return findText(currentText(), Qt::MatchExactly);
}

void ComboBox::showPopup() {
    emit dropDown();
    QComboBox::showPopup();
}
