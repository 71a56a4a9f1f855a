/*
 * Turns a tool's description into three steps, connect, show the window, disconnect, and leaves
 * their order to RunDirectTool.
 */
#include "shell/ui/direct_tools.h"

#include <QDialog>

#include "instruments/ui/com_sel_form.h"
#include "services/current_connection.h"
#include "shell/ui/main_form.h"
#include "shell/ui/modal_dialogs.h"

bool shell::OpenDirectTool(TMainForm* form, const DirectTool& tool, const DirectToolWindowMaker& make_window) {
  DirectToolSteps steps;
  steps.select = [](int* port) { return SelectDirectConnection(port, &CurrentConnection); };
  // Holds make_window by reference, so the steps must not outlive this call.
  steps.show_window = [form, &make_window](const std::string& address, uint8_t port) {
    std::unique_ptr<QDialog> window = make_window(form, address, port);
    if (!window) return false;
    ExecModal(*window);
    return true;
  };
  steps.disconnect = [form] { form->aDisconnectExecute(); };
  return RunDirectTool(tool, steps);
}
