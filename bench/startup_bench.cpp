// Start-up of the main window to idle with a full site list: construction
// (folders, params.ini, logs), the settings and the 38 sites with their
// "object.par" files, the list view, the placement, and the first showing.
//
// links: ormix_shell_ui

#include <QApplication>
#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "benchmark_flags.h"
#include "temp_folder.h"
#include "platform/codepage.h"
#include <QLineEdit>

#include "foundation/program_globals.h"
#include "shell/site_editing.h"
#include "shell/ui/main_form.h"
#include "shell/ui/modal_dialogs.h"
#include "shell/ui/obj_cfg_form.h"
#include "site/site_list.h"
#include "qt_bench_main.h"

namespace {

// A data folder with `sites` sites, started once, so that the sites are
// carried over into their "object.par" files and the measured starts find
// them in place, as every later start does. Empty when it cannot be made.
std::string PreparedProgramFolder(int sites) {
  char pattern[] = "/tmp/ormix-bench-XXXXXX";
  const char* made = bench::MakeTempFolder(pattern);
  if (!made) return std::string();
  const std::string folder = std::string(made) + "/";
  std::ofstream(folder + "ormix.iss");
  std::string ini = "[SETUP]\r\nTestOpros=2\r\n";
  for (int i = 1; i <= sites; ++i) {
    const std::string site = "site" + std::to_string(i);
    std::filesystem::create_directories(folder + site);
    ini += "[OBJECT" + std::to_string(i) + "]\r\nCfgPath=" + site + "\r\nNAME=Объект " + std::to_string(i) +
           "\r\nCONNECTION=0\r\nRS232=" + std::to_string(i) + "\r\n";
  }
  std::ofstream(folder + "ormix.ini", std::ios::binary) << cp::Utf8ToCp1251(ini);
  TMainForm first(folder);
  first.Startup();
  return folder;
}

void BM_StartupToIdleMainWindow(benchmark::State& state) {
  const std::string folder = PreparedProgramFolder(kMaxObjects);
  if (folder.empty()) {
    state.SkipWithError("no temporary folder");
    return;
  }
  for (auto _ : state) {
    TMainForm form(folder);
    form.Startup();
    form.show();
    QCoreApplication::processEvents();
    if (SiteCount != kMaxObjects) {
      state.SkipWithError("site list incomplete");
      break;
    }
    benchmark::DoNotOptimize(form.SelectedSiteIndex());
  }
  std::filesystem::remove_all(folder);
}

// Adding a site: the dialog's OK to the list refreshed and "ormix.ini" and
// the new "object.par" saved, on a list of 37 sites. The site is taken out
// again outside the timing.
void BM_AddSite(benchmark::State& state) {
  const std::string folder = PreparedProgramFolder(kMaxObjects - 1);
  if (folder.empty()) {
    state.SkipWithError("no temporary folder");
    return;
  }
  TMainForm form(folder);
  form.Startup();
  form.show();
  shell::SetModalRunner([](QDialog& dialog) {
    auto& site = static_cast<TObjCfgForm&>(dialog);
    site.NameEdit->setText("Новый объект");
    site.CfgPathEdit->setText(QString::fromStdString(DataFolder) + "new-site");
    site.OKButtonClick();
    return site.result();
  });
  for (auto _ : state) {
    form.aAddObjectExecute();
    state.PauseTiming();
    if (SiteCount != kMaxObjects) {
      state.SkipWithError("the site was not added");
      break;
    }
    siteedit::RemoveObject(kMaxObjects - 1);
    form.FillSiteList();
    form.SaveSettings(false);
    state.ResumeTiming();
  }
  shell::SetModalRunner(ModalRunner());
  std::filesystem::remove_all(folder);
}

}  // namespace

// Both are measured in CPU time of the process, as their limits are set.
ORMIX_BENCHMARK(BM_StartupToIdleMainWindow)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->MinTime(1.0);
ORMIX_BENCHMARK(BM_AddSite)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->MinTime(1.0);

int main(int argc, char** argv) { return RunQtBenchmarks(argc, argv); }
