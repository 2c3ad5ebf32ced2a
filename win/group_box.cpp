#include "win/group_box.h"

#include <QPainter>

namespace {
constexpr int kTitleIndent = 8;   // pixels from the left edge to the title
constexpr int kTitlePadding = 2;  // blank pixels on each side of the title
}  // namespace

GroupBox::GroupBox(const QString& title, QWidget* parent) : QGroupBox(title, parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void GroupBox::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    const QFontMetrics metrics(font());
    const QRect frame = rect().adjusted(0, metrics.height() / 2, -2, -2);
    // Etched: a shadow line with a light line one pixel down and right.
    painter.setPen(palette().color(QPalette::Light));
    painter.drawRect(frame.translated(1, 1));
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(frame);

    const QString text = title();
    if (text.isEmpty()) {
        return;
    }
    const QRect titleRect(kTitleIndent, 0, metrics.horizontalAdvance(text) + 2 * kTitlePadding,
                          metrics.height());
    painter.fillRect(titleRect, palette().window());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(titleRect, Qt::AlignCenter, text);
}
