// The flow window of a gas meter's tile ("Расход...") in the TDV-E
// workbench, on a controller line whose simulated TDV-E has the battery
// meter in its air: Ctrl+K's correction dialog shows the corrections of the
// meter's last packet, and the meter takes the write only when it next
// listens. The corrections are read again just before the write, which
// carries what the meter holds then with only the field the operator typed;
// a read that fails or is deleted writes nothing and says so in a box.

#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTabWidget>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/ui/modal_runner.h"
#include "gasstand/ui/gas_correction_dialogs.h"
#include "gasverify/ui/flow_measure_form.h"
#include "link/link_settings.h"
#include "radio/packet_format.h"
#include "radio/task_queue.h"
#include "radio_bench/battery_meter_on_line.h"
#include "radiobench/ui/gpne_form.h"
#include "radiocounters/ui/cnts_form.h"
#include "radiocounters/ui/frame_cnt.h"
#include "support/ask_flag.h"
#include "support/event_pump.h"
#include "support/scripted_dialogs.h"

namespace {

constexpr uint8_t kFlowTdve = 14;
constexpr uint16_t kFlowNumber = 300;
constexpr uint8_t kFlowYear = 21;
constexpr uint32_t kFlowMeter = kFlowNumber + (uint32_t{kFlowYear} << 16);

// The meter's calibration packet ('g') as the window was shown it: the
// corrections Qmin 2, 0.2 Qmax -3, Qmax 2 at the scale of 15.36 per cent.
std::vector<uint8_t> FlowPacket() {
  std::vector<uint8_t> p(26, 0);
  p[0] = 26;
  p[1] = 'g';
  p[2] = kFlowNumber & 0xFF;
  p[3] = kFlowNumber >> 8;
  p[4] = kFlowYear;
  p[5] = 30;
  p[10] = 100;
  p[21] = 2;
  p[22] = static_cast<uint8_t>(-3);
  p[23] = 2;
  radio::SetPacketCrc(p);
  return p;
}

// A correction byte and its complement, in the order of the meter's record.
std::array<uint8_t, 6> FlowRecord(uint8_t qmin, uint8_t mid, uint8_t qmax) {
  return {qmin, static_cast<uint8_t>(~qmin), mid, static_cast<uint8_t>(~mid), qmax, static_cast<uint8_t>(~qmax)};
}

std::array<uint8_t, 6> FlowHeld(testsupport::BatteryMeterOnLine& air) {
  const auto e = air.Eprom();
  std::array<uint8_t, 6> record{};
  std::copy_n(e.begin() + 20, 6, record.begin());
  return record;
}

}  // namespace

TEST(FlowCorrectionWrite, TheTypedCorrectionGoesOverWhatTheMeterHoldsWhenItNextListens) {
  enum class End { kWritten, kReadFails, kReadDeleted };
  struct Row {
    const char* name;
    End end;
    const char* box;  // nullptr: none
  };
  const Row rows[] = {
      {"written", End::kWritten, nullptr},
      {"read failed", End::kReadFails, "Не удалось прочитать настройки счетчика 21-300 перед записью.\nНичего не записано."},
      {"read deleted", End::kReadDeleted, "Задание чтения настроек счетчика 21-300 удалено.\nНичего не записано."},
  };
  // Behind the window's back the meter's 0.2 Qmax and Qmax corrections are
  // 6 and 7 by now; the operator types Qmin 1.5 per cent (byte 23).
  const std::array<uint8_t, 6> present = FlowRecord(5, 6, 7);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    testsupport::Setting<int32_t> tries{TestOpros, 1};
    testsupport::BatteryMeterOnLine air(kFlowTdve, kFlowNumber, kFlowYear, 4);
    ASSERT_TRUE(air.ready);
    air.meter->SetEprom(20, present);
    const std::unique_ptr<TGpnE> opened = air.Open();
    TGpnE& form = *opened;
    ASSERT_TRUE(form.HasReceivers());
    ASSERT_EQ(form.send_path().busy_countdown, 0);
    form.mCounters->trigger();
    QPointer<TCnts> window = Cnts;
    ASSERT_FALSE(window.isNull());
    air.meter->Report();
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window->FindCounter(kFlowMeter) != nullptr; }));
    TFrameCnt* tile = window->FindCounter(kFlowMeter);
    QAction* flow_item = tile->CntMenu1->findChild<QAction*>("mFormRashod");
    ASSERT_NE(flow_item, nullptr);
    flow_item->trigger();
    gasverify_ui::TFormGasRashod* flow = nullptr;
    for (QWidget* w : form.findChildren<QWidget*>())
      if (auto* f = dynamic_cast<gasverify_ui::TFormGasRashod*>(w)) flow = f;
    ASSERT_NE(flow, nullptr);
    air.model_state->Hear(FlowPacket(), 100);
    ASSERT_TRUE(testsupport::PumpEventsUntil(
        [&] { return flow->StatusPackets->text().toStdString() == "Пакетов: 1"; }));

    testsupport::ScriptedDialogs dialogs;
    if (row.box) dialogs.Expect(row.box, IDOK);
    foundation::SetModalRunner([](QDialog& d) {
      dynamic_cast<TFGazCor&>(d).EditMin->setText("1,5");
      return static_cast<int>(QDialog::Accepted);
    });
    ASSERT_TRUE(flow->WriteCorrection());
    foundation::SetModalRunner(nullptr);
    EXPECT_EQ(testsupport::PendingEpromTask(form, 'E', 20), nullptr) << "no write before the read just before it";
    ASSERT_NE(testsupport::PendingEpromTask(form, 'e', 20), nullptr);

    switch (row.end) {
      case End::kWritten:
        ASSERT_TRUE(air.ReportUntil([&] { return air.WritesTaken() == 1 && testsupport::TaskQueueQuiet(form); }));
        break;
      case End::kReadFails:
        air.Silence(true);
        ASSERT_TRUE(air.ReportUntilEnded([&] { return testsupport::PendingEpromTask(form, 'e', 20); }));
        break;
      case End::kReadDeleted:
        form.tasks().DeleteTask(testsupport::PendingEpromTask(form, 'e', 20));
        break;
    }
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return dialogs.Shown().size() == (row.box ? 1u : 0u); }));
    air.Silence(false);
    for (int i = 0; i < 2; ++i) air.meter->Report();
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return testsupport::TaskQueueQuiet(form); }));
    if (row.end == End::kWritten) {
      EXPECT_EQ(FlowHeld(air), FlowRecord(23, 6, 7)) << "the typed Qmin over what the meter holds";
    } else {
      EXPECT_EQ(air.WritesTaken(), 0);
      EXPECT_EQ(FlowHeld(air), present);
    }
  }
}
