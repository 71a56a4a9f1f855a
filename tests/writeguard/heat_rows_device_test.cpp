// The write guard's rows of the heat meters (write_guard.h): the Wehrle
// "Энергоучет-1" and "Энергоучет-2" sessions against the simulated meter
// on a pseudo-terminal.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <utility>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "guard_rig.h"
#include "heat/meter_view.h"
#include "heat/vist_modbus.h"
#include "heat/wehrle_meter.h"
#include "sim/controller_sim.h"
#include "sim/vist_modbus_sim.h"
#include "sim/wehrle_meter_sim.h"
#include "support/meter_line_test.h"
#include "support/meter_window_test.h"
#include "write_guard.h"

namespace {

using writeguard::Case;
using WehrleFault = sim::WehrleMeter::Fault;

// Each function below plays one operator action against a simulated meter and then inspects the
// requests the meter heard. The steps run in a fixed order: build the rig, in the changed case
// read the meter whole and alter its values behind the session's back, silence it, act, then
// check. Actions whose request also carries values the operator did not type must be refused,
// since a silent meter cannot supply its present ones. Actions that carry only the operator's own
// value are checked for that value alone. The table at the end ties each function to its window,
// button and request.
constexpr int kHeatGuardCom = 141;

// Keeps the error texts so that a row can require a refusal to be shown; the other notifications
// have no effect here.
struct HeatGuardView : heat::MeterView {
  void ReportError(const std::string& text) override { errors.push_back(text); }
  void SetStatus(int, const std::string&) override {}
  void SetCaption(const std::string&) override {}
  void Refresh() override {}
  std::vector<std::string> errors;
};

// Reads four bytes, lowest first: E8 03 00 00 gives 1000. There is no bounds check, so rows assert
// the request's size before calling it. The top byte is cast before the shift because a byte of
// 0x80 or more shifted by 24 would not fit a signed int.
uint32_t HeatGuardU32(const std::vector<uint8_t>& data, size_t at) {
  return data[at] | data[at + 1] << 8 | data[at + 2] << 16 | static_cast<uint32_t>(data[at + 3]) << 24;
}

// One meter of either kind on the line and its session.
class HeatGuardWehrle : public writeguard::Rig<testsupport::MeterLineTest<sim::WehrleMeter, kHeatGuardCom>> {
 public:
  // The base class has already run the fixture's SetUp when this body starts, so the line is there
  // to open. The checks are EXPECT because gtest's ASSERT macros cannot be used in a constructor.
  explicit HeatGuardWehrle(bool two) {
    meter_.two = two;
    // Must match the address given to the session as text below. With two set, 284 is N and
    // requests for the upper half go to 285.
    meter_.address = two ? 284 : 285;
    if (two) {
      second = std::make_unique<heat::Wehrle2Session>(&connection_, &view, nullptr, kHeatGuardCom, "284");
      second->ExchangeTimeOut = 600;
      second->WritePauseMs = 20;
      EXPECT_TRUE(second->OpenPort(heat::kSpeed4800));
    } else {
      first = std::make_unique<heat::WehrleSession>(&connection_, &view, nullptr, kHeatGuardCom, "285");
      first->ExchangeTimeOut = 600;
      EXPECT_TRUE(first->OpenPort(heat::kSpeed4800));
    }
  }
  // Runs f on the simulator with its mutex held. The plain auto return type yields a copy, so no
  // reference outlives the lock. f must not call Meter again, as std::mutex is not recursive.
  template <class F>
  auto Meter(F f) {
    std::lock_guard<std::mutex> lock(mutex_);
    return f(meter_);
  }
  // Call it after Poll, which needs answers. A silent meter still records what it hears; the clock
  // and scan rows depend on that.
  void Silence() {
    Meter([](sim::WehrleMeter& m) {
      m.fault = WehrleFault::kSilent;
      m.fault_count = -1;
    });
  }
  void Poll() {
    if (first) ASSERT_TRUE(first->Poll());
    if (second) ASSERT_TRUE(second->Poll());
    // Drops the requests of the read itself, so that Heard later returns only what the operator's
    // action sent.
    Meter([](sim::WehrleMeter& m) { m.heard.clear(); });
  }
  // The requests of `command` the meter heard.
  std::vector<sim::WehrleMeter::Heard> Heard(uint8_t command) {
    return Meter([command](sim::WehrleMeter& m) {
      std::vector<sim::WehrleMeter::Heard> out;
      for (const auto& h : m.heard)
        if (h.command == command) out.push_back(h);
      return out;
    });
  }

