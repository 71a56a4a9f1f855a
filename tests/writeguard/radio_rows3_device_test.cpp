// The write guard's rows of the radio packet viewer's device tabs
// (write_guard.h), beside radio_rows_device_test.cpp: the viewer opened by
// a double click on a packet in the workbench's packet list. The Irbas tab,
// on a gas meter's calibration message: its counter value, its serial
// number, its flow corrections and one EPROM byte, each typed by the
// operator and sent after the meter's next message. The KIO tab, on a KIO
// module's answer: its serial number; the control-channel tab, on a
// control device's message: its serial number, its message period and its
// auto-off time. These two are powered from the line: the write goes at
// once. Every value sent is wholly typed in the action: the rows check on
// the air that the write carries exactly what was typed, that a value out
// of its range sends nothing, and what the device holds afterwards.

#include <gtest/gtest.h>

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/ui/modal_runner.h"
#include "gasstand/ui/gas_correction_dialogs.h"
#include "link/link_settings.h"
#include "radio/viewer/ui/view_packet_form.h"
#include "radio_guard_rig.h"
#include "radiobench/ui/block_dialogs.h"
#include "radiobench/ui/gpne_form.h"
#include "sim/radio_air_sim.h"
#include "support/ask_flag.h"
#include "support/event_pump.h"
#include "support/scripted_dialogs.h"
#include "write_guard.h"

