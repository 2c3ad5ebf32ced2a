#pragma once

#include <QTableWidget>

// A list view in report mode: a header of columns, rows of text cells, no row
// header, nothing editable. Row 0 column 0 is a row's item text; the other
// columns are its sub-items.
class ListView final : public QTableWidget {
    Q_OBJECT
  public:
    explicit ListView(QWidget* parent = nullptr);

    // Inserts a column before `column` with its header text, width in pixels
    // (0 hides it) and the alignment of its header and cells.
    void insertReportColumn(int column, const QString& header, int width, Qt::Alignment format);
    // Inserts a row before `row` (past the end: appends) with `text` as its item text.
    void insertItem(int row, const QString& text);
    void deleteAllItems();
    // Sets the text of an existing cell; a cell outside the rows and columns is left alone.
    void setItemText(int row, int column, const QString& text);
    QString itemText(int row, int column) const;

    void setGridLines(bool on);
    // The selected row shows a border instead of a filled background.
    void setBorderSelect();
    void setUniformRowHeight(int pixels);

  protected:
    // The header shows the list's font, like the rows.
    void changeEvent(QEvent* event) override;
};
