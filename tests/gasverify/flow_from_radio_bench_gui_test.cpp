// The flow measurement window from the radio block window: a gas meter's
// tile "Расход..." opens it, the impulse packets the workbench receives
// reach it with the radio block that heard them, and its Ctrl+K asks the
// workbench's access code and queues, in the workbench's task queue and
// through that radio block, a read of the meter's corrections and the
// write built on its answer.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "foundation/access_password.h"
#include "foundation/fast_ini_file.h"
#include "foundation/program_globals.h"
#include "foundation/ui/modal_runner.h"
#include "gasstand/ui/gas_correction_dialogs.h"
#include "gasverify/ui/flow_measure_form.h"
#include "link/line_bus_fixture.h"
#include "radiobench/ui/gpne_form.h"
#include "radiocounters/ui/cnts_form.h"
#include "radiocounters/ui/frame_cnt.h"
#include "radio/packet_format.h"
#include "sim/line_blocks_sim.h"
#include "sim/tdve_block_sim.h"
#include "support/event_pump.h"
#include "support/key_chord.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "support/window_test.h"

namespace {

constexpr uint8_t kFlowBenchTdve = 7;
constexpr uint32_t kFlowBenchMeter = 123 + (10u << 16);  // 10-123

// An impulse packet of meter 10-123 (corrections 2, -3, 2 at scale 2) as
// the receivers hand it over from receiver `source`.
BUFFER_PACKET FlowBenchImpulse(uint8_t source, uint32_t litres) {
  std::vector<uint8_t> bytes(28, 0);
  bytes[0] = 28;
  bytes[1] = 'g';
  bytes[2] = 123;
  bytes[4] = 10;
  bytes[5] = 30;
  for (int i = 0; i < 4; ++i) bytes[10 + i] = static_cast<uint8_t>(litres >> (8 * i));
  bytes[21] = 2;
  bytes[22] = static_cast<uint8_t>(-3);
  bytes[23] = 2;
  radio::SetPacketCrc(bytes);
  BUFFER_PACKET packet;
  packet.SetPacket(bytes);
  packet.Info.Source = source;
  packet.Info.Address = kFlowBenchTdve;
  packet.Info.Level = 90;
  return packet;
}

TEST(FlowFromRadioBench, TileOpensTheWindowAndCtrlKQueuesTheCorrection) {
  testsupport::EnsureApp();
  linebus::MemorySite site;
  auto model = std::make_shared<sim::TdveModel>();
  auto block = sim::TdveBlock(kFlowBenchTdve, model);
  site.line.SetDevice(kFlowBenchTdve, sim::BlockDevice(block));
  ASSERT_TRUE(site.Ready());
  testsupport::TempDir dir;
  TFastIniFile ini(dir.File("params.ini"));
  TFastIniFile* saved = ParamsIni;
  ParamsIni = &ini;
  testsupport::ScriptedDialogs dialogs;
  {
    auto bench =
        std::make_unique<TGpnE>(nullptr, kFlowBenchTdve, 0, site.connection.get(), &ini, dir.path(), dir.path());
    bench->mCounters->trigger();
    ASSERT_NE(Cnts, nullptr);
    bench->ring().Push(FlowBenchImpulse(1, 1000));
    bench->TakePackets();
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return Cnts->FindCounter(kFlowBenchMeter) != nullptr; }));
    TFrameCnt* tile = Cnts->FindCounter(kFlowBenchMeter);
    QAction* flow = tile->findChild<QAction*>("mFormRashod");
    ASSERT_NE(flow, nullptr);
    EXPECT_EQ(flow->text().toStdString(), "Расход...");
    flow->trigger();
    QPointer<gasverify_ui::TFormGasRashod> window;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* f = dynamic_cast<gasverify_ui::TFormGasRashod*>(w)) window = f;
    ASSERT_FALSE(window.isNull());
    EXPECT_EQ(window->parentWidget(), bench.get());
    EXPECT_EQ(window->windowTitle().toStdString(), "Расход счётчика: 10-123");
    flow->trigger();  // the open window comes forward, no second one
    int windows = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) windows += dynamic_cast<gasverify_ui::TFormGasRashod*>(w) != nullptr;
    EXPECT_EQ(windows, 1);

    // The next impulse packet, heard by receiver 3, reaches the window.
    bench->ring().Push(FlowBenchImpulse(3, 1040));
    bench->TakePackets();
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window->StatusPackets->text() == "Пакетов: 1"; }));

    const int tasks_before = bench->tasks().Count();
    const ModalRunner previous = foundation::SetModalRunner([](QDialog& d) {
      auto* cor = dynamic_cast<TFGazCor*>(&d);
      if (!cor) return static_cast<int>(QDialog::Rejected);
      cor->EditMin->setText("1,5");
      return static_cast<int>(QDialog::Accepted);
    });
    QKeyEvent ctrl_k(QEvent::KeyPress, Qt::Key_K, Qt::ControlModifier);
    dialogs.Expect("", IDOK, "1");  // a wrong code writes nothing
    QApplication::sendEvent(window.data(), &ctrl_k);
    EXPECT_EQ(bench->tasks().Count(), tasks_before);
    dialogs.Expect("", IDOK, std::string(foundation::ServiceAccessCode()));
    QApplication::sendEvent(window.data(), &ctrl_k);
    // Ctrl goes up again for the tests that follow in this program.
    EXPECT_TRUE(testsupport::LetGoOfKeys());
    foundation::SetModalRunner(previous);
    // The meter's corrections are read again just before the write: the
    // read goes first, through the receiver that heard the meter last.
    ASSERT_EQ(bench->tasks().Count(), tasks_before + 1);
    radio::RF_TASK& read = *bench->tasks().Tasks().back();
    EXPECT_EQ(read.Type(), 'e');
    EXPECT_EQ(read.packet[10], 20);
    EXPECT_EQ(read.packet[11], 6);
    EXPECT_EQ(read.route.Source, 3) << "back through the receiver that heard the meter last";
    // The meter answers it holding the corrections the packet showed (2, -3,
    // 2) with their complements.
    std::vector<uint8_t> held{0, 'O', 123, 0, 10, 30, 20, 6, 2, static_cast<uint8_t>(~2), 0xFD, 0x02, 2,
                              static_cast<uint8_t>(~2), 0};
    held[0] = static_cast<uint8_t>(held.size());
    radio::SetPacketCrc(held);
    BUFFER_PACKET answer;
    ASSERT_TRUE(answer.SetPacket(held));
    bench->tasks().CompleteTask(read, answer, "", 0);
    ASSERT_EQ(bench->tasks().Count(), tasks_before + 2);
    const radio::RF_TASK& task = *bench->tasks().Tasks().back();
    EXPECT_EQ(task.Type(), 'E');
    EXPECT_EQ(task.route.Source, 3) << "back through the receiver that heard the meter last";
    // EPROM at 20: 1.5 % x 15.36 = 23 and its complement, the untouched
    // fields as the meter holds them (-3, 2) with theirs.
    const std::vector<uint8_t> record{23, static_cast<uint8_t>(~23), 0xFD, 0x02, 2, static_cast<uint8_t>(~2)};
    const std::vector<uint8_t> sent(task.packet.begin(), task.packet.end());
    EXPECT_NE(std::search(sent.begin(), sent.end(), record.begin(), record.end()), sent.end());
    testsupport::Screenshot(*window, "flow_from_radio_bench");
    bench.reset();
    EXPECT_TRUE(window.isNull()) << "the window goes with the workbench";
  }
  ParamsIni = saved;
}

}  // namespace
