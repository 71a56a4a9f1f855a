/*
 * Writes an image to disk as a PNG; the target folder must already exist, because QImage::save
 * does not create folders.
 */
#include "support/artifact_png.h"

#include <QImage>

#include <cstdlib>

namespace testsupport {

std::string SaveArtifactPng(const QImage& image, const std::string& name) {
  const char* binary_dir = std::getenv("ORMIX_BINARY_DIR");
  const std::string path = std::string(binary_dir ? binary_dir : ".") + "/" + name + ".png";
  return image.save(QString::fromStdString(path), "PNG") ? path : std::string();
}

}  // namespace testsupport
