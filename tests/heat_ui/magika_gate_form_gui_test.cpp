// The MAGIKA window through the RS232-RS232 gateway against the simulated
// gateway on a pseudo-terminal: the read at opening (screenshot), the
// archive with the template's titles (screenshot), and the window opened
// from its registered menu entry.

#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>

#include <memory>
#include <string>

#include "devkit/ui/family_kit.h"
#include "foundation/fast_ini_file.h"
#include "foundation/program_globals.h"
#include "heat/ui/heat_windows.h"
#include "heat/ui/magika_gate_form.h"
#include "heat/ui/register_heat.h"
#include "sim/magika_meter_sim.h"
#include "support/meter_window_test.h"
#include "support/layout_check.h"
#include "support/window_test.h"

namespace {

constexpr int kMagikaGateWindowCom = 93;

std::string MagikaGateCell(const QTableWidget* grid, int row, int column) {
  const QTableWidgetItem* item = grid->item(row, column);
  return item ? item->text().toStdString() : std::string();
}

using MagikaGateWindow = testsupport::MeterWindowTest<sim::MagikaGateway, kMagikaGateWindowCom>;

TEST_F(MagikaGateWindow, ReadsAtOpeningAndReadsTheArchiveByItsTemplate) {
  AskOnRetryExhausted = 0;
  auto form = std::make_unique<TMagikaGateForm>(nullptr, kMagikaGateWindowCom);
  EXPECT_EQ(form->objectName().toStdString(), "MagikaGateForm");
  EXPECT_EQ(form->windowTitle().toStdString().rfind(
                "МАГИКА через шлюз RS232-RS232  87654321  серия Е систем 2 каналов 4  "
                "(старый счетчик через шлюз RS232-RS232)  [",
                0),
            0u);
  EXPECT_EQ(form->SG->rowCount(), 90);
  EXPECT_EQ(MagikaGateCell(form->SG, 1, 0), "Дата время");
  EXPECT_EQ(MagikaGateCell(form->SG, 1, 1), "13.12.26 09:30:05");
  EXPECT_EQ(MagikaGateCell(form->SG, 2, 0), "G1, м3/ч");
  EXPECT_EQ(MagikaGateCell(form->SG, 2, 1), "10.000");
  form->resize(876, 733);
  form->show();
  QApplication::processEvents();
  EXPECT_FALSE(testsupport::Screenshot(*form, "heat_magika_gate_window").empty());

  form->ArchToolButton->click();
  EXPECT_EQ(MagikaGateCell(form->SGA, 0, 0), "№");
  EXPECT_EQ(MagikaGateCell(form->SGA, 0, 7), "HOUR");
  EXPECT_EQ(MagikaGateCell(form->SGA, 2, 0), "2");
  EXPECT_EQ(MagikaGateCell(form->SGA, 2, 1), "12.12.26");
  EXPECT_EQ(MagikaGateCell(form->SGA, 3, 0), "");
  EXPECT_EQ(form->ProtoLB->item(form->ProtoLB->count() - 1)->text().toStdString(), "достигнут конец архива");
  form->PageControl1->setCurrentIndex(1);
  EXPECT_EQ(form->ExportGrid(), form->SGA);
  QApplication::processEvents();
  {
    // The archive's columns scroll sideways; every other column, cell and
    // control lies in view.
    const testsupport::ScopedViewCutsFail archive_in_view;
    EXPECT_FALSE(testsupport::Screenshot(*form, "heat_magika_gate_archive").empty());
  }
  form->ExitToolButton->click();
  form.reset();
  EXPECT_TRUE(ParamsIni->SectionExists("MagikaGateForm")) << "placement and columns kept";
}

TEST_F(MagikaGateWindow, RegisteredEntryOpensTheWindow) {
  devkit::ForgetFamily("heat");
  devkit::RegisterFamily("heat", &heat::RegisterHeat);
  bool found = false;
  for (const devkit::MenuEntry& entry : devkit::MenuEntries()) {
    if (entry.name != "aMagikaGate") continue;
    found = true;
    ASSERT_TRUE(entry.direct_tool);
    EXPECT_EQ(entry.caption.toStdString(), "Теплосчетчик МАГИКА через шлюз RS232-RS232");
    EXPECT_TRUE(entry.direct_tool->prompt.empty());
    std::unique_ptr<QDialog> window = entry.direct_tool->make_window(nullptr, "", kMagikaGateWindowCom);
    EXPECT_EQ(MagikaGateForm, window.get());
    window->reject();
  }
  EXPECT_TRUE(found);
  devkit::ForgetFamily("heat");
}

}  // namespace
