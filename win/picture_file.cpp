/*
 * Decodes a picture with format detection off, so the suffix alone picks the decoder.
 */
#include "win/picture_file.h"

#include <QFileInfo>
#include <QImageReader>

QPixmap readPicture(const QString& path) {
    QImageReader reader(path, QFileInfo(path).suffix().toLatin1());
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}
