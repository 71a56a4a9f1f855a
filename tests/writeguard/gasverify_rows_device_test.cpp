// The write guard's rows of the gas-meter verification bench
// (write_guard.h): the fan window against the simulated fan, and the wired
// gas-meter window against the simulated IRBAS-UV meters, each on a
// pseudo-terminal.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QTableWidget>
#include <QLineEdit>
#include <QSpinBox>
#include <QTimer>

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <ostream>
#include <span>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/dialog_seam.h"
#include "foundation/ui/modal_runner.h"
#include "gasstand/ui/gas_correction_dialogs.h"
#include "foundation/fast_ini_file.h"
#include "foundation/number_text.h"
#include "foundation/program_globals.h"
#include "gasverify/meter_commands.h"
#include "gasverify/ui/fan_drive_form.h"
#include "gasverify/ui/flow_measure_form.h"
#include "gasverify/ui/kalib_commands.h"
#include "gasverify/ui/kalib_form.h"
#include "gasverify/verify_bench.h"
#include "gasverify/ui/wired_gas_meter_form.h"
#include "gasverify/wired_gas_meter.h"
#include "guard_rig.h"
#include "radio_bench/kalib_on_air.h"
#include "sim/fan_drive_sim.h"
#include "sim/wired_gas_meter_sim.h"
#include "support/event_pump.h"
#include "support/meter_window_test.h"
#include "support/qt_app.h"
#include "support/temp_dir.h"
#include "write_guard.h"

namespace {

using writeguard::Case;

constexpr int kGasverifyGuardFanCom = 153;
constexpr int kGasverifyGuardGazCom = 154;
constexpr int kGasverifyGuardWait = 30000;
constexpr uint8_t kGasverifyGuardKalibTdve = 17;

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
    return testsupport::PumpEventsUntil([&] { return Controls().size() >= count; });
  }
  // The fan answered its first control, then stops answering; or it never
  // answered.
  void Prepare(Case c) {
    if (c != Case::kNeverAnswered) {
      form->SpeedButtonQmaxClick();
      ASSERT_TRUE(WaitControls(1));
      ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form->Drive().AnswerWaiting(); }));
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

// ---- the verification window: writes queued for the radio meters -------

// What the window queued on the radio block window's task queue.
struct GasverifyGuardTask {
  std::string kind;
  uint32_t serial = 0;
  std::vector<uint8_t> data;
  double litres = 0;
  uint32_t value = 0;
  bool operator==(const GasverifyGuardTask&) const = default;
};

void PrintTo(const GasverifyGuardTask& t, std::ostream* out) {
  *out << t.kind << " " << t.serial << " [";
  for (uint8_t b : t.data) *out << int{b} << " ";
  *out << "] " << t.litres << " " << t.value;
}

struct GasverifyGuardRadio : gasverify::MeterRadio {
  std::vector<GasverifyGuardTask> tasks;
  void QueueIrbasValueWrite(const TTDVE&, uint32_t serial, double litres, bool) override {
    tasks.push_back({"value", serial, {}, litres, 0});
  }
  void QueueCounterCorrection(const TTDVE&, uint32_t serial, const gasverify::MeterCorrectionWrite& w) override {
    tasks.push_back({"corr", serial, {uint8_t(w.codes[0]), uint8_t(w.codes[1]), uint8_t(w.codes[2])}, 0, 0});
  }
  void QueueCalibrationExtend(const TTDVE&, uint32_t serial) override { tasks.push_back({"extend", serial, {}, 0, 0}); }
  bool Present() const override { return true; }
  TTDVE DefaultSendInfo() const override { return TTDVE{}; }
  void QueueEpromWrite(const TTDVE&, uint32_t serial, uint8_t address, std::span<const uint8_t> data,
                       const std::string&) override {
    std::vector<uint8_t> bytes{address};
    bytes.insert(bytes.end(), data.begin(), data.end());
    tasks.push_back({"eprom", serial, bytes, 0, 0});
  }
  void QueueParamWrite(const TTDVE&, uint32_t serial, uint8_t param, uint32_t value) override {
    tasks.push_back({"param", serial, {param}, 0, value});
  }
  void QueueIrbasSerialChange(const TTDVE&, uint32_t serial, uint32_t new_serial) override {
    tasks.push_back({"serial", serial, {}, 0, new_serial});
  }
  void QueueGasValve(const TTDVE&, uint32_t serial, bool close) override {
    tasks.push_back({close ? "close" : "open", serial, {}, 0, 0});
  }
};

