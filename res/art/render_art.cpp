// Draws the program's own pictures: the banner (bitmap 137, 600x186, 24-bit
// colour), the icon (128, 256x256, which the desktop entry shows) and the
// window's copy of the icon at 48x48.
// Usage: orvell_render_art BANNER.bmp ICON.png WINDOW_ICON.png
#include <cmath>
#include <cstdio>
#include <numbers>

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace {

// Taskbars and window lists show a window's icon at 16 to 48 pixels.
constexpr int kWindowIconSize = 48;

// Shared by the banner and the icon, so a change of navy or teal shows in both.
const QColor kNavy(16, 42, 74);
const QColor kTeal(22, 112, 128);
const QColor kSteel(196, 206, 216);
const QColor kAccent(255, 176, 46);

// Sizes are in pixels because the text goes into fixed pixel rectangles; point sizes would vary
// with the screen's resolution. The families are tried in order, the ones with Chinese glyphs
// first.
QFont artFont(int pixelSize, QFont::Weight weight) {
    QFont font;
    font.setFamilies({"WenQuanYi Micro Hei", "Noto Sans CJK SC", "DejaVu Sans"});
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

// A round dial with its scale and a needle at `fraction` of full scale.
void drawDial(QPainter& p, QPointF centre, double radius, double fraction) {
    QRadialGradient face(centre, radius);
    face.setColorAt(0.0, QColor(250, 252, 255));
    face.setColorAt(1.0, QColor(214, 224, 234));
    p.setPen(QPen(QColor(70, 84, 100), radius * 0.09));
    p.setBrush(face);
    p.drawEllipse(centre, radius, radius);

    constexpr double kStart = 225.0;  // degrees, counter-clockwise from 3 o'clock
    constexpr double kSweep = 270.0;
    // Maps a fraction of the scale to a point at distance r from the centre. 0 lies at 225 degrees
    // (lower left), 0.5 at 90 (top) and 1 at -45 (lower right). The sine is subtracted because y
    // grows downwards in the image.
    const auto pointAt = [&](double f, double r) {
        const double a = (kStart - kSweep * f) * std::numbers::pi / 180.0;
        return QPointF(centre.x() + r * std::cos(a), centre.y() - r * std::sin(a));
    };
    for (int tick = 0; tick <= 10; ++tick) {
        const double f = tick / 10.0;
        // Ticks 0, 5 and 10 are the major ones: thicker and starting further in, but ending at the
        // same 0.8 of the radius as the others.
        const bool major = tick % 5 == 0;
        p.setPen(
            QPen(QColor(40, 52, 66), radius * (major ? 0.06 : 0.035), Qt::SolidLine, Qt::RoundCap));
        p.drawLine(pointAt(f, radius * (major ? 0.62 : 0.7)), pointAt(f, radius * 0.8));
    }
    p.setPen(QPen(QColor(200, 40, 36), radius * 0.07, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(centre, pointAt(fraction, radius * 0.72));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 52, 66));
    // The hub is drawn last so that it covers the needle's inner end.
    p.drawEllipse(centre, radius * 0.1, radius * 0.1);
}

// A transmitter: a round head with its dial, a neck and a hexagon fitting.
void drawTransmitter(QPainter& p, QPointF headCentre, double radius) {
    const double neckWidth = radius * 0.42;
    // The gradient is twice as wide as the neck. The hexagon reaches beyond it, and there the end
    // colours simply continue.
    QLinearGradient metal(headCentre.x() - neckWidth, 0, headCentre.x() + neckWidth, 0);
    metal.setColorAt(0.0, QColor(150, 162, 176));
    metal.setColorAt(0.5, QColor(236, 240, 244));
    metal.setColorAt(1.0, QColor(130, 142, 156));
    p.setPen(QPen(QColor(70, 84, 100), 1.5));
    p.setBrush(metal);
    // The neck starts inside the housing, whose radius is 1.05. The housing is painted later and
    // hides the neck's top edge, so the order of drawing matters.
    const double neckTop = headCentre.y() + radius * 0.9;
    p.drawRect(QRectF(headCentre.x() - neckWidth / 2, neckTop, neckWidth, radius * 0.5));
    const double hexTop = neckTop + radius * 0.5;
    QPainterPath hex;
    hex.moveTo(headCentre.x() - radius * 0.55, hexTop);
    hex.lineTo(headCentre.x() + radius * 0.55, hexTop);
    hex.lineTo(headCentre.x() + radius * 0.65, hexTop + radius * 0.2);
    hex.lineTo(headCentre.x() + radius * 0.55, hexTop + radius * 0.4);
    hex.lineTo(headCentre.x() - radius * 0.55, hexTop + radius * 0.4);
    hex.lineTo(headCentre.x() - radius * 0.65, hexTop + radius * 0.2);
    hex.closeSubpath();
    p.drawPath(hex);
    p.drawRect(
        QRectF(headCentre.x() - radius * 0.18, hexTop + radius * 0.4, radius * 0.36, radius * 0.3));
    QRadialGradient housing(headCentre, radius * 1.1);
    housing.setColorAt(0.0, QColor(236, 240, 244));
    housing.setColorAt(1.0, QColor(120, 134, 150));
    p.setBrush(housing);
    p.drawEllipse(headCentre, radius * 1.05, radius * 1.05);
    drawDial(p, headCentre, radius * 0.86, 0.62);
}

// The RS-485 line: a bus with square-wave traffic running to the right.
void drawBus(QPainter& p, double x0, double x1, double y) {
    p.setPen(QPen(QColor(255, 255, 255, 70), 2));
    p.drawLine(QPointF(x0, y), QPointF(x1, y));
    QPainterPath wave;
    const double step = 9.0;
    double x = x0;
    wave.moveTo(x, y - 8);
    for (int bit = 0; x < x1; ++bit) {
        // A fixed pattern that looks like data but comes out the same on every run: bits 0, 5 and
        // 7 are high, the rest low, and it repeats after nine bits.
        const double level = (bit * 7 + bit / 3) % 3 == 0 ? 8 : -8;
        // Joins the previous level to the new one at the same x, which makes the upright edge of
        // the square wave.
        wave.lineTo(x, y - level);
        x += step;
        // The last bit is cut at x1. From 150 to 590 in steps of 9, bit 48 starts at 582 and would
        // end at 591.
        wave.lineTo(std::min(x, x1), y - level);
    }
    p.setPen(QPen(kAccent, 2));
    // Without this the path would be filled with whatever brush the painter had.
    p.setBrush(Qt::NoBrush);
    p.drawPath(wave);
}

QImage banner() {
    QImage image(600, 186, QImage::Format_RGB888);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 600, 186);
    sky.setColorAt(0.0, kNavy);
    sky.setColorAt(1.0, kTeal);
    // Covers the whole image, whose pixels are not initialised when it is created.
    p.fillRect(image.rect(), sky);

    p.setPen(QPen(QColor(255, 255, 255, 18), 1));
    for (int x = 0; x < 600; x += 20) {
        p.drawLine(x, 0, x, 186);
    }
    for (int y = 0; y < 186; y += 20) {
        p.drawLine(0, y, 600, y);
    }

    // The bus goes in before the transmitter and starts at x 150, to the right of the figure,
    // which ends near 126.
    drawBus(p, 150, 590, 150);
    drawTransmitter(p, QPointF(80, 68), 44);

    p.setPen(Qt::white);
    p.setFont(artFont(30, QFont::Bold));
    p.drawText(QRectF(160, 28, 430, 40), Qt::AlignLeft | Qt::AlignVCenter,
               QString::fromUtf8("压力变送器调试"));
    p.setPen(kSteel);
    p.setFont(artFont(17, QFont::Normal));
    p.drawText(QRectF(162, 74, 430, 26), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Modbus RTU  \u00b7  RS-485"));
    p.setFont(artFont(14, QFont::Normal));
    p.drawText(
        QRectF(162, 102, 430, 22), Qt::AlignLeft | Qt::AlignVCenter,
        QString::fromUtf8("搜索 \u00b7 地址设置 \u00b7 通信参数 \u00b7 实时监控 \u00b7 总线采集"));
    return image;
}

QImage icon() {
    QImage image(256, 256, QImage::Format_ARGB32_Premultiplied);
    // A new image holds undefined pixels. Clearing it first leaves the corners outside the rounded
    // square transparent.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient back(0, 0, 256, 256);
    back.setColorAt(0.0, kNavy);
    back.setColorAt(1.0, kTeal);
    p.setPen(Qt::NoPen);
    p.setBrush(back);
    p.drawRoundedRect(QRectF(8, 8, 240, 240), 44, 44);
    drawDial(p, QPointF(128, 118), 86, 0.62);
    p.setPen(QPen(kAccent, 10, Qt::SolidLine, Qt::RoundCap));
    // Thick enough to survive scaling down: 10 pixels of 256 are still nearly 2 at 48. It runs
    // below the dial, whose rim ends near y 208.
    p.drawLine(QPointF(58, 222), QPointF(198, 222));
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    // Fonts and text need the application object, so it comes before any drawing. It also takes
    // Qt's own options out of argc, and the count below is therefore checked afterwards.
    QGuiApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s BANNER.bmp ICON.png WINDOW_ICON.png\n", argv[0]);
        return 2;
    }
    const QImage full = icon();
    const QImage window = full.scaled(kWindowIconSize, kWindowIconSize, Qt::IgnoreAspectRatio,
                                      Qt::SmoothTransformation);
    // The file formats follow from the name's suffixes. Saving stops at the first failure, so
    // files already written stay and later ones are not attempted.
    const bool saved = banner().save(QString::fromLocal8Bit(argv[1])) &&
                       full.save(QString::fromLocal8Bit(argv[2])) &&
                       window.save(QString::fromLocal8Bit(argv[3]));
    return saved ? 0 : 1;
}