namespace {

using namespace radio_guard;

using writeguard::Case;

constexpr uint8_t kRadioViewerGuardTdve = 13;
constexpr uint16_t kRadioViewerGuardNumber = 300;
constexpr uint8_t kRadioViewerGuardYear = 21;
constexpr uint32_t kRadioViewerGuardId = kRadioViewerGuardNumber | uint32_t{kRadioViewerGuardYear} << 16;

using RadioViewerGuardBytes = std::vector<std::pair<uint8_t, uint8_t>>;
// Boxes the action asks: a part of each one's prompt, what is typed.
using RadioViewerGuardTyped = std::vector<std::pair<std::string, std::string>>;

enum class RadioViewerGuardDevice { kGasMeter, kKio, kControl };

// One button of the viewer: the device whose packet the viewer shows, the
// button, what the operator types in its boxes (and in the dialog it opens),
// what the device holds at first and what is changed behind the window's
// back, and what the write carries: EPROM bytes or a gas meter's counter
// reading (bytes 10..16 of its 'C'). Again for a second action right after
// the first. A value out of its range typed instead, and the box that
// refuses it.
struct RadioViewerGuardPlan {
  RadioViewerGuardDevice device = RadioViewerGuardDevice::kGasMeter;
  const char* button = "";
  RadioViewerGuardTyped typed, typed_again;
  std::function<void(QDialog&)> dialog, dialog_again;
  RadioViewerGuardTyped refused_typed;
  std::function<void(QDialog&)> refused_dialog;
  std::string refusal;
  RadioViewerGuardBytes held, behind, written, written_again;
  std::vector<uint8_t> reading_behind, reading_written, reading_written_again;
};

// What went on the air to the device: the EPROM bytes of its writes (each
// address and value once) and the readings of its counter writes.
struct RadioViewerGuardSent {
  RadioViewerGuardBytes bytes;
  std::vector<std::vector<uint8_t>> readings;
};

RadioViewerGuardSent RadioViewerGuardOnAir(sim::TdveModel& model) {
  RadioViewerGuardSent out;
  for (const auto& p : sim::TdveTransmitted(model)) {
    if (p.size() < 13 || (p[2] | p[3] << 8 | static_cast<uint32_t>(p[4]) << 16) != kRadioViewerGuardId) continue;
    if (p[1] == 'E') {
      for (size_t i = 0; i < p[11] && 12 + i + 1 < p.size(); ++i)
        out.bytes.emplace_back(static_cast<uint8_t>(p[10] + i), p[12 + i]);
    } else if (p[1] == 'C' && p.size() >= 18) {
      std::vector<uint8_t> reading(p.begin() + 10, p.begin() + 17);
      if (std::find(out.readings.begin(), out.readings.end(), reading) == out.readings.end())
        out.readings.push_back(std::move(reading));
    }
  }
  std::sort(out.bytes.begin(), out.bytes.end());
  out.bytes.erase(std::unique(out.bytes.begin(), out.bytes.end()), out.bytes.end());
  return out;
}

RadioViewerGuardBytes RadioViewerGuardSorted(RadioViewerGuardBytes bytes) {
  std::sort(bytes.begin(), bytes.end());
  return bytes;
}

std::vector<std::vector<uint8_t>> RadioViewerGuardReadings(const std::vector<uint8_t>& reading) {
  if (reading.empty()) return {};
  return {reading};
}

std::array<uint8_t, 256> RadioViewerGuardWith(std::array<uint8_t, 256> e, const RadioViewerGuardBytes& bytes) {
  for (const auto& [at, value] : bytes) e[at] = value;
  return e;
}

// The tasks of the queue still waiting for their answer.
bool RadioViewerGuardQuiet(TGpnE& form) {
  const auto& tasks = form.tasks().Tasks();
  return std::none_of(tasks.begin(), tasks.end(), [](const auto& t) { return t->Pending(); });
}

int RadioViewerGuardWritesQueued(TGpnE& form) {
  const auto& tasks = form.tasks().Tasks();
  return static_cast<int>(
      std::count_if(tasks.begin(), tasks.end(), [](const auto& t) { return t->Type() == 'E' || t->Type() == 'C'; }));
}

// The write task last queued (null: none).
const radio::RF_TASK* RadioViewerGuardLastWrite(TGpnE& form) {
  const auto& tasks = form.tasks().Tasks();
  const auto last =
      std::find_if(tasks.rbegin(), tasks.rend(), [](const auto& t) { return t->Type() == 'E' || t->Type() == 'C'; });
  return last == tasks.rend() ? nullptr : last->get();
}

// The state of `task` in the queue; done when it has gone (the queue lets
// the tasks done go on its timer).
uint8_t RadioViewerGuardState(TGpnE& form, const radio::RF_TASK* task) {
  const auto& tasks = form.tasks().Tasks();
  const bool held = std::any_of(tasks.begin(), tasks.end(), [task](const auto& t) { return t.get() == task; });
  return held ? task->state : radio::RF_TASK::kDone;
}

// The row of the packet list that holds the device's packet of `type`.
int RadioViewerGuardRow(TGpnE& form, uint8_t type) {
  for (int row = 1; row < radio::RadioReceivePath::kRows; ++row) {
    const BUFFER_PACKET& p = form.receive_path().row(row).packet;
    const std::span<const uint8_t> a = p.Area();
    if (p.Length() >= 11 && p.Type() == type &&
        (a[2] | a[3] << 8 | static_cast<uint32_t>(a[4]) << 16) == kRadioViewerGuardId) {
      return row;
    }
  }
  return 0;
}

// The device in the TDV-E's air and how the run reaches it: the type of
// the packet the viewer is opened on, its sending (after which a battery
// meter listens), and a gas meter's counter reading as it holds it.
template <class Device>
struct RadioViewerGuardTarget {
  RadioGuardAir<Device>& air;
  uint8_t type;
  std::function<void()> message;
  std::function<std::vector<uint8_t>()> reading;
};

template <class Device>
void RadioViewerGuardRun(Case c, const RadioViewerGuardPlan& plan, RadioViewerGuardTarget<Device> target) {
  testsupport::Setting<int32_t> tries{TestOpros, 1};
  RadioGuardAir<Device>& air = target.air;
  ASSERT_TRUE(air.ready);
  TGpnE form(nullptr, kRadioViewerGuardTdve, 0, air.site.connection.get(), air.ini.get(), air.dir.path(),
             air.dir.path());
  ASSERT_TRUE(form.HasReceivers());
  form.PageControl1->setCurrentWidget(form.TabSheetPackets);
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return form.send_path().busy_countdown == 0; }));
  target.message();
  int row = 0;
  ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return (row = RadioViewerGuardRow(form, target.type)) > 0; }));
  emit form.StringGrid1->cellDoubleClicked(row, 0);
  auto* viewer = form.findChild<TFormViewPacket*>();
  ASSERT_NE(viewer, nullptr);
  auto* button = viewer->findChild<QPushButton*>(plan.button);
  ASSERT_NE(button, nullptr) << plan.button;
  ASSERT_TRUE(button->isVisibleTo(viewer)) << plan.button << " is offered for the packet";
  const bool at_once = plan.device != RadioViewerGuardDevice::kGasMeter;

  testsupport::ScriptedDialogs dialogs;
  // The operator's action: the boxes answered, the dialog filled in (a
  // refusal box expected when `refusal` is given).
  const auto act = [&](const RadioViewerGuardTyped& typed, const std::function<void(QDialog&)>& dialog,
                       const std::string& refusal) {
    const size_t before = dialogs.Shown().size();
    for (const auto& [box, text] : typed) dialogs.Expect("", IDOK, text);
    if (!refusal.empty()) dialogs.Expect(refusal, IDOK);
    int filled = 0;
    foundation::SetModalRunner([&](QDialog& d) {
      ++filled;
      if (dialog) dialog(d);
      return static_cast<int>(QDialog::Accepted);
    });
    button->click();
    foundation::SetModalRunner(nullptr);
    EXPECT_EQ(filled, dialog ? 1 : 0) << "the action's dialog";
    ASSERT_EQ(dialogs.Shown().size(), before + typed.size() + (refusal.empty() ? 0 : 1));
    for (size_t i = 0; i < typed.size(); ++i) {
      const DialogRequest& box = dialogs.Shown()[before + i];
      EXPECT_NE((box.caption + "\n" + box.text).find(typed[i].first), std::string::npos)
          << box.caption << "\n" << box.text;
    }
  };
  // The device's next packet, after which a battery meter takes what is
  // sent to it, and the try of the write after it has gone on the air.
  const auto write_tried = [&] {
    if (!at_once) {
      target.message();
      ASSERT_TRUE(testsupport::PumpEventsUntil(
          [&] {
            const auto& tasks = form.tasks().Tasks();
            return std::any_of(tasks.begin(), tasks.end(), [](const auto& t) {
              return (t->Type() == 'E' || t->Type() == 'C') && t->tries > 0;
            });
          }));
    }
    RadioGuardAllSent(form, *air.model);
  };
  // The device takes `count` writes and the last one queued has ended (or
  // gone, done, with the queue's timer); the meter sends its message until
  // then.
  const auto until_taken = [&](int count) {
    const auto ended = [&] {
      const radio::RF_TASK* last = RadioViewerGuardLastWrite(form);
      return air.WritesTaken() >= count && (!last || last->Finished()) && (at_once || RadioViewerGuardQuiet(form));
    };
    for (int message = 0; message < 30; ++message) {
      if (!at_once) target.message();
      if (testsupport::PumpEventsUntil(ended)) break;
    }
    ASSERT_GE(air.WritesTaken(), count);
    // Whatever was handed to the TDV-E after the answers has gone out too.
    RadioGuardAllSent(form, *air.model);
  };

  const std::array<uint8_t, 256> first = air.Eprom();
  if (c == Case::kNeverAnswered) {
    // The device answers nothing after its packet: what goes to it is what
    // the operator typed, and nothing else.
    air.Silence(true);
    act(plan.typed, plan.dialog, "");
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    write_tried();
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    RadioViewerGuardSent sent = RadioViewerGuardOnAir(*air.model);
    EXPECT_EQ(sent.bytes, RadioViewerGuardSorted(plan.written)) << "what the operator typed, and nothing else";
    EXPECT_EQ(sent.readings, RadioViewerGuardReadings(plan.reading_written));
    EXPECT_EQ(air.WritesTaken(), 0);
    EXPECT_EQ(air.Eprom(), first);
    EXPECT_TRUE(target.reading().empty());
    if (at_once) {
      // Not answered within its answer time: the write has failed, and
      // shows so; it is not sent again behind the operator's back.
      const radio::RF_TASK* write = RadioViewerGuardLastWrite(form);
      ASSERT_NE(write, nullptr);
      EXPECT_TRUE(testsupport::PumpEventsUntil(
          [&] { return RadioViewerGuardState(form, write) != radio::RF_TASK::kSent; }))
          << "the write not answered is still waiting";
      EXPECT_EQ(RadioViewerGuardState(form, write), radio::RF_TASK::kFailed);
    }
    if (plan.refusal.empty()) return;
    // A value out of its range: refused with its range, nothing queued or
    // sent.
    const int queued = RadioViewerGuardWritesQueued(form);
    act(plan.refused_typed, plan.refused_dialog, plan.refusal);
    EXPECT_EQ(RadioViewerGuardWritesQueued(form), queued) << "nothing queued for a refused value";
    if (!at_once) target.message();
    RadioGuardAllSent(form, *air.model);
    sent = RadioViewerGuardOnAir(*air.model);
    EXPECT_EQ(sent.bytes, RadioViewerGuardSorted(plan.written)) << "nothing sent for a refused value";
    EXPECT_EQ(sent.readings, RadioViewerGuardReadings(plan.reading_written));
    return;
  }

  if (c == Case::kTwoInARow) {
    // Two actions at once, the device answering: each write carries what
    // was typed in it; the second does not undo the first.
    act(plan.typed, plan.dialog, "");
    act(plan.typed_again, plan.dialog_again ? plan.dialog_again : plan.dialog, "");
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    until_taken(2);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    EXPECT_EQ(air.Eprom(), RadioViewerGuardWith(RadioViewerGuardWith(first, plan.written), plan.written_again));
    EXPECT_EQ(target.reading(), plan.reading_written_again);
    return;
  }

  // Its set-up is changed behind the window's back after its packet, and it
  // answers nothing then: the write carries the typed value only, and does
  // not land.
  air.Change(plan.behind);
  if constexpr (requires { air.device->SetReading(plan.reading_behind); })
    if (!plan.reading_behind.empty()) air.device->SetReading(plan.reading_behind);
  const std::array<uint8_t, 256> held = air.Eprom();
  air.Silence(true);
  act(plan.typed, plan.dialog, "");
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  write_tried();
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  EXPECT_EQ(RadioViewerGuardOnAir(*air.model).bytes, RadioViewerGuardSorted(plan.written));
  EXPECT_EQ(air.WritesTaken(), 0);
  EXPECT_EQ(air.Eprom(), held);
  air.Silence(false);
  if (at_once) {
    // The write not answered within its answer time has failed and shows
    // so. The device answers again; the operator writes again what he
    // types now: the device ends with that over what it holds, the write
    // that failed does not follow it and is not taken as answered.
    const radio::RF_TASK* failed = RadioViewerGuardLastWrite(form);
    ASSERT_NE(failed, nullptr);
    EXPECT_TRUE(testsupport::PumpEventsUntil(
        [&] { return RadioViewerGuardState(form, failed) != radio::RF_TASK::kSent; }))
        << "the write not answered is still waiting";
    act(plan.typed_again, plan.dialog_again ? plan.dialog_again : plan.dialog, "");
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    until_taken(1);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    EXPECT_EQ(air.Eprom(), RadioViewerGuardWith(held, plan.written_again));
    EXPECT_EQ(RadioViewerGuardState(form, failed), radio::RF_TASK::kFailed)
        << "the write not answered is reported written";
    return;
  }
  // The meter listens again: the write goes over what it holds then with
  // the typed value only.
  until_taken(1);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  EXPECT_EQ(air.Eprom(), RadioViewerGuardWith(held, plan.written));
  EXPECT_EQ(target.reading(), plan.reading_written.empty() ? plan.reading_behind : plan.reading_written);
}

