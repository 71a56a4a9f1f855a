// The mark of pending commands on a meter tile of the TDV-E workbench's
// counters window, for a battery meter in the air of the simulated TDV-E on
// a controller line. The transceiver settings written from the tile go as a
// read of the meter and a write built on it: the mark shows while either is
// to come and goes once no command of the meter is left in the queue,
// however the last one ended (written, its read failed, its read or its
// write deleted); while another command of the meter waits, it stays.

#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "foundation/fast_ini_file.h"
#include "foundation/ui/modal_runner.h"
#include "link/line_bus_fixture.h"
#include "link/link_settings.h"
#include "radio/bench/receiver_host.h"
#include "radio/send_path.h"
#include "radio/task_queue.h"
#include "radio/tdve/tdve_receivers.h"
#include "radiobench/ui/gpne_form.h"
#include "radiobench/ui/retrans_radio_form.h"
#include "radiocounters/ui/cnts_form.h"
#include "radiocounters/ui/frame_cnt.h"
#include "sim/line_blocks_sim.h"
#include "sim/radio_air_sim.h"
#include "sim/tdve_block_sim.h"
#include "support/ask_flag.h"
#include "support/event_pump.h"
#include "support/qt_app.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"
#include "radio_bench/battery_meter_on_line.h"

namespace {

constexpr uint8_t kMarkTdve = 12;
constexpr uint16_t kMarkNumber = 300;
constexpr uint8_t kMarkYear = 21;
constexpr uint32_t kMarkMeter = kMarkNumber + (uint32_t{kMarkYear} << 16);

// The radio interface the meter holds (EPROM 6..13): power and deviation
// 0x53, divider 0x0620, bandwidth and gain 0x87, each with its complement.
constexpr std::array<uint8_t, 8> kMarkRadio = {0x53, 0xAC, 0x20, 0xDF, 0x06, 0xF9, 0x87, 0x78};

bool MarkShown(TFrameCnt* tile) { return tile->data().ImageOK && tile->ImageOK->isVisibleTo(tile); }

}  // namespace

