#include "shell/direct_tool.h"

#include "foundation/input_dialogs.h"
#include "foundation/dialog_seam.h"
#include "foundation/typed_number.h"
#include "lines/line_test_conventions.h"
#include "services/progress_seam.h"

bool shell::RunDirectTool(const DirectTool& tool, const DirectToolSteps& steps) {
  int port = 0;
  if (!steps.select(&port)) return false;
  std::string address;
  if (tool.address_given) {
    address = tool.given_address;
  } else if (!tool.prompt.empty()) {
    address = foundation::ReadIniDataString(tool.data_key, tool.default_address);
    if (InputString(tool.prompt, address, tool.max_length, false, false) != IDOK) {
      steps.disconnect();
      return false;
    }
    foundation::WriteIniDataString(tool.data_key, address);
  }
  ShowStatus("%s", tool.status.c_str());
  steps.show_window(address, static_cast<uint8_t>(port));
  ShowStatus("%s", "");
  steps.disconnect();
  return true;
}