// ---- the Irbas tab on a gas meter's calibration message -----------------------

void RadioViewerGuardGasMeterRun(Case c, const RadioViewerGuardPlan& plan) {
  auto meter = std::make_shared<sim::BatteryRadioDevice>(kRadioViewerGuardNumber, kRadioViewerGuardYear);
  meter->SetModel(4, 30);
  RadioGuardAir<sim::BatteryRadioDevice> air(kRadioViewerGuardTdve, meter, plan.held);
  RadioViewerGuardRun<sim::BatteryRadioDevice>(
      c, plan, {air, 'g', [meter] { meter->CalibrationMessage(); }, [meter] { return meter->Snapshot().reading; }});
}

// The service access password the workbench asks once before some writes.
const std::pair<std::string, std::string> kRadioViewerGuardAccess{"Введите пароль для доступа", "53170482"};

// Unrelated set-up bytes of the meter, as held and as changed behind the
// window's back.
RadioViewerGuardBytes RadioViewerGuardMeterHeld() { return {{19, 0x5A}, {26, 0xA5}, {59, 4}, {60, 2}}; }
RadioViewerGuardBytes RadioViewerGuardMeterBehind() { return {{19, 0x11}, {26, 0x22}, {59, 7}}; }

// "Записать значение" of the counter: 12345.25 litres typed (12345, the
// hundredths code 120 for 5, 2 tenths, 3) over 99.9 set meanwhile.
RadioViewerGuardPlan RadioViewerGuardGasValuePlan() {
  RadioViewerGuardPlan p;
  p.button = "BitBtnCounterGaz";
  p.typed = {kRadioViewerGuardAccess, {"значение счетчика", "12345.25"}};
  p.typed_again = {{"значение счетчика", "7,5"}};
  p.refused_typed = {{"значение счетчика", "5000000000"}};
  p.refusal = "не принято: введите число от 0";
  p.held = RadioViewerGuardMeterHeld();
  p.behind = RadioViewerGuardMeterBehind();
  p.reading_behind = {99, 0, 0, 0, 0, 9, 3};
  p.reading_written = {0x39, 0x30, 0, 0, 120, 2, 3};
  p.reading_written_again = {7, 0, 0, 0, 0, 5, 3};
  return p;
}

