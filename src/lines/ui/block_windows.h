#pragma once
// The test windows of the line blocks, opened for a recognised block by
// its kind (and, for the ЕГЗ detectors, its ID and version): each is made
// with the opener as owner and the block's line address, kept in its
// class's global while it is shown modal, and deleted when it closes.

#include <QDialog>

#include "site/found_device.h"

namespace lines {

// False (nothing opened) when the block's kind has no window of its own;
// otherwise the window's modal result in `result`.
bool OpenBlockTestWindow(QWidget* owner, const SRufDevice& device, int* result = nullptr);

}  // namespace lines
