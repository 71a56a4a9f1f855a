// The calibration stand opened by the main window at its first showing:
// for "-kaprium" in both program modes (the program ends with the stand),
// for an existing stand file given first (without the operator question),
// and not for a stand file that is not there.

#include <QApplication>
#include <QPointer>
#include <QTabWidget>
#include <QThread>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "foundation/program_globals.h"
#include "gasstand/ui/irbas_stend.h"
#include "site/site_list.h"
#include "platform/codepage.h"
#include "platform/serial_device.h"
#include "shell/shell_helpers.h"
#include "shell/ui/main_form.h"
#include "support/qt_app.h"
#include "support/stub_program.h"
#include "support/temp_dir.h"
#include "support/window_test.h"

namespace {

using testsupport::WriteFileBytes;

// Runs the main window's start sequence against a temporary program folder and checks whether the
// calibration stand window appears. Start writes the settings, sets the command line and shows a
// new main form, after which the tests look at the global IrbasStend pointer: null means that no
// stand is open. That pointer, InstrumentMode, SiteCount, the port map and the command line are
// process-wide, so SetUp and TearDown put them back between tests.
class StandAtStart : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureApp();
    saved_map_ = sys::GetComPortMap();
    // The stand's port: nothing behind it.
    sys::SetComPortMap({{1, "/nonexistent/kaprium-port"}});
    WriteFileBytes(prog_.File("ormix.iss"), "");
    InstrumentMode = false;
    // Windows still shown in this process would otherwise be on screen beside the ones under test.
    for (QWidget* w : QApplication::topLevelWidgets()) w->hide();
  }
  void TearDown() override {
    // The stand is reached through the global and not through form_, so it is deleted here, while
    // the main form still exists.
    if (gasstand_ui::IrbasStend) delete gasstand_ui::IrbasStend;
    form_.reset();
    sys::SetComPortMap(saved_map_);
    SiteCount = 0;
    InstrumentMode = false;
    shell::SetCommandLineParams({});
  }
  // The settings file and the parameters must be in place before the form is built and started. A
  // test that calls this twice ends the previous stand and form first.
  void Start(const std::vector<std::string>& params, const std::string& settings = "[SETUP]\r\n") {
    WriteFileBytes(prog_.File("ormix.ini"), cp::Utf8ToCp1251(settings));
    shell::SetCommandLineParams(params);
    form_ = std::make_unique<TMainForm>(prog_.path());
    form_->Startup();
    form_->ShowAtStart();
    QApplication::processEvents();
  }

  testsupport::TempDir prog_;
  std::map<int, std::string> saved_map_;
  std::unique_ptr<TMainForm> form_;
};

TEST_F(StandAtStart, KapriumSwitchOpensTheStandInBothModes) {
  for (const char* settings : {"[SETUP]\r\n", "[SETUP]\r\nInstrumentMode=1\r\n"}) {
    SCOPED_TRACE(settings);
    Start({"-kaprium"}, settings);
    ASSERT_NE(gasstand_ui::IrbasStend, nullptr);
    gasstand_ui::TIrbasStend& stand = *gasstand_ui::IrbasStend;
    EXPECT_TRUE(stand.isVisible());
    EXPECT_EQ(stand.windowTitle().toStdString(), "Технологическая калибровка счетчиков \"ИРБАС-УВ\"");
    EXPECT_EQ(stand.PageControl1->tabText(0).toStdString(), "Рампа A.1");
    testsupport::Screenshot(stand, InstrumentMode ? "gasstand_stand_at_start_instruments" : "gasstand_stand_at_start");
    // The program started for the stand ends with it.
    QPointer<TMainForm> main = form_.get();
    stand.close();
    // Closing finishes through the event loop, so events are pumped until the pointer clears, at
    // most 200 rounds; the 20 further rounds let the main window follow.
    for (int i = 0; i < 200 && gasstand_ui::IrbasStend; ++i) QApplication::processEvents();
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
    EXPECT_EQ(gasstand_ui::IrbasStend, nullptr);
    // Holds whether the main window was destroyed, which empties the QPointer, or merely hidden.
    EXPECT_FALSE(main && main->isVisible());
    form_.reset();
    InstrumentMode = false;
  }
}

TEST_F(StandAtStart, CalibrationFilesGoIntoTheSelectedSitesFolder) {
  std::filesystem::create_directories(prog_.File("site1"));
  Start({"obj1", "-kaprium"},
        "[SETUP]\r\n[OBJECT1]\r\nCfgPath=" + prog_.File("site1") + "\r\nNAME=Stand\r\nCONNECTION=0\r\nRS232=1\r\n");
  ASSERT_EQ(SiteCount, 1);
  ASSERT_NE(gasstand_ui::IrbasStend, nullptr);
  std::string folder = SiteRecords[0].Folder;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  const std::string name = gasstand_ui::IrbasStend->NewCalibrationFileName();
  // rfind with position 0 matches only at the start, so this is a prefix test: for folder
  // "/t/site1/" the name must begin with "/t/site1/Kaprium/".
  EXPECT_EQ(name.rfind(folder + "Kaprium/", 0), 0u) << name << " not under " << folder;
  EXPECT_TRUE(std::filesystem::is_directory(folder + "Kaprium")) << name;
}

TEST_F(StandAtStart, StandFileGivenFirstOpensTheStand) {
  const std::string file = prog_.File("stand.rmp");
  // One byte is enough, as the test needs the file to exist, not to hold a valid stand.
  WriteFileBytes(file, "x");
  Start({file});
  ASSERT_NE(gasstand_ui::IrbasStend, nullptr);
  EXPECT_TRUE(form_->isVisible()) << "the main window stays";
  // Clears the global, so the null check after the second Start can't be confused by this stand.
  delete gasstand_ui::IrbasStend;
  EXPECT_EQ(gasstand_ui::IrbasStend, nullptr);
  form_.reset();
  Start({prog_.File("missing.rmp")});
  EXPECT_EQ(gasstand_ui::IrbasStend, nullptr);
}

}  // namespace
