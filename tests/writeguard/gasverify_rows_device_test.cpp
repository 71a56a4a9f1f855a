// The write guard's rows of the gas-meter verification bench
// (write_guard.h): the fan window against the simulated fan, and the wired
// gas-meter window against the simulated IRBAS-UV meters, each on a
// pseudo-terminal.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>
#include <QLineEdit>
#include <QSpinBox>
#include <QTimer>

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/dialog_seam.h"
#include "foundation/ui/modal_runner.h"
#include "gasstand/ui/gas_correction_dialogs.h"
#include "gasverify/ui/fan_drive_form.h"
#include "gasverify/ui/wired_gas_meter_form.h"
#include "gasverify/wired_gas_meter.h"
#include "guard_rig.h"
#include "sim/fan_drive_sim.h"
#include "sim/wired_gas_meter_sim.h"
#include "support/event_pump.h"
#include "support/meter_window_test.h"
#include "write_guard.h"

namespace {

using writeguard::Case;

constexpr int kGasverifyGuardFanCom = 153;
constexpr int kGasverifyGuardGazCom = 154;
constexpr int kGasverifyGuardWait = 30000;

// Every box answered "OK" and kept; input boxes take the prepared texts in
// turn.
class GasverifyGuardBoxes {
 public:
  GasverifyGuardBoxes() {
    previous_ = foundation::SetDialogHandler([this](const DialogRequest& request) {
      shown.push_back(request.text);
      DialogAnswer answer;
      if (request.kind == "input" && !inputs.empty()) {
        answer.value = inputs.front();
        inputs.pop_front();
      }
      return answer;
    });
  }
  ~GasverifyGuardBoxes() { foundation::SetDialogHandler(previous_); }
  GasverifyGuardBoxes(const GasverifyGuardBoxes&) = delete;
  GasverifyGuardBoxes& operator=(const GasverifyGuardBoxes&) = delete;
  bool Showed(const std::string& part) const {
    for (const std::string& text : shown)
      if (text.find(part) != std::string::npos) return true;
    return false;
  }

  std::vector<std::string> shown;
  std::deque<std::string> inputs;

 private:
  DialogHandler previous_;
};

// ---- the fan: one control byte ----------------------------------------

class GasverifyGuardFan : public writeguard::Rig<testsupport::MeterWindowTest<sim::FanDriveSim, kGasverifyGuardFanCom>> {
 public:
  GasverifyGuardFan() {
    ParamsIni->WriteInteger("FPomp", "Com", kGasverifyGuardFanCom);
    ParamsIni->WriteInteger("FPomp", "Qmin", 40);
    form = std::make_unique<gasverify_ui::TFPomp>(nullptr);
    form->Timer()->stop();  // the row gives the ticks
  }
  ~GasverifyGuardFan() override {
    form->close();
    form.reset();
  }
  std::vector<uint8_t> Controls() { return meter_.Controls(); }
  bool WaitControls(size_t count) {
    return testsupport::PumpEventsUntil([&] { return Controls().size() >= count; }, kGasverifyGuardWait);
  }
  // The fan answered its first control, then stops answering; or it never
  // answered.
  void Prepare(Case c) {
    if (c != Case::kNeverAnswered) {
      form->SpeedButtonQmaxClick();
      ASSERT_TRUE(WaitControls(1));
      ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form->Drive().AnswerWaiting(); }, kGasverifyGuardWait));
      form->TimerTick();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    meter_.fault = sim::FanDriveSim::Fault::kSilent;
  }
  // The ticks up to and past the next send again.
  void TicksUntilSentAgain() {
    const size_t before = Controls().size();
    for (int k = 0; k <= gasverify::kFanResendTicks; ++k) form->TimerTick();
    ASSERT_TRUE(WaitControls(before + 1));
  }

  std::unique_ptr<gasverify_ui::TFPomp> form;
};

// A button of the fan window: its control byte, and the same byte sent
// again on the timer; two buttons in a row: the second's byte is sent
// again, never the first's.
void GasverifyGuardFanButton(Case c, const std::function<void(gasverify_ui::TFPomp&)>& action, uint8_t sent,
                             const std::function<void(gasverify_ui::TFPomp&)>& second = nullptr,
                             uint8_t second_sent = 0) {
  GasverifyGuardFan rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  rig.Prepare(c);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  const size_t from = rig.Controls().size();
  action(*rig.form);
  uint8_t last = sent;
  size_t own = 1;
  if (c == Case::kTwoInARow && second) {
    second(*rig.form);
    last = second_sent;
    own = 2;
  }
  // The buttons' own bytes reach the fan first: counted before they came,
  // a resend would look like one of them.
  ASSERT_TRUE(rig.WaitControls(from + own));
  ASSERT_NO_FATAL_FAILURE(rig.TicksUntilSentAgain());
  const std::vector<uint8_t> controls = rig.Controls();
  ASSERT_GE(controls.size(), from + 2);
  EXPECT_EQ(controls[from], sent) << "the button's own control";
  EXPECT_EQ(controls.back(), last) << "sent again: the last button's control";
  for (size_t k = from; k < controls.size(); ++k)
    EXPECT_TRUE(controls[k] == sent || controls[k] == last) << "a control no button gave: " << int(controls[k]);
}

