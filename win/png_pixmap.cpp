/*
 * Decodes a file as PNG whatever its suffix; failure gives a null pixmap.
 */
#include "win/png_pixmap.h"

#include <QImageReader>

QPixmap pngPixmap(const QString& path) {
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}