constexpr uint32_t kGasverifyGuardRadioMeter = 0xA0001;  // 10-1

// A 'g' packet of the meter: its reading (litres), its three corrections
// (Qmin, 0.2 Qmax, Qmax bytes 21..23) and its status byte (valve bit 0x20).
std::vector<uint8_t> GasverifyGuardPacket(uint32_t litres, std::array<int8_t, 3> corrections, uint8_t status) {
  std::vector<uint8_t> p(27, 0);
  p[0] = 27;
  p[1] = 'g';
  p[2] = kGasverifyGuardRadioMeter & 0xFF;
  p[3] = (kGasverifyGuardRadioMeter >> 8) & 0xFF;
  p[4] = (kGasverifyGuardRadioMeter >> 16) & 0xFF;
  for (int i = 0; i < 4; ++i) p[static_cast<size_t>(10 + i)] = static_cast<uint8_t>(litres >> (8 * i));
  p[20] = 21;
  for (size_t i = 0; i < 3; ++i) p[21 + i] = static_cast<uint8_t>(corrections[i]);
  p[24] = status;
  return p;
}

// The verification window ("Поверка счетчиков газа") with its commands
// going to a recording queue. The meter was never heard in this visit; or
// it was heard (reading 100 l, corrections 2, -3, 2, valve as `status`
// says) and placed on the bench, then changed behind the window's back
// (another operator's writes, its valve) and no packet of it came since.
class GasverifyGuardKalib {
 public:
  GasverifyGuardKalib() {
    testsupport::EnsureApp();
    saved_ini_ = ParamsIni;
    ini_ = std::make_unique<TFastIniFile>(dir_.File("params.ini"));
    ParamsIni = ini_.get();
    saved_data_ = DataFolder;
    saved_program_ = ProgramFolder;
    DataFolder = dir_.File("data/");
    ProgramFolder = dir_.File("bin/");
    std::filesystem::create_directories(DataFolder);
    std::filesystem::create_directories(ProgramFolder);
    window = gasverify_ui::OpenKalib(nullptr, false, &radio);
  }
  ~GasverifyGuardKalib() {
    foundation::SetModalRunner(nullptr);
    delete gasverify_ui::Kalib;
    gasverify::ProgramPlaceErrors() = gasverify::DefaultPlaceErrors();
    ParamsIni = saved_ini_;
    DataFolder = saved_data_;
    ProgramFolder = saved_program_;
  }
  GasverifyGuardKalib(const GasverifyGuardKalib&) = delete;
  GasverifyGuardKalib& operator=(const GasverifyGuardKalib&) = delete;

  void Hear(uint8_t status) {
    BUFFER_PACKET packet;
    packet.SetPacket(GasverifyGuardPacket(100, {2, -3, 2}, status));
    window->HandOver(packet);
  }
  void Prepare(Case c, uint8_t status = 0x20) {
    if (c == Case::kNeverAnswered) return;
    Hear(status);
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return window->LabelQCnt->text() == "1"; }));
    window->SpeedButtonUpClick();
    ASSERT_TRUE(window->Bench().HoldsMeter(1));
    window->StringGridCnt->setCurrentCell(0, 0);
    window->StringGrid1->setCurrentCell(1, 1);
    window->StringGridCorr->setCurrentCell(1, 0);
    window->StringGridAddQmin->setCurrentCell(1, 0);
  }
  void Trigger(QTableWidget* grid, const char* name) {
    auto* action = grid->findChild<QAction*>(name);
    ASSERT_NE(action, nullptr) << name;
    action->trigger();
  }

  GasverifyGuardBoxes boxes;
  GasverifyGuardRadio radio;
  gasverify_ui::TKalib* window = nullptr;

 private:
  testsupport::TempDir dir_;
  std::unique_ptr<TFastIniFile> ini_;
  TFastIniFile* saved_ini_ = nullptr;
  std::string saved_data_, saved_program_;
};

