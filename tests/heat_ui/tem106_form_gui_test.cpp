// The TEM-106 window against the simulated meter on a pseudo-terminal: the
// current values and error bytes from the meter (screenshot), the archive
// read round the ring into its grid (screenshot), the searches from the
// search page, the protocol list's limit, and the window opened from the
// registered menu entry, the line search and the instrument registry.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "devkit/ui/family_kit.h"
#include "foundation/fast_ini_file.h"
#include "foundation/program_globals.h"
#include "heat/ui/heat_windows.h"
#include "heat/ui/register_heat.h"
#include "heat/ui/tem106_form.h"
#include "instruments/device_factory.h"
#include "instruments/device_windows.h"
#include "foundation/ui/modal_runner.h"
#include "link/controller_connection.h"
#include "link/raw_serial_connection.h"
#include "services/current_connection.h"
#include "sim/controller_sim.h"
#include "sim/tem106_meter_sim.h"
#include "support/data_folder.h"
#include "support/pty_pair.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "support/meter_window_test.h"
#include "support/layout_check.h"
#include "support/window_test.h"

namespace {

constexpr int kTem106WindowCom = 85;

std::string Tem106Cell(const QTableWidget* grid, int row, int column) {
  const QTableWidgetItem* item = grid->item(row, column);
  return item ? item->text().toStdString() : std::string();
}

class Tem106Window : public testsupport::MeterWindowTest<sim::Tem106Meter, kTem106WindowCom> {
 protected:
  void SetUp() override {
    MeterWindowTest::SetUp();
    // Every answer here is meant to come: the port's time-out rides out a
    // loaded machine that holds the meter up.
    connection_.SetTimeout(sim::kLoadedMachineAnswerMs);
  }
  std::unique_ptr<TTem106Form> Open() {
    return std::make_unique<TTem106Form>(nullptr, 7, dir_.path(), "5", kTem106WindowCom);
  }
};

TEST_F(Tem106Window, CurrentValuesAndErrorsFromTheMeter) {
  AskOnRetryExhausted = 1;
  auto form = Open();
  EXPECT_EQ(AskOnRetryExhausted, 0) << "no retry question while the window is open";
  EXPECT_EQ(form->objectName().toStdString(), "Tem106Form");
  EXPECT_TRUE(form->m19200->isChecked());
  EXPECT_EQ(form->PageControl1->count(), 5);
  EXPECT_EQ(form->PageControl1->currentIndex(), 0);
  EXPECT_EQ(form->TimeOutUD->value(), 2);
  EXPECT_EQ(Tem106Cell(form->SG, 0, 7), "Доп.");
  EXPECT_FALSE(form->mLogMenu->menuAction()->isVisible()) << "an ordinary copy hides the journal";

  form->mCur->trigger();
  EXPECT_EQ(form->windowTitle().toStdString().rfind("Теплосчетчик ТЭМ-106 №5 [", 0), 0u);
  EXPECT_EQ(form->StatusBar->currentMessage().toStdString(), "Считывание завершено.");
  EXPECT_EQ(Tem106Cell(form->SG, 1, 0), "Число систем");
  EXPECT_EQ(Tem106Cell(form->SG, 1, 1), "2");
  EXPECT_EQ(Tem106Cell(form->SG, 2, 1), "Обратка (1)");
  EXPECT_EQ(Tem106Cell(form->SG, 2, 3), "");
  EXPECT_EQ(Tem106Cell(form->SG, 3, 1), "12345");
  EXPECT_EQ(Tem106Cell(form->SG, 16, 7), "-");
  EXPECT_EQ(Tem106Cell(form->SG, 23, 6), "0.00");
  EXPECT_EQ(Tem106Cell(form->SGT, 1, 1), "\"G1 < min\" \"бит 7\"");
  EXPECT_EQ(Tem106Cell(form->SGT, 2, 1), "\"dt < min\" ");
  EXPECT_EQ(form->LabelFlash->text().toStdString(), "Объём FLASH памяти 512 кБ");
  form->resize(900, 600);
  form->show();
  QApplication::processEvents();
  EXPECT_FALSE(testsupport::Screenshot(*form, "heat_tem106_window").empty());

  // The timer-128 dump, then the error bytes from it.
  form->mReadTimer128->trigger();
  EXPECT_EQ(form->StatusBar->currentMessage().toStdString().rfind("Память таймера 128 прочитана успешно", 0), 0u);
  form->mShowTimer128->trigger();
  EXPECT_EQ(Tem106Cell(form->SGT, 1, 1), "\"G1 < min\" \"бит 7\"");

  // A speed item takes effect at the next opening.
  form->m57600->trigger();
  EXPECT_EQ(form->session().SpeedIndex, 10);
  form->reject();
  form.reset();
  EXPECT_EQ(AskOnRetryExhausted, 1);
  EXPECT_FALSE(ParamsIni->ReadBool("Tem106Form", "Log", true));
}

TEST_F(Tem106Window, ArchiveRoundTheRingAndTheSearches) {
  auto form = Open();
  form->mCur->trigger();
  testsupport::ScriptedDialogs dialogs;
  dialogs.Expect("", IDOK, "300");
  dialogs.Expect("", IDOK, "100");
  form->mArchive->trigger();
  ASSERT_EQ(dialogs.Shown().size(), 2u);
  EXPECT_EQ(dialogs.Shown()[0].value, "100") << "the daily pointer's record proposed";
  EXPECT_EQ(form->SGA->rowCount(), 2577);
  EXPECT_EQ(Tem106Cell(form->SGA, 0, 2), "Объем,м3");
  EXPECT_EQ(Tem106Cell(form->SGA, 7 * 367 + 1, 0), "367");
  EXPECT_EQ(Tem106Cell(form->SGA, 1, 0), "0");
  EXPECT_EQ(Tem106Cell(form->SGA, 7 * 31 + 1, 0), "31");
  EXPECT_EQ(Tem106Cell(form->SGA, 7 * 32 + 1, 0), "") << "100 records end at record 31";
  EXPECT_EQ(Tem106Cell(form->SGA, 7 * 300 + 1, 17), "gD");
  form->PageControl1->setCurrentIndex(2);
  form->resize(900, 600);
  form->show();
  QApplication::processEvents();
  {
    // The archive's columns scroll sideways; every other column, cell and
    // control lies in view.
    const testsupport::ScopedViewCutsFail archive_in_view;
    EXPECT_FALSE(testsupport::Screenshot(*form, "heat_tem106_archive").empty());
  }

  // Search 1 for the date of record 99 (the last written).
  const std::string date = heat::Tem106DateText(meter_.RecordDay(99));
  form->E1->setText(QString::fromStdString(date.substr(0, 2)));
  form->E2->setText(QString::fromStdString(date.substr(3, 2)));
  form->E3->setText(QString::fromStdString(date.substr(6, 4)));
  form->Button2->click();
  EXPECT_EQ(form->StatusBar->currentMessage().toStdString(), "OK=99");
  // A day that does not exist is refused before any exchange.
  form->E1->setText("31");
  form->E2->setText("02");
  dialogs.Expect("is not a valid date", IDOK);
  form->Button1->click();
  form->E1->setText("x");
  dialogs.Expect("'x' is not a valid integer value", IDOK);
  form->Button1->click();

  // The protocol list keeps at most about 1000 lines.
  for (int i = 0; i < 1200; ++i) form->Report("line " + std::to_string(i));
  EXPECT_LE(form->ProtoLB->count(), 1001);
  EXPECT_EQ(form->ProtoLB->currentRow(), form->ProtoLB->count() - 1);
  form->reject();
}

// A registry ТЭМ-106 opens its window with the speed of its own line (the
// type's first where its connection names none) and keeps the memory dumps
// in its own settings folder; its address reaches the window as a number.
TEST_F(Tem106Window, RegistryInstrumentOpensTheWindowWithItsSpeedAndFolder) {
  // The instrument's connection becomes the current one (and the one it
  // replaces is deleted): the fixture's is not handed over.
  CurrentConnection = saved_connection_;
  instruments::SetDeviceWindowOpener(heat::kTem106InstrumentType,
                                     [](rs_device& device, int32_t line) { heat::OpenHeatInstrument(nullptr, device, line); });
  struct Case {
    const char* conn;
    int speed_index;
  };
  for (const Case& c : {Case{"com85,6:0:0", 6}, Case{"com85,10:0:0", 10}, Case{"com85", 7}}) {
    SCOPED_TRACE(c.conn);
    std::unique_ptr<rs_device> meter(CreateDevice(heat::kTem106InstrumentType));
    ASSERT_TRUE(meter);
    meter->set_name("ТЭМ");
    meter->set_dir(dir_.File("meter"));
    meter->set_conn(c.conn);
    meter->set_addr("05");
    int speed_index = -1;
    std::string dump;
    foundation::SetModalRunner([&](QDialog& dialog) {
      auto& form = dynamic_cast<TTem106Form&>(dialog);
      speed_index = form.session().SpeedIndex;
      dump = form.session().DumpFile(heat::Tem106Dump::kFlash);
      return 0;
    });
    {
      testsupport::ScriptedDialogs dialogs;
      std::string errors;
      EXPECT_TRUE(meter->open_window(&errors)) << errors;
    }
    foundation::SetModalRunner(nullptr);
    EXPECT_EQ(speed_index, c.speed_index);
    EXPECT_EQ(dump, dir_.File("meter") + "/TEM-106-FLASH512K-85-5.dat");
    EXPECT_EQ(Tem106Form, nullptr);
  }
  instruments::SetDeviceWindowOpener(heat::kTem106InstrumentType, nullptr);
}

TEST_F(Tem106Window, RegisteredEntriesOpenTheWindow) {
  devkit::ForgetFamily("heat");
  devkit::RegisterFamily("heat", &heat::RegisterHeat);
  bool direct = false;
  for (const devkit::MenuEntry& entry : devkit::MenuEntries()) {
    if (entry.name != "aTEM106") continue;
    direct = true;
    ASSERT_TRUE(entry.direct_tool);
    EXPECT_EQ(entry.caption.toStdString(), "Теплосчетчик ТЭМ-106 ...");
    EXPECT_EQ(entry.direct_tool->prompt, "Адрес ТЭМ-106 в сети RS-485 [1-99]");
    EXPECT_EQ(entry.direct_tool->max_length, 2);
    EXPECT_EQ(entry.direct_tool->data_key, "TEM106");
    EXPECT_EQ(entry.direct_tool->status, "Работа с теплосчетчиком ТЭМ-106");
    std::unique_ptr<QDialog> window = entry.direct_tool->make_window(nullptr, "5", kTem106WindowCom);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(Tem106Form, window.get());
    EXPECT_NE(Tem106Form->session().DumpFile(heat::Tem106Dump::kFlash).find(DataFolder), std::string::npos);
    window->reject();
  }
  EXPECT_TRUE(direct);
  // Behind a line adapter the dumps go to the searched site's folder.
  const devkit::AdapterSiteWindowMaker* adapter = devkit::FindAdapterSiteInstrumentWindow("TTem106Form");
  ASSERT_NE(adapter, nullptr);
  const std::string site_folder = DataFolder + "site/";
  std::unique_ptr<QDialog> through_adapter = (*adapter)(nullptr, "7", 3, site_folder);
  ASSERT_NE(through_adapter, nullptr);
  EXPECT_EQ(through_adapter->objectName().toStdString(), "Tem106Form");
  EXPECT_EQ(Tem106Form->session().DumpFile(heat::Tem106Dump::kFlash).rfind(site_folder, 0), 0u)
      << Tem106Form->session().DumpFile(heat::Tem106Dump::kFlash);
  through_adapter->reject();
  bool opener = false;
  for (const devkit::WindowEntry& entry : devkit::WindowOpeners())
    opener = opener || entry.instrument_type == heat::kTem106InstrumentType;
  EXPECT_TRUE(opener);
  devkit::ForgetFamily("heat");
}

}  // namespace