// ---- the wired gas meter: EPROM writes and commands --------------------

constexpr uint32_t kGasverifyGuardMeter = 12345 + 12 * 65536;

class GasverifyGuardGaz : public writeguard::Rig<testsupport::MeterWindowTest<sim::WiredGasMeter, kGasverifyGuardGazCom>> {
 public:
  GasverifyGuardGaz() {
    std::lock_guard<std::mutex> lock(mutex_);
    auto& m = meter_.AddMeter(12, 12345);
    m.eprom[1] = m.eprom[2] = m.eprom[3] = m.eprom[4] = 0xFF;
    m.eprom[20] = 15;
    m.eprom[21] = static_cast<uint8_t>(~15);
    m.eprom[22] = 0xF9;
    m.eprom[23] = 0x06;
    m.eprom[25] = 0xFF;
  }
  ~GasverifyGuardGaz() override {
    foundation::SetModalRunner(nullptr);
    form.reset();
  }
  template <class F>
  auto With(F f) {
    std::lock_guard<std::mutex> lock(mutex_);
    return f(meter_.meters.at(kGasverifyGuardMeter));
  }
  void Silent(bool silent) {
    std::lock_guard<std::mutex> lock(mutex_);
    meter_.fault = silent ? sim::WiredGasMeter::Fault::kSilent : sim::WiredGasMeter::Fault::kNone;
    meter_.fault_count = -1;
  }
  // The window on the meter's address: it never answered; or it answered
  // a poll, then `change` changed it behind the window's back and the next
  // poll got no answer.
  void Prepare(Case c, const std::function<void(sim::WiredGasMeter::Meter&)>& change) {
    form = std::make_unique<gasverify_ui::TGaz>(nullptr, std::to_string(kGasverifyGuardMeter), kGasverifyGuardGazCom);
    form->Link().set_timeout_ms(1000);
    form->PollTimer()->stop();
    if (c == Case::kNeverAnswered) {
      Silent(true);
      ASSERT_FALSE(form->Refresh());
    } else {
      ASSERT_TRUE(form->Refresh());
      With([&](sim::WiredGasMeter::Meter& m) { return change(m), 0; });
      Silent(true);
      ASSERT_FALSE(form->Refresh());
    }
    form->PollTimer()->stop();
    before = With([](sim::WiredGasMeter::Meter& m) { return m; });
  }
  // The EPROM bytes that differ from those before the action.
  std::vector<std::pair<int, uint8_t>> EpromChanges() {
    return With([&](sim::WiredGasMeter::Meter& m) {
      std::vector<std::pair<int, uint8_t>> out;
      for (int k = 0; k < 256; ++k)
        if (m.eprom[static_cast<size_t>(k)] != before.eprom[static_cast<size_t>(k)]) out.emplace_back(k, m.eprom[static_cast<size_t>(k)]);
      return out;
    });
  }

  GasverifyGuardBoxes boxes;
  std::unique_ptr<gasverify_ui::TGaz> form;
  sim::WiredGasMeter::Meter before;
};

// "Коррекцию": the three corrections (EPROM 20..25, each byte and its
// complement). Never answered: refused with a box. Changed behind the
// window's back (another operator's middle correction): the operator's
// minimum goes over the corrections as the meter holds them now, or
// nothing goes when that read fails.
void GasverifyGuardGazCorrection(Case c) {
  for (const bool answers_again : {false, true}) {
    if (c == Case::kNeverAnswered && answers_again) continue;
    SCOPED_TRACE(answers_again ? "the meter answers again at the write" : "the meter stays silent");
    GasverifyGuardGaz rig;
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    rig.Prepare(c, [](sim::WiredGasMeter::Meter& m) {
      m.eprom[22] = 30;
      m.eprom[23] = static_cast<uint8_t>(~30);
    });
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    if (answers_again) rig.Silent(false);
    int opened = 0;
    foundation::SetModalRunner([&](QDialog& dialog) {
      auto& cor = dynamic_cast<TFGazCor&>(dialog);
      ++opened;
      cor.EditMin->setText(QStringLiteral("-0,5"));
      return int(QDialog::Accepted);
    });
    rig.form->mCorrectionClick();
    const auto changes = rig.EpromChanges();
    if (c == Case::kNeverAnswered) {
      EXPECT_EQ(opened, 0);
      EXPECT_TRUE(rig.boxes.Showed("не прочитана"));
      EXPECT_TRUE(changes.empty());
      continue;
    }
    EXPECT_EQ(opened, 1);
    if (!answers_again) {
      EXPECT_TRUE(changes.empty()) << "written from the read before the meter changed";
      continue;
    }
    rig.With([](sim::WiredGasMeter::Meter& m) {
      EXPECT_EQ(m.eprom[20], 0xF9) << "the operator's minimum";
      EXPECT_EQ(m.eprom[21], 0x06);
      EXPECT_EQ(m.eprom[22], 30) << "another operator's middle correction put back";
      EXPECT_EQ(m.eprom[23], static_cast<uint8_t>(~30));
      return 0;
    });
  }
}