  // Declared before the sessions, which hold its address: members are destroyed in reverse order,
  // so the view outlives them.
  HeatGuardView view;
  std::unique_ptr<heat::WehrleSession> first;
  std::unique_ptr<heat::Wehrle2Session> second;
};

// "Энергоучет-1", "Записать показания в счетчики": counter 1 typed 1000.
void HeatGuardWehrle1Counters(Case c) {
  HeatGuardWehrle rig(false);
  // SetUp ran inside the constructor, where a failed ASSERT ends only SetUp, so the row has to ask
  // for itself before using the rig.
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  if (c == Case::kChangedThenSilent) {
    rig.Poll();
    // Index 1 is counter 2, which the operator does not touch. A write built from the earlier read
    // would carry its old value instead of 777.
    rig.Meter([](sim::WehrleMeter& m) { m.counters[1] = 777; });
  }
  rig.Silence();
  rig.first->EditCounter(0, 1000);
  EXPECT_FALSE(rig.first->WriteCounters());
  // Sending nothing passes. A request that does go out has eight counters of four bytes, so
  // counter 2 starts at byte 4.
  for (const auto& h : rig.Heard(0x82)) {
    ASSERT_EQ(h.data.size(), 32u);
    EXPECT_EQ(HeatGuardU32(h.data, 0), 1000u);
    EXPECT_EQ(HeatGuardU32(h.data, 4), 777u) << "counter 2 as the meter holds it";
    EXPECT_NE(c, Case::kNeverAnswered) << "counters 2..8 were never read";
  }
  EXPECT_FALSE(rig.view.errors.empty()) << "the refusal is shown";
}

// "Энергоучет-1", "Записать коррекцию в счетчики": correction 3 typed 55.
void HeatGuardWehrle1Corrections(Case c) {
  HeatGuardWehrle rig(false);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  if (c == Case::kChangedThenSilent) {
    rig.Poll();
    rig.Meter([](sim::WehrleMeter& m) {
      m.corrections[0] = 99;
      m.class_byte = 0;
    });
  }
  rig.Silence();
  rig.first->EditCorrection(2, 55);
  rig.first->WriteCorrections();
  // The request is one class byte and eight corrections of four bytes, 33 in all. Correction n
  // starts at byte 1 + 4 * (n - 1): correction 1 at 1, correction 3 at 9.
  for (const auto& h : rig.Heard(0x83)) {
    ASSERT_EQ(h.data.size(), 33u);
    EXPECT_NE(c, Case::kNeverAnswered) << "class and corrections 1, 2, 4..8 were never read";
    EXPECT_EQ(h.data[0], 0) << "the class as the meter holds it";
    EXPECT_EQ(HeatGuardU32(h.data, 1), 99u) << "correction 1 as the meter holds it";
    EXPECT_EQ(HeatGuardU32(h.data, 9), 55u);
  }
  EXPECT_FALSE(rig.view.errors.empty()) << "the refusal is shown";
}

// "Энергоучет-1", "Изменить класс счетчика", then "Записать класс счетчика".
void HeatGuardWehrle1Class(Case c) {
  HeatGuardWehrle rig(false);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  if (c == Case::kChangedThenSilent) {
    rig.Poll();
    rig.Meter([](sim::WehrleMeter& m) { m.corrections[3] = 444; });
  }
  rig.Silence();
  rig.first->ToggleClass();
  // The class travels in the same request as the corrections, so changing only the class could
  // still put back an old correction 4.
  rig.first->WriteCorrections();
  for (const auto& h : rig.Heard(0x83)) {
    ASSERT_EQ(h.data.size(), 33u);
    EXPECT_NE(c, Case::kNeverAnswered) << "the class and the corrections were never read";
    EXPECT_EQ(h.data[0], 0) << "class А as read, changed to B";
    EXPECT_EQ(HeatGuardU32(h.data, 13), 444u) << "correction 4 as the meter holds it";
  }
  EXPECT_FALSE(rig.view.errors.empty()) << "the refusal is shown";
}

// "Установить время" of either window: the computer's clock and nothing else.
void HeatGuardWehrleClock(Case c, bool two) {
  HeatGuardWehrle rig(two);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  if (c == Case::kChangedThenSilent) {
    rig.Poll();
    rig.Meter([](sim::WehrleMeter& m) { m.clock = {20, 1, 1, 0, 0}; });
  }
  rig.Silence();
  if (two)
    rig.second->SetClock(2026, 12, 15, 19, 30);
  else
    rig.first->SetClock(2026, 12, 15, 19, 30);
  // The year goes out as two digits, 2026 as 26. Nothing in the request comes from the meter, so
  // unlike the counter rows this one requires it to be sent even into silence.
  for (const auto& h : rig.Heard(0x81)) EXPECT_EQ(h.data, (std::vector<uint8_t>{26, 12, 15, 19, 30}));
  EXPECT_FALSE(rig.Heard(0x81).empty());
}

// "Энергоучет-2", a counter's value typed (counter 1 = 1000): 0x82 to N and N + 1.
void HeatGuardWehrle2Counter(Case c) {
  HeatGuardWehrle rig(true);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  if (c == Case::kChangedThenSilent) {
    rig.Poll();
    rig.Meter([](sim::WehrleMeter& m) {
      m.counters[1] = 777;
      // Index 9 is counter 10, the second of the upper half 9..16, so it sits at byte 4 of the
      // request to 285.
      m.counters[9] = 4242;
    });
  }
  rig.Silence();
  EXPECT_FALSE(rig.second->WriteCounter(0, 1000));
  for (const auto& h : rig.Heard(0x82)) {
    ASSERT_EQ(h.data.size(), 32u);
    EXPECT_NE(c, Case::kNeverAnswered) << "counters 2..16 were never read";
    if (h.address == 284) {
      EXPECT_EQ(HeatGuardU32(h.data, 0), 1000u);
      EXPECT_EQ(HeatGuardU32(h.data, 4), 777u);
    } else {
      EXPECT_EQ(HeatGuardU32(h.data, 4), 4242u);
    }
  }
  EXPECT_FALSE(rig.view.errors.empty()) << "the refusal is shown";
}

// "Энергоучет-2", "Очистить счетчики": zeros, as the operator asked.
void HeatGuardWehrle2Clear(Case c) {
  HeatGuardWehrle rig(true);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  if (c == Case::kChangedThenSilent) {
    rig.Poll();
    rig.Meter([](sim::WehrleMeter& m) { m.counters[3] = 5; });
  }
  rig.Silence();
  // All sixteen values are the operator's zeros, so no earlier read is needed and the changed
  // counter 4 does not matter.
  rig.second->WriteCounters(std::array<uint32_t, 16>{});
  for (const auto& h : rig.Heard(0x82)) EXPECT_EQ(h.data, std::vector<uint8_t>(32, 0));
}

// "Энергоучет-2", a transmitter's address typed (transmitter 1 = 3001): 0x86.
void HeatGuardWehrle2Transmitter(Case c) {
  HeatGuardWehrle rig(true);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  if (c == Case::kChangedThenSilent) {
    rig.Poll();
    rig.Meter([](sim::WehrleMeter& m) {
      m.transmitters[1].address = 1234;
      // Index 5 is transmitter 6, second in the group 5..8. Addresses take two bytes, low first,
      // so it lies in bytes 2 and 3 of the request to 285.
      m.transmitters[5].address = 1236;
    });
  }
  rig.Silence();
  EXPECT_FALSE(rig.second->WriteTransmitter(0, 3001));
  for (const auto& h : rig.Heard(0x86)) {
    ASSERT_EQ(h.data.size(), 9u);
    EXPECT_NE(c, Case::kNeverAnswered) << "transmitters 2..8 were never read";
    if (h.address == 284) {
      EXPECT_EQ(h.data[0] | h.data[1] << 8, 3001);
      EXPECT_EQ(h.data[2] | h.data[3] << 8, 1234);
    } else {
      EXPECT_EQ(h.data[2] | h.data[3] << 8, 1236);
    }
  }
  EXPECT_FALSE(rig.view.errors.empty()) << "the refusal is shown";
}

// "Энергоучет-2", "Вкл"/"Выкл" of the scan: the operator's choice only.
void HeatGuardWehrle2Scan(Case c) {
  HeatGuardWehrle rig(true);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  if (c == Case::kChangedThenSilent) {
    rig.Poll();
    rig.Meter([](sim::WehrleMeter& m) { m.scan = 1; });
  }
  rig.Silence();
  rig.second->SetScan(true);
  // The request is the single byte 1, the choice just made, whatever scan mode the meter held
  // before.
  for (const auto& h : rig.Heard(0x87)) EXPECT_EQ(h.data, std::vector<uint8_t>{1});
  EXPECT_FALSE(rig.Heard(0x87).empty());
}

constexpr int kHeatGuardVistCom = 146;

// The VIST meter on Modbus and its window's session.
class HeatGuardVist : public writeguard::Rig<testsupport::MeterWindowTest<sim::VistModbusMeter, kHeatGuardVistCom>> {
 public:
  HeatGuardVist() {
    EXPECT_TRUE(connection_.AdapterOpen(kHeatGuardVistCom, 6, 0, 0, 0));
    session = std::make_unique<heat::VistModbusSession>(&connection_, nullptr);
    session->address = 5;
    // The read that must come whole has the loaded machine's answer time;
    // only the silence that follows gives each request up sooner.
    session->timeout_ms = static_cast<int>(sim::kLoadedMachineAnswerMs);
    session->retry_pause_ms = 0;
    session->report = [this](const std::string& text) { reports.push_back(text); };
  }
  // Reads with the long time-out first, then shortens it and silences the meter. Unlike the Wehrle
  // rows it alters no meter value, because both writes carry only what was typed. Clearing the
  // writes leaves just the action's own to check.
  void Prepare(Case c) {
    if (c == Case::kChangedThenSilent) EXPECT_TRUE(session->ReadCommonSpec());
    session->timeout_ms = 300;
    WithMeter([](sim::VistModbusMeter& m) {
      m.fault = sim::VistModbusMeter::Fault::kSilent;
      m.fault_count = -1;
      m.writes.clear();
      return 0;
    });
  }
  std::vector<std::pair<uint16_t, uint16_t>> Writes() {
    return WithMeter([](sim::VistModbusMeter& m) { return m.writes; });
  }

