#pragma once
// The test windows of the line blocks, opened for a recognised block by
// its kind (and, for the ЕГЗ detectors, its ID and version): each is made
// with the opener as owner and the block's line address, kept in its
// class's global while it is shown modal, and deleted once, when it closes
// or with its owner (the line search closed from outside).

#include <QDialog>

#include "devkit/ui/family_kit.h"
#include "site/found_device.h"

namespace lines {

// False (nothing opened) when the block's kind has no window of its own;
// otherwise the window's modal result in `result`. A window that works on
// the site's files (names, signal names, positions) gets `site_index`, the
// site of the search (-1: none).
bool OpenBlockTestWindow(QWidget* owner, int site_index, const SRufDevice& device, int* result = nullptr);

// The setup action of the line search for a device of the site
// `site_index`: the setup window its kind has, the line adapter's serial
// parameters, the panel behind an МЗР as a registry instrument, or the
// answer that the device needs no setup.
void OpenBlockSetupWindow(QWidget* owner, int site_index, const SRufDevice& device);

// A window of another family that the line search opens on a device's
// line address whatever its kind (the line threshold scanner, the talk
// window); when no family registered it, the box that this version does not
// have it. The window's modal result (Rejected when none opened).
int OpenLineTool(QWidget* owner, devkit::LineTool tool, int site_index, uint8_t address);

// The panel behind an МЗР at `address`: the instrument registry's panel
// device on the current connection, its window opened; a failure shows the
// device's text.
void OpenMzrPanel(int site_index, uint8_t address);

// Reads the serial parameter byte of the line adapter at `address` through
// the current controller (command 9), lets the operator change it in
// TDRBFParamForm and writes a changed byte (commands 10 and 11). False when
// an exchange failed (the connection's last error says why); a cancelled
// dialog is a success.
bool EditDrbfParams(QWidget* owner, int site_index, uint8_t address);

// The line adapter's test window ("Тест ДРБФ") at `address` on the current
// connection; its modal result.
int ShowDrbfTestWindow(QWidget* owner, uint8_t address);

}  // namespace lines
