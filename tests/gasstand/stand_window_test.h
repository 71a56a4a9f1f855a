#pragma once
// A stand window of the test's own: the settings file and the program and
// data folders in a fresh temporary folder, a stand port that does not
// exist (the link only retries), and the program's settings file and
// folders given back after the test.

#include <gtest/gtest.h>

#include <QAction>

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "foundation/fast_ini_file.h"
#include "foundation/program_globals.h"
#include "gasstand/ui/irbas_stend.h"
#include "support/data_folder.h"
#include "support/qt_app.h"
#include "support/run_program.h"
#include "support/stub_program.h"
#include "support/temp_dir.h"

class StandWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { OpenStand(); }
  void TearDown() override { CloseStand(); }

  void OpenStand(gasstand_ui::StandOptions options = {}) {
    testsupport::EnsureApp();
    saved_ini_ = ParamsIni;
    saved_folder_ = ProgramFolder;
    ini_ = std::make_unique<TFastIniFile>(dir_.File("params.ini"));
    ini_->WriteInteger("IrbasStend", "ComPort", 241);  // no port: the link only retries
    ParamsIni = ini_.get();
    ProgramFolder = dir_.File("");
    if (!ProgramFolder.empty() && ProgramFolder.back() != '/') ProgramFolder += '/';
    data_ = std::make_unique<testsupport::ScopedDataFolder>(ProgramFolder);
    window_ = std::make_unique<gasstand_ui::TIrbasStend>(nullptr, std::string(), std::move(options));
    window_->setAttribute(Qt::WA_DeleteOnClose, false);
    window_->show();
  }
  void CloseStand() {
    window_.reset();
    data_.reset();
    ParamsIni = saved_ini_;
    ProgramFolder = saved_folder_;
  }
  // The stand window's menu item of that name.
  QAction* Item(const char* name) {
    QAction* a = window_->findChild<QAction*>(name);
    EXPECT_NE(a, nullptr) << name;
    return a;
  }

  // What `script` prints of the workbook that `act` hands to the desktop's
  // opener: Python lines run after `ws` is the workbook's first sheet
  // (openpyxl). The workbook is removed afterwards.
  std::string HandedWorkbook(const std::function<void()>& act, const std::string& script) {
    const std::string args = dir_.File("opened.txt");
    const std::string opener = dir_.File("opener.sh");
    testsupport::WriteShellScript(opener, testsupport::RecordArgumentsScript(args));
    testsupport::ScopedEnv env("ORMIX_OPENER", opener);
    act();
    const auto opened = testsupport::ReadRecordedArguments(args);
    if (!opened || opened->size() != 1) {
      ADD_FAILURE() << "no workbook was handed to the desktop";
      return std::string();
    }
    const std::string reader = dir_.File("read.py");
    std::ofstream(reader) << "import sys, openpyxl\nws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n" << script;
    const std::string out = dir_.File("workbook.txt");
    EXPECT_TRUE(testsupport::RunProgram({"/usr/bin/python3", reader, (*opened)[0]}, out));
    std::remove((*opened)[0].c_str());
    return testsupport::ReadFileBytes(out);
  }

  testsupport::TempDir dir_;
  std::unique_ptr<TFastIniFile> ini_;
  TFastIniFile* saved_ini_ = nullptr;
  std::string saved_folder_;
  std::unique_ptr<gasstand_ui::TIrbasStend> window_;
  std::unique_ptr<testsupport::ScopedDataFolder> data_;
};
