#pragma once
// Pictures read from files: a map's or a plan's background the operator
// chooses, the reference pictures in the program's folder. The file is read
// whole through the door with the pictures' bound, so a film or a disk image
// picked by mistake, or a pipe put in a picture's place, takes no memory and
// holds no window; the bytes are then decoded, whatever their format.

#include <QImage>
#include <QPixmap>

#include <cstddef>
#include <string>

namespace foundation {

// The largest picture file read: a plan as an uncompressed bitmap of about
// 7000 x 6000 points in true colour.
inline constexpr size_t kPictureFileLimit = size_t{128} << 20;

// False with `image` left alone and the operator's text in `error` (when
// given): the door's refusal ("Не удалось прочитать файл <path>: файл
// больше 128 МБ", ...) or "Не удалось распознать рисунок в файле <path>".
bool LoadPictureFile(const std::string& path, QImage& image, std::string* error = nullptr);
bool LoadPictureFile(const std::string& path, QPixmap& pixmap, std::string* error = nullptr);

}  // namespace foundation
