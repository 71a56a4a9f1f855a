/*
 * Reads a picture file whole within a size limit, then decodes it from memory; the pixmap version
 * converts the image version's result.
 */
#include "foundation/ui/picture_file.h"

#include <QByteArray>

#include "platform/safe_file.h"

namespace foundation {

bool LoadPictureFile(const std::string& path, QImage& image, std::string* error) {
  std::string bytes;
  int code = 0;
  if (!sys::ReadWholeFile(path, kPictureFileLimit, bytes, &code)) {
    if (error) *error = sys::WholeFileReadText(path, kPictureFileLimit, code);
    return false;
  }
  // Decoding into a local keeps the caller's image intact on failure.
  QImage decoded;
  // fromRawData does not copy, so `bytes` must stay alive and unchanged while decoding runs.
  if (!decoded.loadFromData(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()))) ||
      decoded.isNull()) {
    if (error) *error = "Не удалось распознать рисунок в файле " + path;
    return false;
  }
  // The decoded picture holds its own points, not the bytes read.
  image = std::move(decoded);
  return true;
}

bool LoadPictureFile(const std::string& path, QPixmap& pixmap, std::string* error) {
  QImage image;
  if (!LoadPictureFile(path, image, error)) return false;
  pixmap = QPixmap::fromImage(std::move(image));
  return true;
}

}  // namespace foundation
