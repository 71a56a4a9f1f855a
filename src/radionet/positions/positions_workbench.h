#pragma once
// What the radio device positions window needs of the radio block
// workbench that owns it: the floor radio blocks it has heard (for
// "Добавить блок ТДВ-Э на карту"), the site names of the packets' source
// texts, the desktop shortcut, and the notice that the window closed (when
// the program was started for this window alone, the workbench then
// closes and the program ends). The workbench implements it; tests use a
// fake.

#include <string>
#include <vector>

#include "radio/received_packet.h"

namespace radionet_positions {

class PositionsWorkbench {
 public:
  virtual ~PositionsWorkbench() = default;
  virtual std::vector<TTDVE> HeardReceivers() const = 0;
  virtual std::vector<std::string> SiteNames() const = 0;
  virtual bool CreateObjectShortcut(const std::string& caption, const std::string& extra) = 0;
  virtual void RadioPosClosed() = 0;
};

}  // namespace radionet_positions
