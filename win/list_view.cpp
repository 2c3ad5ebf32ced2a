/*
 * Makes a table widget behave as a read-only report list with single-row selection. Columns come
 * first, through insertReportColumn(), because each header item holds the alignment its cells
 * copy. Rows start without cell items; setItemText() creates one when a cell first gets text, and
 * itemText() reads a cell without an item as empty.
 */
#include "win/list_view.h"

#include <algorithm>

#include <QEvent>
#include <QHeaderView>

ListView::ListView(QWidget* parent) : QTableWidget(parent) {
    verticalHeader()->hide();
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setSectionsClickable(false);
    // Qt's default minimum would widen narrow columns.
    horizontalHeader()->setMinimumSectionSize(0);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setShowGrid(false);
    setWordWrap(false);
}

void ListView::insertReportColumn(int column, const QString& header, int width,
                                  Qt::Alignment format) {
    insertColumn(column);
    auto* headerItem = new QTableWidgetItem(header);
    headerItem->setTextAlignment(format);
    setHorizontalHeaderItem(column, headerItem);
    setColumnWidth(column, width);
}

void ListView::insertItem(int row, const QString& text) {
    // With 3 rows, -1 becomes 0 and 99 becomes 3, which appends.
    const int at = std::clamp(row, 0, rowCount());
    insertRow(at);
    setItemText(at, 0, text);
}

void ListView::deleteAllItems() {
    // Dropping the rows leaves the columns and their headers in place, unlike clear().
    setRowCount(0);
}

void ListView::setItemText(int row, int column, const QString& text) {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) {
        return;
    }
    QTableWidgetItem* cell = item(row, column);
    if (cell == nullptr) {
        cell = new QTableWidgetItem;
        // The column needs a header item here, since horizontalHeaderItem() returns null without
        // one.
        cell->setTextAlignment(Qt::Alignment(horizontalHeaderItem(column)->textAlignment()));
        setItem(row, column, cell);
    }
    cell->setText(text);
}

QString ListView::itemText(int row, int column) const {
    const QTableWidgetItem* cell = item(row, column);
    return cell != nullptr ? cell->text() : QString();
}

void ListView::setGridLines(bool on) {
    setShowGrid(on);
}

void ListView::setBorderSelect() {
    // This replaces any style sheet set on the list before.
    setStyleSheet(
        QStringLiteral("QTableView::item:selected { border: 2px solid palette(highlight);"
                       " background: transparent; color: palette(text); }"));
}

void ListView::setUniformRowHeight(int pixels) {
    // Lowered first, so that the style's minimum cannot override a small row height.
    verticalHeader()->setMinimumSectionSize(0);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(pixels);
}

void ListView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        horizontalHeader()->setFont(font());
    }
    QTableWidget::changeEvent(event);
}
