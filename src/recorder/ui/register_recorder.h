#pragma once
// The house recorder editor's entries in the main window's menus.

#include <memory>
#include <string>

class QDialog;
class QWidget;

namespace recorder {

void RegisterRecorder();

// The editor for a site: its "Device.ini" at once, or in FTP mode.
std::unique_ptr<QDialog> MakeRecorderEditor(QWidget* owner, bool open_at_once, int site);
// The editor on a file: start-up mode "dr" (the program's work ends with the
// window) and the view of a roll-back copy of "device.ini".
std::unique_ptr<QDialog> MakeRecorderFileEditor(QWidget* owner, const std::string& path);

}  // namespace recorder
