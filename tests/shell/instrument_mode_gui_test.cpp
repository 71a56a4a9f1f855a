// Instrument mode, offscreen: the main window hands its place to the
// instrument list and back, the setting is saved and read at the next
// start, and closing the list ends the program.

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

#include "foundation/my_ini_file.h"
#include "foundation/program_globals.h"
#include "instruments/device_registry.h"
#include "instruments/ui/device_list_form.h"
#include "platform/codepage.h"
#include "platform/serial_device.h"
#include "shell/settings.h"
#include "shell/shell_helpers.h"
#include "shell/ui/main_form.h"
#include "site/site_list.h"
#include "support/artifact_png.h"
#include "support/qt_app.h"
#include "support/stub_program.h"
#include "support/temp_dir.h"

namespace {

using testsupport::WriteFileBytes;

class InstrumentModeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureApp();
    saved_map_ = sys::GetComPortMap();
    WriteFileBytes(prog_.File("ormix.iss"), "");
    InstrumentMode = false;
    ProgramMode = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) w->hide();
  }
  void TearDown() override {
    form_.reset();
    sys::SetComPortMap(saved_map_);
    SiteCount = 0;
    InstrumentMode = false;
    ProgramMode = 0;
    shell::SetCommandLineParams({});
  }
  void WriteSettings(const std::string& text) { WriteFileBytes(prog_.File("ormix.ini"), cp::Utf8ToCp1251(text)); }
  void Start() {
    form_ = std::make_unique<TMainForm>(prog_.path());
    form_->Startup();
    form_->ShowAtStart();
    QApplication::processEvents();
  }
  bool SavedMode() {
    TMYIniFile ini(prog_.File("ormix.ini"));
    return ini.ReadBool("SETUP", "InstrumentMode", false);
  }

  testsupport::ScopedEnv locale_{"LC_ALL", std::string("ru_RU.UTF-8")};
  testsupport::TempDir prog_;
  std::map<int, std::string> saved_map_;
  std::unique_ptr<TMainForm> form_;
};

TEST_F(InstrumentModeTest, SwitchingHandsOverTheWindowsPlaceAndBack) {
  WriteSettings("[SETUP]\r\nTestOpros=2\r\n[DEVICE1]\r\ntype=1\r\nname=ТЭМ\r\naddr=5\r\n");
  Start();
  ASSERT_TRUE(form_->isVisible());
  ASSERT_NE(form_devices, nullptr);
  EXPECT_FALSE(form_devices->isVisible());
  form_->setGeometry(120, 90, 820, 540);
  const QRect place = form_->geometry();
  ASSERT_NE(form_->aChangeMode, nullptr);
  EXPECT_EQ(form_->aChangeMode->text(), QString::fromUtf8("Режим приборов"));
  EXPECT_TRUE(form_->ModeMenu->actions().contains(form_->aChangeMode));
  form_->aChangeMode->trigger();
  QApplication::processEvents();
  EXPECT_FALSE(form_->isVisible());
  EXPECT_TRUE(form_devices->isVisible());
  EXPECT_EQ(form_devices->geometry(), place);
  EXPECT_TRUE(form_devices->windowTitle().endsWith(QString::fromUtf8("Режим приборов")));
  EXPECT_EQ(form_devices->group_devices->title(), QString::fromUtf8("Приборы [1]"));
  EXPECT_TRUE(SavedMode());
  // The list's menus repeat the main window's settings and help actions.
  QStringList menus;
  for (QAction* a : form_devices->menuBar()->actions()) menus << a->text();
  EXPECT_EQ(menus, (QStringList{QString::fromUtf8("&Файл"), QString::fromUtf8("&Режим"), QString::fromUtf8("По&мощь")}));
  EXPECT_TRUE(form_devices->menuBar()->actions().front()->menu()->actions().contains(form_->aSetup));
  EXPECT_FALSE(testsupport::SaveArtifactPng(form_devices->grab().toImage(), "instrument_mode").empty());

  // Back into the ФНВ-[Т/М/МЕ/ПК] mode from the list.
  form_devices->setGeometry(150, 100, 800, 500);
  const QRect moved = form_devices->geometry();
  form_devices->act_change_mode_fnvt->trigger();
  QApplication::processEvents();
  EXPECT_TRUE(form_->isVisible());
  EXPECT_FALSE(form_devices->isVisible());
  EXPECT_EQ(form_->geometry(), moved);
  EXPECT_EQ(ProgramMode, 2);
  EXPECT_FALSE(SavedMode());
  // The registry was saved with the settings and stays.
  TMYIniFile ini(prog_.File("ormix.ini"));
  EXPECT_EQ(ini.ReadString("DEVICE1", "name", ""), "ТЭМ");
}

TEST_F(InstrumentModeTest, ARestartOpensInInstrumentModeAndClosingTheListEndsTheProgram) {
  WriteSettings("[SETUP]\r\nInstrumentMode=1\r\n");
  Start();
  ASSERT_NE(form_devices, nullptr);
  EXPECT_TRUE(form_devices->isVisible());
  EXPECT_FALSE(form_->isVisible());

  bool main_closed = false;
  QObject::connect(qApp, &QApplication::lastWindowClosed, form_.get(), [&] { main_closed = !form_->isVisible(); });
  QTimer::singleShot(0, form_devices, [] { form_devices->close(); });
  // A fallback so a window that does not end the program fails the test.
  QTimer fallback;
  fallback.setSingleShot(true);
  QObject::connect(&fallback, &QTimer::timeout, [] { QApplication::exit(3); });
  fallback.start(5000);
  EXPECT_EQ(QApplication::exec(), 0);
  EXPECT_TRUE(main_closed);
  EXPECT_FALSE(form_devices->isVisible());
}

TEST_F(InstrumentModeTest, ToolSwitchesStartInInstrumentModeWithoutSavingIt) {
  WriteSettings("[SETUP]\r\nTestOpros=2\r\n");
  shell::SetCommandLineParams({"-modbus"});
  Start();
  EXPECT_TRUE(form_devices->isVisible());
  EXPECT_FALSE(form_->isVisible());
  EXPECT_FALSE(SavedMode());
}

}  // namespace
