#pragma once
// The main window's side of the field-instrument tools' sequence
// (shell/direct_tool.h): each tool's menu entry calls OpenDirectTool with
// its texts and the maker of its window.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "shell/direct_tool.h"

class QDialog;
class QWidget;
class TMainForm;

namespace shell {

// Makes the tool's window, owned by `owner`, for the instrument's address on
// the port number.
using DirectToolWindowMaker =
    std::function<std::unique_ptr<QDialog>(QWidget* owner, const std::string& address, uint8_t port)>;

// The sequence on the main window: the direct connection dialog installs the
// connection in CurrentConnection, the window is shown modally (ExecModal)
// and deleted, and the main window disconnects (aDisconnectExecute). True
// once the window was shown.
bool OpenDirectTool(TMainForm* form, const DirectTool& tool, const DirectToolWindowMaker& make_window);

}  // namespace shell
