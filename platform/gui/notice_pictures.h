#pragma once

#include <QString>

namespace quorsa::platform {

// Pictures a desktop notice names by file: the program's icon, and a badge
// for a hit (中, red) and one for a miss (挂, grey).
struct NoticePictures {
    QString appIcon;  // a theme name when the desktop has our icon, else a file
    QString hit;
    QString miss;
};

// Writes the pictures into `directory` (made when missing) and says where
// they are; a picture that could not be written is left empty.
NoticePictures writeNoticePictures(const QString& directory, const QString& appId);

}  // namespace quorsa::platform
