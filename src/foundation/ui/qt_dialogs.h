#pragma once
// The window layer's handler of the dialog seam: real Qt message boxes.

namespace foundation {

// Installs the handler that shows every box of the seam as a QMessageBox
// owned by the active window. Call once after the QApplication exists.
void InstallQtDialogHandler();

}  // namespace foundation