// A write of the window's popups or buttons: never heard, nothing is
// queued (no meter to write); heard, then changed: exactly `expected`,
// the operator's typed values or what the window showed, nothing of the
// packet beyond it.
void GasverifyGuardKalibWrite(Case c, const std::function<void(GasverifyGuardKalib&)>& act,
                              const std::vector<GasverifyGuardTask>& expected, uint8_t status = 0x20) {
  GasverifyGuardKalib rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  rig.Prepare(c, status);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  act(rig);
  if (c == Case::kNeverAnswered) {
    EXPECT_TRUE(rig.radio.tasks.empty()) << "queued for a meter not heard in this visit";
    return;
  }
  EXPECT_EQ(rig.radio.tasks, expected);
}

std::string GasverifyGuardLocal(std::string text) {
  for (char& ch : text)
    if (ch == '.') ch = foundation::SystemDecimalSeparator();
  return text;
}

// The corrections table's write ("Записать в счетчик" for the chosen row,
// "Записать в счётчики" for all) on the radio block workbench with the
// meter in its air. Never heard: no meter on the bench, nothing is asked
// of the meter. Heard, placed and its corrections computed ("Рассчитать"),
// then another bench wrote its 0.2 Qmax correction and no packet of it came
// since: the meter's corrections are read just before the write; the read
// fails (the meter stays silent) or answers with the changed corrections,
// and either way nothing is written and a box says so.
void GasverifyGuardKalibCorrections(Case c, bool all) {
  for (const bool answers : {false, true}) {
    if (c == Case::kNeverAnswered && answers) continue;
    SCOPED_TRACE(answers ? "the meter answers the read" : "the meter stays silent");
    GasverifyGuardBoxes boxes;
    testsupport::KalibOnAir rig(kGasverifyGuardKalibTdve);
    ASSERT_TRUE(rig.ready);
    const std::array<uint8_t, 6> changed = testsupport::KalibAirRecord(2, 30, 2);
    if (c != Case::kNeverAnswered) {
      ASSERT_TRUE(rig.Place());
      rig.window->Bench().Row(1).result[gasverify::kQmax][4] = "0.30";
      rig.window->CorrectionClick();
      ASSERT_FALSE(rig.window->Bench().Row(1).corrections[gasverify::kQmax].empty());
      rig.Air().meter->SetEprom(20, changed);
      if (!answers) rig.Air().Silence(true);
    }
    if (all)
      rig.window->CorrToCntsClick();
    else
      rig.window->CorrToCntClick();
    if (c == Case::kNeverAnswered) {
      EXPECT_TRUE(testsupport::TaskQueueQuiet(*rig.form)) << "a task for a meter not heard in this visit";
      EXPECT_EQ(rig.Air().WritesTaken(), 0);
      continue;
    }
    EXPECT_EQ(testsupport::PendingEpromTask(*rig.form, 'E', 20), nullptr) << "a write before the read just before it";
    if (answers)
      ASSERT_TRUE(rig.Air().ReportUntil([&] { return testsupport::TaskQueueQuiet(*rig.form); }));
    else
      ASSERT_TRUE(rig.Air().ReportUntilEnded([&] { return rig.PendingRead(); }));
    const std::string box = answers ? "Коррекции счетчика 10-00001 изменились после расчёта.\nНичего не записано."
                                    : "Не удалось прочитать настройки счетчика 10-00001 перед записью.\nНичего не записано.";
    EXPECT_TRUE(testsupport::PumpEventsUntil([&] { return boxes.Showed(box); }));
    rig.Air().Silence(false);
    for (int i = 0; i < 2; ++i) rig.Air().meter->Report();
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return testsupport::TaskQueueQuiet(*rig.form); }));
    EXPECT_EQ(rig.Air().WritesTaken(), 0) << "written over corrections the table was not computed from";
    EXPECT_EQ(rig.Held(), changed);
  }
}

