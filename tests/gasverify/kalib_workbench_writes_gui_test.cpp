// The verification window opened from the radio block window (on a line
// with a simulated TDV-E block) writes into meters through that window's
// task queue: the pressure correction of a heard meter becomes an EPROM
// task of the queue, addressed to the meter, and a closed radio block window
// takes nothing.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QTableWidget>

#include <functional>
#include <memory>

#include "foundation/access_password.h"
#include "foundation/fast_ini_file.h"
#include "foundation/ui/modal_runner.h"
#include "gasstand/ui/gas_correction_dialogs.h"
#include "gasverify/ui/kalib_form.h"
#include "link/line_bus_fixture.h"
#include "radiobench/ui/gpne_form.h"
#include "radio/task_queue.h"
#include "sim/line_blocks_sim.h"
#include "sim/tdve_block_sim.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "support/event_pump.h"

namespace kalib_workbench_writes {

constexpr uint8_t kBenchTdve = 6;

TEST(KalibWorkbenchWrites, PressureCorrectionIsQueuedOnTheRadioBlockWindow) {
  testsupport::EnsureApp();
  linebus::MemorySite site;
  auto model = std::make_shared<sim::TdveModel>();
  auto block = sim::TdveBlock(kBenchTdve, model);
  site.line.SetDevice(kBenchTdve, sim::BlockDevice(block));
  ASSERT_TRUE(site.Ready());
  testsupport::TempDir dir;
  TFastIniFile ini(dir.File("params.ini"));
  TFastIniFile* saved = ParamsIni;
  ParamsIni = &ini;
  {
    auto bench = std::make_unique<TGpnE>(nullptr, kBenchTdve, 0, site.connection.get(), &ini, dir.path(), dir.path());
    GpnE = bench.get();  // as the radio block window's opener sets it
    {
      testsupport::ScriptedDialogs dialogs;
      dialogs.Expect("", IDOK, std::string(foundation::ServiceAccessCode()));
      bench->findChild<QAction*>("mPoverka")->trigger();
    }
    gasverify_ui::TKalib* window = gasverify_ui::Kalib;
    ASSERT_NE(window, nullptr);
    BUFFER_PACKET packet;
    std::vector<uint8_t> p(27, 0);
    p[0] = 27;
    p[1] = 'g';
    p[2] = 0x34;
    p[3] = 0x12;
    p[4] = 11;
    packet.SetPacket(p);
    window->HandOver(packet);
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window->LabelQCnt->text() == "1"; }));
    window->StringGridCnt->setCurrentCell(0, 0);
    foundation::SetModalRunner([](QDialog& d) {
      dynamic_cast<TFormIrbasP&>(d).P = 0.676;
      return int(QDialog::Accepted);
    });
    const int before = bench->tasks().Count();
    window->StringGridCnt->findChild<QAction*>("pmWritePCorrCnt")->trigger();
    foundation::SetModalRunner(nullptr);
    ASSERT_EQ(bench->tasks().Count(), before + 1);
    const radio::RF_TASK& task = *bench->tasks().Tasks().back();
    EXPECT_EQ(task.Type(), 'E');
    EXPECT_EQ(task.Addressee(), (11u << 16) | 0x1234u);
    EXPECT_EQ(task.packet[10], 67);
    EXPECT_EQ(task.packet[12], 0x0A);
    EXPECT_EQ(task.packet[13], 0xF5);
    EXPECT_EQ(task.text, "Запись коррекции по давлению");
    // With the radio block window gone the window queues nothing.
    GpnE = nullptr;
    foundation::SetModalRunner([](QDialog& d) {
      dynamic_cast<TFormIrbasP&>(d).P = 0.676;
      return int(QDialog::Accepted);
    });
    window->StringGridCnt->findChild<QAction*>("pmWritePCorrCnt")->trigger();
    foundation::SetModalRunner(nullptr);
    EXPECT_EQ(bench->tasks().Count(), before + 1);
    bench.reset();
    GpnE = nullptr;
  }
  EXPECT_EQ(gasverify_ui::Kalib, nullptr);
  ParamsIni = saved;
}

}  // namespace kalib_workbench_writes