// The serial number dialog: 21-301 typed over 21-300, the record three
// times at 36..50 (number, year, 0, check).
RadioViewerGuardBytes RadioViewerGuardIrbasIdRecord(uint8_t lo, uint8_t hi, uint8_t year) {
  RadioViewerGuardBytes out;
  for (uint8_t copy = 0; copy < 3; ++copy) {
    const auto at = static_cast<uint8_t>(36 + 5 * copy);
    const uint8_t bytes[5] = {lo, hi, year, 0, static_cast<uint8_t>(0x100 - ((lo + hi + year) & 0xFF))};
    for (uint8_t i = 0; i < 5; ++i) out.emplace_back(static_cast<uint8_t>(at + i), bytes[i]);
  }
  return out;
}

std::function<void(QDialog&)> RadioViewerGuardTypeId(const char* year, const char* number) {
  return [year, number](QDialog& d) {
    auto& ask = dynamic_cast<TAskId&>(d);
    ask.EditYear->setText(year);
    ask.EditNum->setText(number);
  };
}

RadioViewerGuardPlan RadioViewerGuardGasSerialPlan() {
  RadioViewerGuardPlan p;
  p.button = "BitBtnGazSN";
  p.dialog = RadioViewerGuardTypeId("21", "301");
  p.held = RadioViewerGuardMeterHeld();
  for (const auto& b : RadioViewerGuardIrbasIdRecord(0x2C, 0x01, 21)) p.held.push_back(b);
  p.behind = RadioViewerGuardMeterBehind();
  p.behind.push_back({40, 0x77});
  p.written = RadioViewerGuardIrbasIdRecord(0x2D, 0x01, 21);
  return p;
}