// "Открывать клапаны перед запуском": a placed meter's valve is opened
// on its packet that shows the valve closed. Never heard, or heard with
// the valve open and then closed behind the window's back with no packet
// since: nothing is queued; the next packet that shows it closed queues
// the opening.
void GasverifyGuardKalibValves(Case c) {
  GasverifyGuardKalib rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  rig.Prepare(c, 0x20);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  uint32_t now = 5000;
  rig.window->Commands()->Tick = [&now] { return now; };
  rig.window->Commands()->mOpenClapans->setChecked(true);
  rig.window->StartClick(gasverify::kQmax);
  QCoreApplication::processEvents();
  EXPECT_TRUE(rig.radio.tasks.empty()) << "a valve opened without a packet that showed it closed";
  if (c == Case::kNeverAnswered) return;
  rig.Hear(0x00);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return !rig.radio.tasks.empty(); }));
  EXPECT_EQ(rig.radio.tasks, (std::vector<GasverifyGuardTask>{{"open", kGasverifyGuardRadioMeter, {}, 0, 0}}));
}

// The flow window ("Расход счётчика"), Ctrl+K: the correction dialog is
// filled from the meter's last packet of this visit; the bytes of the
// fields left as shown are those of that packet, the typed field's its
// own. Never heard: no dialog and nothing queued.
void GasverifyGuardFlowCorrection(Case c) {
  testsupport::EnsureApp();
  GasverifyGuardBoxes boxes;
  std::vector<std::array<uint8_t, 3>> queued;
  gasverify_ui::GasRashodWorkbench bench;
  bench.check_access = [] { return true; };
  bench.queue_correction = [&](const TTDVE&, uint32_t, const gasverify::FlowCorrectionWrite& write) {
    queued.push_back(write.bytes);
  };
  gasverify_ui::TFormGasRashod form(nullptr, bench);
  form.SetMeter(kGasverifyGuardRadioMeter);
  if (c != Case::kNeverAnswered) form.AddPacket(GasverifyGuardPacket(100, {2, -3, 2}, 0x20), 45000.5);
  int opened = 0;
  foundation::SetModalRunner([&](QDialog& d) {
    auto& cor = dynamic_cast<TFGazCor&>(d);
    ++opened;
    cor.EditMin->setText("1,5");
    return int(QDialog::Accepted);
  });
  form.WriteCorrection();
  foundation::SetModalRunner(nullptr);
  if (c == Case::kNeverAnswered) {
    EXPECT_EQ(opened, 0);
    EXPECT_TRUE(queued.empty());
    return;
  }
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0][1], static_cast<uint8_t>(-3)) << "the 0.2 Qmax byte the dialog showed";
  EXPECT_EQ(queued[0][2], 2) << "the Qmax byte the dialog showed";
  EXPECT_NE(queued[0][0], 2) << "the typed Qmin";
}

