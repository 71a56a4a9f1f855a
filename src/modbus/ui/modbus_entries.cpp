#include "modbus/ui/modbus_entries.h"

#include <string>

#include "foundation/dialog_seam.h"
#include "foundation/message_log.h"
#include "foundation/string_list.h"
#include "link/raw_serial_connection.h"
#include "modbus/ui/modbus_form.h"
#include "modbus/ui/serial_terminal_forms.h"
#include "services/current_connection.h"
#include "services/progress_seam.h"
#include "shell/shell_helpers.h"

namespace modbus {
namespace {

DirectConnectionChooser& Chooser() {
  static DirectConnectionChooser chooser;
  return chooser;
}

// Until the direct connection dialog is installed: the local ports in a
// choice list ("COM<n>  <device>"); the chosen one becomes a raw serial
// connection. Refused while a connection is installed.
bool ChooseLocalPort(int* port) {
  if (CurrentConnection != nullptr) {
    ShowErrorMessage("Подключение занято !\nОтключитесь от ФНВ и попробуйте снова.");
    return false;
  }
  TStringList ports;
  GetUsablePorts(ports);
  if (ports.Empty()) return false;
  DialogRequest request;
  request.kind = "choice";
  request.caption = "Выбор COM порта";
  for (int k = 0; k < ports.Count(); ++k) {
    if (k > 0) request.text += "\n";
    request.text += "COM" + std::to_string(ports.Objects(k)) + "  " + ports.Strings(k);
  }
  const DialogAnswer answer = foundation::RunDialog(request);
  if (answer.button != IDOK) return false;
  for (int k = 0; k < ports.Count(); ++k) {
    const std::string name = "COM" + std::to_string(ports.Objects(k));
    if (answer.value.rfind(name + " ", 0) == 0 || answer.value == name) {
      *port = static_cast<int>(ports.Objects(k));
      CurrentConnection = new TRawRS232Connection();
      return true;
    }
  }
  return false;
}

}  // namespace

DirectConnectionChooser SetDirectConnectionChooser(DirectConnectionChooser chooser) {
  DirectConnectionChooser previous = std::move(Chooser());
  Chooser() = std::move(chooser);
  return previous;
}

bool ChooseDirectConnection(int* port) { return Chooser() ? Chooser()(port) : ChooseLocalPort(port); }

void ModbusToolAction(QWidget* owner, const std::function<void()>& disconnect) {
  int port = 0;
  if (!ChooseDirectConnection(&port)) return;
  ShowModbusTool(owner, static_cast<uint8_t>(port));
  ShowStatus("%s", "");
  if (disconnect) disconnect();
}

void SerialTerminalAction(QWidget* owner, const std::function<void()>& disconnect) {
  int port = 0;
  if (!ChooseDirectConnection(&port)) return;
  ShowStatus("%s", "Работа с терминалом...");
  ShowSerialTerminal(owner, port);
  ShowStatus("%s", "");
  if (disconnect) disconnect();
}

void SerialTerminalParamsAction(QWidget* owner) { ShowSerialTerminalParams(owner); }

}  // namespace modbus
