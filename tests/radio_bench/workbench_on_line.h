#pragma once
// The radio block workbench on a line whose TDV-E block at `address` is the
// simulator: the line is connected (`ready`), the workbench's settings file
// is "params.ini" in a folder of the test's own, and Open makes the window.

#include <cstdint>
#include <memory>

#include "foundation/fast_ini_file.h"
#include "link/line_bus_fixture.h"
#include "radiobench/ui/gpne_form.h"
#include "sim/line_blocks_sim.h"
#include "sim/tdve_block_sim.h"
#include "support/qt_app.h"
#include "support/temp_dir.h"

namespace testsupport {

struct WorkbenchOnLine {
  explicit WorkbenchOnLine(uint8_t tdve_address) : address(tdve_address) {
    testsupport::EnsureApp();
    model = std::make_shared<sim::TdveModel>();
    block = sim::TdveBlock(address, model);
    site.line.SetDevice(address, sim::BlockDevice(block));
    ready = site.Ready();
    ini = std::make_unique<TFastIniFile>(dir.File("params.ini"));
  }
  std::unique_ptr<TGpnE> Open() {
    return std::make_unique<TGpnE>(nullptr, address, 0, site.connection.get(), ini.get(), dir.path(), dir.path());
  }

  uint8_t address;
  linebus::MemorySite site;
  std::shared_ptr<sim::TdveModel> model;
  std::shared_ptr<sim::BlockState> block;
  testsupport::TempDir dir;
  std::unique_ptr<TFastIniFile> ini;
  bool ready = false;
};

}  // namespace testsupport