// The Qmin run's end: the refined reading, computed from the run's
// packets, goes into each meter that saw the start. The meter never
// answered in the run (no packet since "Запуск"): the run waits and
// nothing is written. It answered, then went silent after "Стоп" (its
// reading moved on behind the window's back, no end packet came): the run
// waits for the end packet and writes nothing from the packets before.
void GasverifyGuardQminEnd(Case c) {
  struct Recorder : gasverify::VerifyCommands {
    std::vector<double> writes;
    void QueueIrbasValueWrite(const TTDVE&, uint32_t, double litres, bool) override { writes.push_back(litres); }
    void QueueCounterCorrection(const TTDVE&, uint32_t, const gasverify::MeterCorrectionWrite&) override {}
    void QueueCalibrationExtend(const TTDVE&, uint32_t) override {}
  } recorder;
  const auto packet = [](double litres, int seconds, int counter) {
    std::vector<uint8_t> p = GasverifyGuardPacket(static_cast<uint32_t>(litres), {0, 0, 0}, 0x20);
    p[5] = 20;
    p[15] = static_cast<uint8_t>(static_cast<uint32_t>(litres * 10 + 0.5) % 10);
    const auto ticks = static_cast<uint16_t>(seconds * 64);
    p[16] = ticks & 0xFF;
    p[17] = ticks >> 8;
    p[18] = counter & 0xFF;
    p[19] = (counter >> 8) & 0xFF;
    return p;
  };
  double now = 1000;
  gasverify::VerifyBench::Hooks hooks;
  hooks.now = [&now] { return now; };
  hooks.play = [](const std::string&) {};
  hooks.time_text = [](double) { return std::string(); };
  gasverify::VerifyBench bench(hooks);
  const gasverify::BenchPlaceErrors places = gasverify::DefaultPlaceErrors();
  bench.SetCommands(&recorder);
  bench.SetPlaceErrors(&places);
  bench.SetReferenceVolumes(10, 10, 10);
  const TTDVE route{};
  ASSERT_TRUE(bench.PutMeter(1, kGasverifyGuardRadioMeter, packet(100.3, 0, 100), route));
  ASSERT_TRUE(bench.Start(gasverify::kQmin));
  if (c == Case::kNeverAnswered) {
    for (int k = 0; k < 5; ++k) {
      now += 100;
      bench.Tick();
    }
    EXPECT_FALSE(bench.Stop(gasverify::kQmin)) << "the run started without the meter's packet";
    EXPECT_TRUE(recorder.writes.empty());
    return;
  }
  bench.HandlePacket(1, packet(100.3, 10, 100), route);
  now = 2000;
  bench.Tick();
  bench.HandlePacket(1, packet(100.5, 40, 101), route);
  bench.HandlePacket(1, packet(105.5, 300, 106), route);
  now = 2560;
  ASSERT_TRUE(bench.Stop(gasverify::kQmin));
  for (int k = 0; k < 5; ++k) {
    now += 100;
    bench.Tick();
  }
  EXPECT_NE(bench.State(), 0) << "the run ended without the meter's end packet";
  EXPECT_TRUE(recorder.writes.empty()) << "a reading written from the packets before the meter went silent";
  // Its end packet comes: the reading of this run goes in.
  bench.HandlePacket(1, packet(110.5, 540, 111), route);
  bench.Tick();
  ASSERT_EQ(recorder.writes.size(), 1u);
  EXPECT_NEAR(recorder.writes[0], 110.70, 1e-9);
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
      Row{"gaz_valve_open", "Счётчик газа (проводной)", "Открыть клапан", "'K' 0", kBothCases,
          [none](Case c) {
            GasverifyGuardGazOwn(
                c,
                [](GasverifyGuardGaz& rig) {
                  rig.With([](sim::WiredGasMeter::Meter& m) { return m.valve_closed = true; });
                  rig.form->Valve(false);
                  EXPECT_FALSE(rig.With([](sim::WiredGasMeter::Meter& m) { return m.valve_closed; }));
                },
                none);
          }},
      Row{"gaz_init", "Счётчик газа (проводной)", "Инициализация", "'I'", kBothCases,
          [none](Case c) {
            GasverifyGuardGazOwn(c, [](GasverifyGuardGaz& rig) { rig.form->mInitClick(); }, none);
          }},
      Row{"fan_random", "Вентилятор", "Скорость: Случайная", "случайный байт управления 35..макс., повтор",
          kAllCases,
          [](Case c) {
            const uint8_t random = gasverify::RandomFanControl(100, 7);
            GasverifyGuardFanButton(
                c,
                [](gasverify_ui::TFPomp& f) {
                  f.Drive().random = [] { return 7; };
                  f.mRandomClick();
                },
                random, [](gasverify_ui::TFPomp& f) { f.SpeedButtonStopClick(); }, 0);
          }},
      Row{"fan_variable", "Вентилятор", "Скорость: Переменная", "случайный байт управления 35..макс. на каждый повтор",
          kBothCases,
          [](Case c) {
            GasverifyGuardFanButton(
                c,
                [](gasverify_ui::TFPomp& f) {
                  f.Drive().random = [] { return 11; };
                  f.mVariableClick();
                },
                gasverify::RandomFanControl(100, 11));
          }},
      Row{"kalib_reading", "Поверка счетчиков газа", "Записать показания в счетчик...",
          "показания счётчика: введённые, в литрах", kBothCases,
          [](Case c) {
            GasverifyGuardKalibWrite(
                c,
                [](GasverifyGuardKalib& rig) {
                  rig.boxes.inputs.push_back("12,5");
                  rig.Trigger(rig.window->StringGridCnt, "pmValueToCnt");
                },
                {{"value", kGasverifyGuardRadioMeter, {}, 12500.0, 0}});
          }},
      Row{"kalib_correction_volume", "Поверка счетчиков газа", "Записать объём коррекции в счетчик...",
          "параметр 3: введённые литры", kBothCases,
          [](Case c) {
            GasverifyGuardKalibWrite(
                c,
                [](GasverifyGuardKalib& rig) {
                  rig.boxes.inputs.push_back("300");
                  rig.Trigger(rig.window->StringGridCnt, "pmCorrCnt");
                },
                {{"param", kGasverifyGuardRadioMeter, {gasverify::kCorrectionVolumeParam}, 0, 300}});
          }},
      Row{"kalib_pressure", "Поверка счетчиков газа", "Записать коэффициент коррекции по давлению... (оба списка)",
          "EPROM 67: p и NOT p из введённого коэффициента", kBothCases,
          [](Case c) {
            GasverifyGuardKalibWrite(
                c,
                [](GasverifyGuardKalib& rig) {
                  foundation::SetModalRunner([](QDialog& d) {
                    dynamic_cast<TFormIrbasP&>(d).P = 0.676;
                    return int(QDialog::Accepted);
                  });
                  rig.Trigger(rig.window->StringGridCnt, "pmWritePCorrCnt");
                  rig.Trigger(rig.window->StringGrid1, "pmWritePCorr");
                },
                {{"eprom", kGasverifyGuardRadioMeter, {67, 0x0A, 0xF5}, 0, 0},
                 {"eprom", kGasverifyGuardRadioMeter, {67, 0x0A, 0xF5}, 0, 0}});
          }},
      Row{"kalib_serial", "Поверка счетчиков газа", "Изменение серийного номера...", "новый номер: введённый",
          kBothCases,
          [](Case c) {
            GasverifyGuardKalibWrite(
                c,
                [](GasverifyGuardKalib& rig) {
                  rig.boxes.inputs.push_back("11-00007");
                  rig.Trigger(rig.window->StringGridCnt, "mChangeSerNum");
                },
                {{"serial", kGasverifyGuardRadioMeter, {}, 0, 0xB0007}});
          }},
      Row{"kalib_valves", "Поверка счетчиков газа", "Открывать клапаны перед запуском",
          "открытие клапана по пакету с закрытым клапаном", kBothCases, &GasverifyGuardKalibValves},
      Row{"kalib_correction_to_meter", "Поверка счетчиков газа", "Записать в счетчик (таблица коррекций)",
          "'E': EPROM 20..25, коррекции строки таблицы, после чтения их в счётчике", kBothCases,
          [](Case c) { GasverifyGuardKalibCorrections(c, false); }},
      Row{"kalib_corrections_to_meters", "Поверка счетчиков газа", "Записать в счётчики (таблица коррекций)",
          "'E': EPROM 20..25, коррекции каждой строки таблицы, после чтения их в счётчике", kBothCases,
          [](Case c) { GasverifyGuardKalibCorrections(c, true); }},
      Row{"kalib_refined_reading", "Поверка счетчиков газа", "Записать уточненное значение в счетчик",
          "показания: уточнённое значение строки Qmin", kBothCases,
          [](Case c) {
            GasverifyGuardKalibWrite(
                c,
                [](GasverifyGuardKalib& rig) {
                  if (rig.window->Bench().HoldsMeter(1))
                    rig.window->Bench().Row(1).qmin_detail[16] = GasverifyGuardLocal("123.45");
                  rig.window->pmValToCntClick();
                },
                {{"value", kGasverifyGuardRadioMeter, {}, 123.45, 0}});
          }},
      Row{"kalib_continue_calibration", "Поверка счетчиков газа", "Запуск Qmin (продолжить калибровку)",
          "продление калибровки размещённых счётчиков", kBothCases,
          [](Case c) {
            GasverifyGuardKalibWrite(
                c,
                [](GasverifyGuardKalib& rig) {
                  rig.window->mContKalibQmin->setChecked(true);
                  rig.window->StartClick(gasverify::kQmin);
                },
                {{"extend", kGasverifyGuardRadioMeter, {}, 0, 0}});
          }},
      Row{"kalib_qmin_end", "Поверка счетчиков газа", "Стоп (Qmin): уточнённые показания по окончании",
          "показания: уточнённое значение прогона Qmin", kBothCases, &GasverifyGuardQminEnd},
      Row{"flow_correction", "Расход счётчика", "Ctrl+K (коррекция)", "коррекции Qmin, 0,2 Qmax, Qmax",
          kBothCases, &GasverifyGuardFlowCorrection},
  };
}
