#pragma once

#include <QComboBox>

// A drop-down combo box with an edit field, as the dialogs use it: entries are
// inserted at explicit positions (so their order is the order of insertion,
// although the list is "sorted") or added in text order; handlers read the
// selected position, which is -1 while the edit holds text that is not the
// selected entry's. Signals report operator actions only, never changes made
// by the program.
class ComboBox final : public QComboBox {
    Q_OBJECT
public:
    explicit ComboBox(QWidget* parent = nullptr);

    void resetContent();
    // Inserts at `position` (-1 or past the end: at the end); keeps the
    // selection and the edit text. Returns the position used.
    int insertString(int position, const QString& text);
    // Inserts in text order (case-insensitive, like the sorted list style)
    // and returns the position.
    int addString(const QString& text);
    void setCurSel(int position);
    int getCurSel() const;
    int getCount() const { return count(); }
    QString windowText() const { return currentText(); }

signals:
    void selChange();   // the operator chose an entry
    void editChange();  // the operator changed the edit text
    void dropDown();    // the list is about to drop down

protected:
    void showPopup() override;
};