// A write of the action's own: the typed serial number into the three
// address records, the production date and the clock from the computer,
// the valve. Nothing else of the EPROM, whatever was read before.
void GasverifyGuardGazOwn(Case c, const std::function<void(GasverifyGuardGaz&)>& action,
                          const std::function<bool(int eprom_address)>& own) {
  GasverifyGuardGaz rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  rig.Prepare(c, [](sim::WiredGasMeter::Meter& m) {
    m.eprom[22] = 30;
    m.eprom[23] = static_cast<uint8_t>(~30);
  });
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  rig.Silent(false);
  action(rig);
  for (const auto& [at, value] : rig.EpromChanges()) EXPECT_TRUE(own(at)) << "EPROM[" << at << "]=" << int(value);
}

}  // namespace

WRITE_GUARD_FAMILY(gasverify) {
  using writeguard::kAllCases;
  using writeguard::kBothCases;
  using writeguard::Row;
  const auto none = [](int) { return false; };
  return {
      Row{"fan_preset", "Вентилятор", "Qmin (кнопка пуска)", "байт управления из поля Qmin, повтор каждые 2,5 с",
          kAllCases,
          [](Case c) {
            GasverifyGuardFanButton(
                c, [](gasverify_ui::TFPomp& f) { f.SpeedButtonQminClick(); }, 40,
                [](gasverify_ui::TFPomp& f) { f.SpeedButtonStopClick(); }, 0);
          }},
      Row{"fan_stop", "Вентилятор", "Стоп", "байт управления 0", kAllCases,
          [](Case c) {
            GasverifyGuardFanButton(
                c, [](gasverify_ui::TFPomp& f) { f.SpeedButtonStopClick(); }, 0,
                [](gasverify_ui::TFPomp& f) { f.mFullMaxClick(); }, 255);
          }},
      Row{"fan_max", "Вентилятор", "Максимальное управление (пуск)", "байт управления: максимум", kBothCases,
          [](Case c) { GasverifyGuardFanButton(c, [](gasverify_ui::TFPomp& f) { f.mMaxClick(); }, 100); }},
      Row{"fan_full_max", "Вентилятор", "Полный максимум", "байт управления 255", kBothCases,
          [](Case c) { GasverifyGuardFanButton(c, [](gasverify_ui::TFPomp& f) { f.mFullMaxClick(); }, 255); }},
      Row{"gaz_correction", "Счётчик газа (проводной)", "Коррекцию", "'e': EPROM 20..25, коррекции и их дополнения",
          kBothCases, &GasverifyGuardGazCorrection},
      Row{"gaz_address", "Счётчик газа (проводной)", "Смена адреса", "'e': три записи адреса (EPROM 36..50)",
          kBothCases,
          [](Case c) {
            GasverifyGuardGazOwn(
                c,
                [](GasverifyGuardGaz& rig) {
                  rig.boxes.inputs.push_back("12-12346");
                  rig.form->SetAddressClick();
                },
                [](int at) { return at >= 36 && at <= 50; });
          }},
      Row{"gaz_production_date", "Счётчик газа (проводной)", "Дату изготовления", "'e': EPROM 1..4, часы компьютера",
          kBothCases,
          [](Case c) {
            GasverifyGuardGazOwn(
                c, [](GasverifyGuardGaz& rig) { rig.form->mDateFactoryClick(); },
                [](int at) { return at >= 1 && at <= 4; });
          }},
      Row{"gaz_clock", "Счётчик газа (проводной)", "Текущее время", "'t': часы компьютера", kBothCases,
          [none](Case c) {
            GasverifyGuardGazOwn(c, [](GasverifyGuardGaz& rig) { rig.form->SpeedButtonSetTimeClick(); }, none);
          }},
      Row{"gaz_valve", "Счётчик газа (проводной)", "Закрыть клапан", "команда клапана", kBothCases,
          [none](Case c) {
            GasverifyGuardGazOwn(c, [](GasverifyGuardGaz& rig) { rig.form->Valve(true); }, none);
          }},
  };
}
