// The MAGIKA window against the simulated meter on a pseudo-terminal: the
// current read at opening (screenshot), the archive (screenshot), a port
// that does not open, the retry question's switch given back, and the
// window opened from the registered entries.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "devkit/ui/family_kit.h"
#include "foundation/fast_ini_file.h"
#include "foundation/program_globals.h"
#include "heat/ui/heat_windows.h"
#include "heat/ui/magika_form.h"
#include "heat/ui/register_heat.h"
#include "link/controller_connection.h"
#include "link/raw_serial_connection.h"
#include "services/current_connection.h"
#include "sim/controller_sim.h"
#include "sim/magika_meter_sim.h"
#include "support/data_folder.h"
#include "support/pluggable_pty.h"
#include "support/pty_pair.h"
#include "support/qt_app.h"
#include "support/temp_dir.h"
#include "support/meter_window_test.h"
#include "support/layout_check.h"
#include "support/window_test.h"

namespace {

constexpr int kMagikaWindowCom = 87;
constexpr int kMagikaPulledCom = 86;

std::string MagikaCell(const QTableWidget* grid, int row, int column) {
  const QTableWidgetItem* item = grid->item(row, column);
  return item ? item->text().toStdString() : std::string();
}

class MagikaWindow : public testsupport::MeterWindowTest<sim::MagikaMeter, kMagikaWindowCom> {
 protected:
  void SetUp() override {
    MeterWindowTest::SetUp();
    // Every answer here is meant to come: the port's time-out rides out a
    // loaded machine that holds the meter up.
    connection_.SetTimeout(sim::kLoadedMachineAnswerMs);
  }
};

TEST_F(MagikaWindow, ReadsAtOpeningAndReadsTheArchive) {
  AskOnRetryExhausted = 0;
  auto form = std::make_unique<TMagikaForm>(nullptr, kMagikaWindowCom);
  EXPECT_EQ(form->objectName().toStdString(), "MagikaForm");
  EXPECT_EQ(form->windowTitle().toStdString().rfind("МАГИКА (протокол D2)  12345678  серия Е  старый (до 2013 года)  [",
                                                    0),
            0u);
  EXPECT_EQ(MagikaCell(form->SG, 0, 0), "Параметр");
  EXPECT_EQ(MagikaCell(form->SG, 1, 0), "G1, м3/ч");
  EXPECT_EQ(MagikaCell(form->SG, 17, 1), "*** интеграторы ***");
  EXPECT_EQ(form->StatusBar->currentMessage().toStdString(), "Связь завершена");
  form->resize(876, 733);
  form->show();
  QApplication::processEvents();
  EXPECT_FALSE(testsupport::Screenshot(*form, "heat_magika_window").empty());

  form->ArchToolButton->click();
  EXPECT_EQ(MagikaCell(form->SGA, 0, 41), "Тнр ГВС, ч");
  EXPECT_EQ(MagikaCell(form->SGA, 3, 0), "12.12.26");
  EXPECT_EQ(MagikaCell(form->SGA, 4, 0), "");
  form->PageControl1->setCurrentIndex(1);
  EXPECT_EQ(form->ExportGrid(), form->SGA);
  QApplication::processEvents();
  {
    // The archive's columns scroll sideways; every other column, cell and
    // control lies in view.
    const testsupport::ScopedViewCutsFail archive_in_view;
    EXPECT_FALSE(testsupport::Screenshot(*form, "heat_magika_archive").empty());
  }
  form->ExitToolButton->click();
  form.reset();
  EXPECT_EQ(AskOnRetryExhausted, 0);
  EXPECT_TRUE(ParamsIni->SectionExists("MagikaForm")) << "placement and columns kept";
}

// The adapter pulled out while the window is open and put back: the read
// meanwhile fails, naming the port that did not open again, and the next
// read after the adapter is back reaches the meter through the same window,
// which opens the port again by its name.
TEST_F(MagikaWindow, APulledAdapterIsOpenedAgainByTheNextRead) {
  AskOnRetryExhausted = 0;
  sim::MagikaMeter meter;
  std::mutex meter_mutex;
  testsupport::PluggablePty adapter(dir_.File("ttyUSB0"), [&](const std::vector<uint8_t>& chunk) {
    std::lock_guard<std::mutex> lock(meter_mutex);
    return meter.Take(chunk);
  });
  ASSERT_TRUE(adapter.plugged());
  adapter.MapAsCom(kMagikaPulledCom);
  TRawRS232Connection line;
  line.SetTimeout(sim::kLoadedMachineAnswerMs);
  CurrentConnection = &line;
  auto form = std::make_unique<TMagikaForm>(nullptr, kMagikaPulledCom);
  const std::string first = MagikaCell(form->SG, 1, 1);
  ASSERT_FALSE(first.empty()) << "the read at opening";

  adapter.Pull();
  form->SG->item(1, 1)->setText("");
  form->ProtoLB->clear();
  form->CurrentToolButton->click();
  EXPECT_NE(MagikaCell(form->SG, 1, 1), first) << "a value with the adapter out";
  bool named = false;
  for (int i = 0; i < form->ProtoLB->count(); ++i)
    named = named || form->ProtoLB->item(i)->text().toStdString().find("COM" + std::to_string(kMagikaPulledCom)) !=
                         std::string::npos;
  EXPECT_TRUE(named) << "the port that did not open again is named";

  ASSERT_TRUE(adapter.PlugBack());
  form->CurrentToolButton->click();
  EXPECT_EQ(MagikaCell(form->SG, 1, 1), first);
  form.reset();
}

TEST_F(MagikaWindow, PortThatDoesNotOpenStartsNoRead) {
  AskOnRetryExhausted = 1;
  auto form = std::make_unique<TMagikaForm>(nullptr, 250);
  EXPECT_EQ(AskOnRetryExhausted, 0);
  ASSERT_GE(form->ProtoLB->count(), 1);
  EXPECT_EQ(form->ProtoLB->item(0)->text().toStdString().rfind("Не могу инициализировать канал связи: ", 0), 0u);
  EXPECT_EQ(form->ProtoLB->count(), 1) << "no read after a failed opening";
  EXPECT_EQ(MagikaCell(form->SG, 1, 0), "");
  form.reset();
  EXPECT_EQ(AskOnRetryExhausted, 1);
}

TEST_F(MagikaWindow, RegisteredEntriesOpenTheWindow) {
  devkit::ForgetFamily("heat");
  devkit::RegisterFamily("heat", &heat::RegisterHeat);
  bool direct = false;
  for (const devkit::MenuEntry& entry : devkit::MenuEntries()) {
    if (entry.name != "aMagika") continue;
    direct = true;
    ASSERT_TRUE(entry.direct_tool);
    EXPECT_EQ(entry.caption.toStdString(), "Теплосчетчик МАГИКА (протокол D2) ...");
    EXPECT_TRUE(entry.direct_tool->prompt.empty());
    EXPECT_EQ(entry.direct_tool->status, "Работа с теплосчетчиком МАГИКА протокол D2");
    std::unique_ptr<QDialog> window = entry.direct_tool->make_window(nullptr, "", kMagikaWindowCom);
    EXPECT_EQ(MagikaForm, window.get());
    window->reject();
  }
  EXPECT_TRUE(direct);
  EXPECT_NE(devkit::FindAdapterInstrumentWindow("TMagikaForm"), nullptr);
  devkit::ForgetFamily("heat");
}

}  // namespace