// "Коррекция": at the meter's scale 2 (1536 units for 100 %), Qmin 5 %
// (76), the middle flow -2.5 % (-38) and Qmax 1.5 % (23), each with its
// complement at 20..25; again 0, 0 and 8 % (122). 10 % is more than a
// byte holds at that scale.
std::function<void(QDialog&)> RadioViewerGuardTypeCorrection(const char* min, const char* mid, const char* max) {
  return [min, mid, max](QDialog& d) {
    auto& correction = dynamic_cast<TFGazCor&>(d);
    correction.EditMin->setText(min);
    correction.EditMid->setText(mid);
    correction.EditMax->setText(max);
  };
}

RadioViewerGuardPlan RadioViewerGuardGasCorrectionPlan() {
  RadioViewerGuardPlan p;
  p.button = "BitBtnGazCor";
  p.dialog = RadioViewerGuardTypeCorrection("5", "-2,5", "1.5");
  p.dialog_again = RadioViewerGuardTypeCorrection("0", "0", "8");
  p.refused_dialog = RadioViewerGuardTypeCorrection("1", "1", "10");
  p.refusal = "не принято: введите число от ";
  p.held = RadioViewerGuardMeterHeld();
  for (uint8_t a = 20; a < 26; ++a) p.held.push_back({a, static_cast<uint8_t>(a % 2 ? 0xF0 : 0x0F)});
  p.behind = RadioViewerGuardMeterBehind();
  p.behind.push_back({22, 0x33});
  p.behind.push_back({23, 0xCC});
  p.written = {{20, 76}, {21, 0xB3}, {22, 0xDA}, {23, 0x25}, {24, 23}, {25, 0xE8}};
  p.written_again = {{20, 0}, {21, 0xFF}, {22, 0}, {23, 0xFF}, {24, 122}, {25, 0x85}};
  return p;
}

