#pragma once
// Sites on controller simulators behind pseudo-terminals, for the auto-read
// runner's tests: each site has its own simulator (20 sample rows, version
// 250), its own pseudo-terminal mapped as a COM port and a site folder with
// an "object.cfg" of the test data. The program log, the operator log and
// the data folder point into a fresh folder.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/my_ini_file.h"
#include "foundation/program_globals.h"
#include "platform/codepage.h"
#include "platform/folders.h"
#include "platform/serial_device.h"
#include "shell/settings.h"
#include "shell/site_connection.h"
#include "sim/controller_pty.h"
#include "sim/controller_sim.h"
#include "sim/sim_program.h"
#include "site/site_list.h"
#include "support/data_folder.h"
#include "support/source_files.h"
#include "support/temp_dir.h"

namespace autoreadtest {

inline constexpr int kSimRows = 20;
inline constexpr int kFirstCom = 61;

struct SimSite {
  sim::ControllerOnPty on_pty{250};
  sim::ControllerSim& sim = on_pty.sim;
  sim::SimPty& pty = on_pty.pty;
  SimSite() {
    sim.WithState([](sim::ControllerState& s) {
      sim::FillSampleRows(s, kSimRows);
      return 0;
    });
  }
};

class SimSites {
 public:
  explicit SimSites(int count) {
    DataFolder = data_.path();
    ProgramLogFileName = data_.File("ormix.log");
    OperatorLogFileName = data_.File("operator.log");
    old_cfg_ = testsupport::ReadFileBytes(testsupport::SourceFile("tests/site/data/object.cfg"));
    std::string ini;
    std::string ports = "[PORTS]\r\n";
    for (int i = 0; i < count; ++i) {
      sites_.push_back(std::make_unique<SimSite>());
      const std::string n = std::to_string(i + 1);
      const int com = kFirstCom + i;
      sys::MakeFolders(data_.File("site" + n + "/"));
      testsupport::WriteFileBytes(ConfigPath(i), old_cfg_);
      ini += "[OBJECT" + n + "]\r\nCfgPath=site" + n + "\r\nNAME=Дом " + n + "\r\nCONNECTION=0\r\nRS232=" +
             std::to_string(com) + "\r\n";
      ports += "COM" + std::to_string(com) + "=" + sites_.back()->pty.SlavePath() + "\r\n";
    }
    testsupport::WriteFileBytes(data_.File("ormix.ini"), cp::Utf8ToCp1251(ini + ports));
    shell::ReadProgramSettings();
    // The stored versions the runner looks at: checksums need 240 and up.
    for (int i = 0; i < count; ++i) {
      SiteRecords[static_cast<size_t>(i)].Version.version_number = 250;
      SiteRecords[static_cast<size_t>(i)].Version.journal_records = 10;
    }
  }
  ~SimSites() {
    shell::DeleteCurrentConnection();
    TMYIniFile empty(data_.File("empty.ini"), true);
    site::LoadSiteList(empty);
  }

  sim::ControllerSim& Sim(int i) { return sites_[static_cast<size_t>(i)]->sim; }
  std::string ConfigPath(int i) const { return data_.File("site" + std::to_string(i + 1) + "/object.cfg"); }
  std::string SiteFile(int i, const std::string& name) const {
    return data_.File("site" + std::to_string(i + 1) + "/" + name);
  }
  const std::string& OldConfig() const { return old_cfg_; }
  std::string Log() const { return cp::Cp1251ToUtf8(testsupport::ReadFileBytes(data_.File("ormix.log"))); }
  const testsupport::TempDir& data() const { return data_; }

 private:
  testsupport::TempDir data_;
  testsupport::ScopedDataFolder saved_folders_;
  std::vector<std::unique_ptr<SimSite>> sites_;
  std::string old_cfg_;
};

}  // namespace autoreadtest
