// Programming a battery device by radio from the workbench, with the
// program's own receiver on a simulated line: the device in the TDV-E's air
// listens only after its own packets, takes the firmware block by block,
// confirms each, and restarts; a block it does not take is sent again.

#include "radiobench/ui/gpne_form.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTabWidget>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "foundation/fast_ini_file.h"
#include "link/line_bus_fixture.h"
#include "radio/bench/receiver_host.h"
#include "radio/tdve/tdve_receivers.h"
#include "sim/line_blocks_sim.h"
#include "sim/radio_air_sim.h"
#include "sim/tdve_block_sim.h"
#include "support/event_pump.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"

namespace {

constexpr uint8_t kProgrammingTdve = 7;
constexpr uint32_t kProgrammingDevice = 300 + (21u << 16);

}  // namespace

TEST(RadioProgrammingOnAir, ABatteryDeviceTakesTheImageBlockByBlockAndRestarts) {
  testsupport::EnsureApp();
  linebus::MemorySite site;
  auto model = std::make_shared<sim::TdveModel>();
  site.line.SetDevice(kProgrammingTdve, sim::BlockDevice(sim::TdveBlock(kProgrammingTdve, model)));
  ASSERT_TRUE(site.Ready());
  auto device = std::make_shared<sim::BatteryRadioDevice>(300, 21);
  device->Attach(model);
  // The first block is not taken twice: it goes again after the time-out.
  device->SetFault(sim::BatteryRadioDevice::Fault::kSilent, 2);

  testsupport::TempDir dir;
  std::vector<uint8_t> image(33);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(0xA0 + i);
  const std::string firmware = dir.File("radio_block.bin");
  std::ofstream(firmware, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), image.size());
  TFastIniFile ini(dir.File("params.ini"));
  ini.WriteString("GpnE", "Firmware", firmware);
  // The receiver polls at its own pace until programming begins.
  ini.WriteInteger("GpnE", "Period", 60);

  auto previous = radio::SetReceiverHostMaker({});
  radio_tdve::InstallTdveReceivers();
  {
    TGpnE form(nullptr, kProgrammingTdve, 0, site.connection.get(), &ini, dir.path(), dir.path());
    ASSERT_TRUE(form.HasReceivers());
    EXPECT_EQ(form.receiver_host()->ReceiverPeriod(0), 60u);
    form.PageControl1->setCurrentWidget(form.TabSheetPackets);
    radio::RF_TASK* task = nullptr;
    {
      testsupport::ScriptedDialogs dialogs;
      dialogs.Expect("Ранее выбирался файл: ", IDYES);
      task = form.QueueProgramming(TTDVE{}, radio::ClearRetransAddr(), kProgrammingDevice);
    }
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(form.programmer().image.length, 33u);
    // Nothing goes before the device reports; then it is driven by its OKs.
    EXPECT_EQ(task->tries, 0u);
    device->Report();
    // The first block goes out (the device does not take it): the receiver
    // looks for the device's confirmations every 20 ms.
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return task->tries >= 1; })) << task->tile->hint;
    EXPECT_EQ(form.receiver_host()->ReceiverPeriod(0), 20u) << "the programming pace";
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return task->Finished(); })) << task->tile->hint;
    EXPECT_EQ(task->state, radio::RF_TASK::kDone) << task->tile->hint;
    EXPECT_EQ(form.receiver_host()->ReceiverPeriod(0), 60u) << "the workbench's own pace once the device confirmed";
    EXPECT_NE(task->tile->hint.find("Заняло времени: "), std::string::npos) << task->tile->hint;
    const sim::BatteryRadioDevice::State state = device->Snapshot();
    EXPECT_EQ(state.restarts, 1);
    EXPECT_EQ(state.blocks_taken, 2);
    for (size_t i = 0; i < 33; ++i) EXPECT_EQ(state.flash[0x4100 + i], image[i]) << i;
    for (size_t i = 33; i < 64; ++i) EXPECT_EQ(state.flash[0x4100 + i], 0xFF) << i;

    // A second programming offers the image already loaded.
    {
      testsupport::ScriptedDialogs dialogs;
      dialogs.Expect("Уже загружен файл: ", IDYES);
      EXPECT_NE(form.QueueProgramming(TTDVE{}, radio::ClearRetransAddr(), kProgrammingDevice), nullptr);
    }
  }
  radio::SetReceiverHostMaker(previous);
}