// "Запись EPROM": address 40, data 171; again address 41, data 7; data 256
// is more than a byte.
RadioViewerGuardPlan RadioViewerGuardGasEpromPlan() {
  RadioViewerGuardPlan p;
  p.button = "BitBtnWrEprom";
  p.typed = {{"Введите адрес", "40"}, {"Введите данные", "171"}};
  p.typed_again = {{"Введите адрес", "41"}, {"Введите данные", "7"}};
  p.refused_typed = {{"Введите адрес", "41"}, {"Введите данные", "256"}};
  p.refusal = "не принято: введите число от 0 до 255";
  p.held = RadioViewerGuardMeterHeld();
  p.held.push_back({40, 1});
  p.held.push_back({41, 2});
  p.behind = RadioViewerGuardMeterBehind();
  p.behind.push_back({40, 0x44});
  p.behind.push_back({41, 0x55});
  p.written = {{40, 171}};
  p.written_again = {{41, 7}};
  return p;
}

// ---- the KIO and control-channel tabs -----------------------------------------

void RadioViewerGuardControlRun(Case c, const RadioViewerGuardPlan& plan) {
  const auto kind = plan.device == RadioViewerGuardDevice::kKio ? sim::ControlRadioDevice::Kind::kKio
                                                                 : sim::ControlRadioDevice::Kind::kControl;
  auto device = std::make_shared<sim::ControlRadioDevice>(kind, kRadioViewerGuardNumber, kRadioViewerGuardYear);
  RadioGuardAir<sim::ControlRadioDevice> air(kRadioViewerGuardTdve, device, plan.held);
  RadioViewerGuardRun<sim::ControlRadioDevice>(c, plan,
                                               {air, static_cast<uint8_t>(kind), [device] { device->Message(); },
                                                [] { return std::vector<uint8_t>{}; }});
}

// Unrelated set-up bytes of a KIO module or control device, as held and as
// changed behind the window's back.
RadioViewerGuardBytes RadioViewerGuardControlHeld() { return {{1, 0x5A}, {7, 0xA5}, {10, 0x3C}}; }
RadioViewerGuardBytes RadioViewerGuardControlBehind() { return {{1, 0x11}, {7, 0x22}, {10, 0x66}}; }

// The serial number dialog: 22-77 typed over 21-300, its record at 2..5
// (number, year, 0).
RadioViewerGuardPlan RadioViewerGuardControlSerialPlan(RadioViewerGuardDevice device, const char* button) {
  RadioViewerGuardPlan p;
  p.device = device;
  p.button = button;
  p.dialog = RadioViewerGuardTypeId("22", "77");
  p.held = RadioViewerGuardControlHeld();
  p.behind = RadioViewerGuardControlBehind();
  p.written = {{2, 77}, {3, 0}, {4, 22}, {5, 0}};
  p.written_again = p.written;
  return p;
}

// "Записать период": 45 s typed (5..255), EPROM 6; again 60 s.
RadioViewerGuardPlan RadioViewerGuardControlPeriodPlan() {
  RadioViewerGuardPlan p;
  p.device = RadioViewerGuardDevice::kControl;
  p.button = "BitBtnCtrlPeriod";
  p.typed = {{"Введите период 5..255 с", "45"}};
  p.typed_again = {{"Введите период 5..255 с", "60"}};
  p.refused_typed = {{"Введите период 5..255 с", "256"}};
  p.refusal = "не принято: введите число от 5 до 255";
  p.held = RadioViewerGuardControlHeld();
  p.behind = RadioViewerGuardControlBehind();
  p.behind.push_back({6, 90});
  p.written = {{6, 45}};
  p.written_again = {{6, 60}};
  return p;
}

