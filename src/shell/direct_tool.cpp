/*
 * Runs a tool's window between choosing a port and disconnecting. Once select has succeeded, both
 * ways of returning call disconnect first.
 */
#include "shell/direct_tool.h"

#include "foundation/input_dialogs.h"
#include "foundation/dialog_seam.h"
#include "foundation/typed_number.h"
#include "lines/line_test_conventions.h"
#include "services/progress_seam.h"

bool shell::RunDirectTool(const DirectTool& tool, const DirectToolSteps& steps) {
  int port = 0;
  if (!steps.select(&port)) return false;
  // A given address wins over the prompt; with neither, the window gets an empty address.
  const bool asks = !tool.address_given && !tool.prompt.empty();
  std::string address = tool.address_given ? tool.given_address
                        : asks             ? foundation::ReadIniDataString(tool.data_key, tool.default_address)
                                           : std::string();
  for (;;) {
    if (asks) {
      if (InputString(tool.prompt, address, tool.max_length, false, false) != IDOK) {
        steps.disconnect();
        return false;
      }
      // Stored before the window judges it, so even a refused address is the preset next time.
      foundation::WriteIniDataString(tool.data_key, address);
    }
    ShowStatus("%s", tool.status.c_str());
    // The port number is narrowed to 8 bits here.
    const bool shown = steps.show_window(address, static_cast<uint8_t>(port));
    ShowStatus("%s", "");
    // An address the window refused (its box said why) is asked again, on
    // the port already chosen, with the text as typed.
    if (shown || !asks) break;
  }
  steps.disconnect();
  return true;
}