TEST(CounterTileMark, TheMarkOfPendingCommandsGoesWhenNoCommandOfTheMeterIsLeft) {
  enum class End {
    kWritten,            // the meter answers the read and takes the write
    kReadFails,          // the meter stays silent: the read uses up its tries
    kReadDeleted,        // the read's tile deleted
    kReadDeletedWaiting, // the read deleted, a second write waiting behind
    kWriteDeleted,       // the read answered, the write's tile deleted
    kCleared,            // the read answered, the queue cleared with the write pending
    kReadDeletedOtherLeft,  // the read deleted while a free EPROM read of the meter waits
  };
  struct Row {
    const char* name;
    End end;
    std::vector<std::string> boxes;
  };
  const std::string not_read = "Не удалось прочитать настройки счетчика 21-300 перед записью.";
  const std::string read_gone = "Задание чтения настроек счетчика 21-300 удалено.";
  const std::string before_gone = "Предыдущая запись настроек счетчика 21-300 удалена.";
  const Row rows[] = {
      {"written", End::kWritten, {}},
      {"read failed", End::kReadFails, {not_read}},
      {"read deleted", End::kReadDeleted, {read_gone}},
      {"read deleted, a write waiting", End::kReadDeletedWaiting, {read_gone, before_gone}},
      {"write deleted", End::kWriteDeleted, {}},
      {"queue cleared", End::kCleared, {}},
      {"read deleted, another read left", End::kReadDeletedOtherLeft, {read_gone}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    testsupport::Setting<int32_t> tries{TestOpros, 1};
    testsupport::BatteryMeterOnLine air(kMarkTdve, kMarkNumber, kMarkYear, 0);
    ASSERT_TRUE(air.ready);
    air.meter->SetEprom(6, kMarkRadio);
    const std::unique_ptr<TGpnE> opened = air.Open();
    TGpnE& form = *opened;
    ASSERT_TRUE(form.HasReceivers());
    ASSERT_EQ(form.send_path().busy_countdown, 0);
    form.mCounters->trigger();
    QPointer<TCnts> window = Cnts;
    ASSERT_FALSE(window.isNull());
    air.meter->Report();
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window->FindCounter(kMarkMeter) != nullptr; }));
    TFrameCnt* tile = window->FindCounter(kMarkMeter);
    EXPECT_FALSE(MarkShown(tile));
    QAction* setup = tile->CntMenu1->findChild<QAction*>("pmSetupRadio");
    ASSERT_NE(setup, nullptr);
    testsupport::ScriptedDialogs dialogs;

    if (row.end == End::kReadDeletedOtherLeft) {
      // "Чтение EPROM": 4 bytes at 100.
      QAction* free_read = tile->CntMenu1->findChild<QAction*>("pmEPROM");
      ASSERT_NE(free_read, nullptr);
      dialogs.Expect("", IDOK, "100");
      dialogs.Expect("", IDOK, "4");
      free_read->trigger();
      ASSERT_NE(testsupport::PendingEpromTask(form, 'e', 100), nullptr);
    }
    foundation::SetModalRunner([](QDialog& d) {
      dynamic_cast<TRadioSetup&>(d).TrackBarPower->setValue(6);
      return static_cast<int>(QDialog::Accepted);
    });
    setup->trigger();
    if (row.end == End::kReadDeletedWaiting) setup->trigger();
    foundation::SetModalRunner(nullptr);
    ASSERT_NE(testsupport::PendingEpromTask(form, 'e', 6), nullptr);
    EXPECT_TRUE(MarkShown(tile)) << "the read and the write to come";
    for (const std::string& box : row.boxes) dialogs.Expect(box, IDOK);

    switch (row.end) {
      case End::kWritten:
        ASSERT_TRUE(air.ReportUntil([&] { return air.WritesTaken() == 1 && testsupport::TaskQueueQuiet(form); }));
        break;
      case End::kReadFails:
        air.Silence(true);
        ASSERT_TRUE(air.ReportUntilEnded([&] { return testsupport::PendingEpromTask(form, 'e', 6); }))
            << "the read before the write never ended";
        break;
      case End::kReadDeleted:
      case End::kReadDeletedWaiting:
      case End::kReadDeletedOtherLeft:
        form.tasks().DeleteTask(testsupport::PendingEpromTask(form, 'e', 6));
        break;
      case End::kWriteDeleted:
      case End::kCleared: {
        air.silent_after_read = true;
        ASSERT_TRUE(air.ReportUntil([&] {
          const radio::RF_TASK* write = testsupport::PendingEpromTask(form, 'E', 6);
          return write && write->tries > 0;
        }));
        EXPECT_TRUE(MarkShown(tile)) << "the write to come";
        if (row.end == End::kCleared) {
          form.tasks().ClearTasks();
        } else {
          form.tasks().DeleteTask(testsupport::PendingEpromTask(form, 'E', 6));
        }
        break;
      }
    }
    const size_t prompts = row.end == End::kReadDeletedOtherLeft ? 2 : 0;
    ASSERT_TRUE(
        testsupport::PumpEventsUntil([&] { return dialogs.Shown().size() == prompts + row.boxes.size(); }));
    if (row.end == End::kReadDeletedOtherLeft) {
      EXPECT_TRUE(MarkShown(tile)) << "the free read of the meter still waits";
      form.tasks().DeleteTask(testsupport::PendingEpromTask(form, 'e', 100));
    }
    EXPECT_TRUE(testsupport::TaskQueueQuiet(form));
    EXPECT_FALSE(MarkShown(tile)) << "no command of the meter left";
    EXPECT_EQ(tile->data().PendingCount, 0);
    EXPECT_EQ(air.WritesTaken(), row.end == End::kWritten ? 1 : 0);
  }
}