// "Записать автовыключение": 600 s typed (10..65535), EPROM 8..9 low byte
// first; again 65535 s.
RadioViewerGuardPlan RadioViewerGuardControlAutoOffPlan() {
  RadioViewerGuardPlan p;
  p.device = RadioViewerGuardDevice::kControl;
  p.button = "BitBtnCtrlWriteTimeOn";
  p.typed = {{"Введите время 10..65535 с", "600"}};
  p.typed_again = {{"Введите время 10..65535 с", "65535"}};
  p.refused_typed = {{"Введите время 10..65535 с", "70000"}};
  p.refusal = "не принято: введите число от 10 до 65535";
  p.held = RadioViewerGuardControlHeld();
  p.behind = RadioViewerGuardControlBehind();
  p.behind.push_back({8, 0x2C});
  p.behind.push_back({9, 0x01});
  p.written = {{8, 0x58}, {9, 0x02}};
  p.written_again = {{8, 0xFF}, {9, 0xFF}};
  return p;
}

std::vector<writeguard::Row> RadioViewerGuardRows() {
  using writeguard::kAllCases;
  using writeguard::kBothCases;
  using writeguard::Row;
  const auto gas = [](RadioViewerGuardPlan (*plan)()) {
    return [plan](Case c) { RadioViewerGuardGasMeterRun(c, plan()); };
  };
  const auto control = [](RadioViewerGuardPlan plan) {
    return [plan](Case c) { RadioViewerGuardControlRun(c, plan); };
  };
  return {
      Row{"viewer_irbas_value", "Просмотр радиопакета", "Ирбас: Записать значение счетчика",
          "'C' bytes 10..16 (litres typed) after the meter's message", kAllCases, gas(&RadioViewerGuardGasValuePlan)},
      Row{"viewer_irbas_serial", "Просмотр радиопакета", "Ирбас: Изменить серийный номер",
          "'E' EPROM 36..50 (the number typed, three times)", kBothCases, gas(&RadioViewerGuardGasSerialPlan)},
      Row{"viewer_irbas_correction", "Просмотр радиопакета", "Ирбас: Коррекция",
          "'E' EPROM 20..25 (three typed corrections with complements)", kAllCases,
          gas(&RadioViewerGuardGasCorrectionPlan)},
      Row{"viewer_irbas_eprom_byte", "Просмотр радиопакета", "Ирбас: Запись EPROM",
          "'E' one byte at the typed address", kAllCases, gas(&RadioViewerGuardGasEpromPlan)},
      Row{"viewer_kio_serial", "Просмотр радиопакета", "КИО: Изменить серийный номер",
          "'E' EPROM 2..5 at once", kBothCases,
          control(RadioViewerGuardControlSerialPlan(RadioViewerGuardDevice::kKio, "BitBtnSerNumKio"))},
      Row{"viewer_ctrl_serial", "Просмотр радиопакета", "Каналы управления: Изменить серийный номер",
          "'E' EPROM 2..5 at once", kBothCases,
          control(RadioViewerGuardControlSerialPlan(RadioViewerGuardDevice::kControl, "BitBtnCtrlSerNum"))},
      Row{"viewer_ctrl_period", "Просмотр радиопакета", "Каналы управления: Записать период",
          "'E' EPROM 6 at once", kAllCases, control(RadioViewerGuardControlPeriodPlan())},
      Row{"viewer_ctrl_auto_off", "Просмотр радиопакета", "Каналы управления: Записать автовыключение",
          "'E' EPROM 8..9 at once", kAllCases, control(RadioViewerGuardControlAutoOffPlan())},
  };
}

// The rows join the radio family's (radio_rows_device_test.cpp).
[[maybe_unused]] const int kRadioViewerGuardFamily = writeguard::AddFamily("radio", &RadioViewerGuardRows);

}  // namespace