  std::unique_ptr<heat::VistModbusSession> session;
  std::vector<std::string> reports;
};

// "Пароль" and "Коррекция часов": the typed password (register 0, high then
// low half) and the typed seconds (register 2), nothing else.
void HeatGuardVistWrite(Case c, bool password) {
  HeatGuardVist rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  rig.Prepare(c);
  if (password)
    rig.session->WritePassword(0x00012345);
  else
    rig.session->WriteCorrection(-30);
  EXPECT_FALSE(rig.Writes().empty()) << "the typed value goes out";
  for (const auto& [reg, value] : rig.Writes()) {
    if (password) {
      EXPECT_EQ(reg, 0);
      // 0x00012345 splits into 0x0001 and 0x2345. Either half is accepted for each write, so a
      // repeated request or a write that stops after the first half passes.
      EXPECT_TRUE(value == 0x0001 || value == 0x2345) << value;
    } else {
      EXPECT_EQ(reg, 2);
      // -30 as a 16-bit two's complement value: 65536 - 30 = 65506, which is 0xFFE2.
      EXPECT_EQ(value, 0xFFE2);
    }
  }
}

}  // namespace

WRITE_GUARD_FAMILY(heat) {
  using writeguard::kBothCases;
  using writeguard::Row;
  // A row's function takes only the case, so functions with a further argument are wrapped in
  // lambdas that fix it, such as the clock row for each Wehrle window.
  return {
      Row{"wehrle1_counters", "Прибор Wehrle", "Записать показания в счетчики", "0x82 counters 1..8", kBothCases,
          &HeatGuardWehrle1Counters},
      Row{"wehrle1_corrections", "Прибор Wehrle", "Записать коррекцию в счетчики", "0x83 class, corrections 1..8",
          kBothCases, &HeatGuardWehrle1Corrections},
      Row{"wehrle1_class", "Прибор Wehrle", "Записать класс счетчика", "0x83 class, corrections 1..8", kBothCases,
          &HeatGuardWehrle1Class},
      Row{"wehrle1_clock", "Прибор Wehrle", "Установить время", "0x81 clock", kBothCases,
          [](Case c) { HeatGuardWehrleClock(c, false); }},
      Row{"wehrle2_counter", "Прибор Wehrle (Энергоучет-2)", "Счетчик N", "0x82 counters 1..8 to N, 9..16 to N + 1",
          kBothCases, &HeatGuardWehrle2Counter},
      Row{"wehrle2_clear", "Прибор Wehrle (Энергоучет-2)", "Очистить счетчики", "0x82 zeros to N and N + 1",
          kBothCases, &HeatGuardWehrle2Clear},
      Row{"wehrle2_transmitter", "Прибор Wehrle (Энергоучет-2)", "Передатчик N",
          "0x86 transmitters 1..4 to N, 5..8 to N + 1", kBothCases, &HeatGuardWehrle2Transmitter},
      Row{"wehrle2_clock", "Прибор Wehrle (Энергоучет-2)", "Установить время", "0x81 clock", kBothCases,
          [](Case c) { HeatGuardWehrleClock(c, true); }},
      Row{"vist_password", "ВИСТ (Modbus)", "Пароль", "function 6, register 0 (high, low)", kBothCases,
          [](Case c) { HeatGuardVistWrite(c, true); }},
      Row{"vist_correction", "ВИСТ (Modbus)", "Коррекция часов", "function 6, register 2", kBothCases,
          [](Case c) { HeatGuardVistWrite(c, false); }},
      Row{"wehrle2_scan", "Прибор Wehrle (Энергоучет-2)", "Сканирование Вкл", "0x87 scan mode", kBothCases,
          &HeatGuardWehrle2Scan},
  };
}
