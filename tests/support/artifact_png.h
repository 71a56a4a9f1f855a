#pragma once
// Screenshots of GUI tests: saved as PNG under the build folder
// (ORMIX_BINARY_DIR, else the current folder) for a person to look at.

#include <string>

class QImage;

namespace testsupport {

// Saves the image as <build folder>/<name>.png; returns the path, empty on
// failure.
std::string SaveArtifactPng(const QImage& image, const std::string& name);

}  // namespace testsupport
