#pragma once

#include <QPixmap>
#include <QString>

// The picture file at `path` (a Qt resource path), decoded by Qt's own reader
// for the format its suffix names (bmp, png). Left to guess, Qt loads every
// image format plugin it finds to ask whether it reads the file, even when the
// format is named; that costs the start of the window some milliseconds and a
// few hundred KiB for nothing. A null pixmap when the file is missing or not
// of its format.
QPixmap readPicture(const QString& path);
