#include "support/window_test.h"

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include "support/artifact_png.h"

namespace testsupport {

std::string Screenshot(QWidget& widget, const std::string& name) {
  return SaveArtifactPng(widget.grab().toImage(), name);
}

}  // namespace testsupport
