// The write guard's rows of the electricity meters (write_guard.h): the
// Mercury 203 session against the simulated meter on a pseudo-terminal.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "electricity/merc200_session.h"
#include "guard_rig.h"
#include "sim/mercury200_meter_sim.h"
#include "support/meter_line_test.h"
#include "write_guard.h"

namespace {

using writeguard::Case;

constexpr int kElectricityGuardCom = 145;

struct ElectricityGuardView : electricity::Merc200View {
  void ReportError(const std::string& text) override { errors.push_back(text); }
  void SetStatus(int, const std::string&) override {}
  void SetCaption(const std::string&) override {}
  void Refresh() override {}
  std::vector<std::string> errors;
};

class ElectricityGuardMerc203
    : public writeguard::Rig<testsupport::MeterLineTest<sim::Merc200Meter, kElectricityGuardCom, std::vector<uint8_t>>> {
 public:
  ElectricityGuardMerc203() {
    meter_.address = 1234567;
    session = std::make_unique<electricity::Merc203Session>(&connection_, nullptr, &view, kElectricityGuardCom,
                                                            "1234567");
    session->Link.TimeOut = 300;
  }
  // (b): a poll answered, then the meter's state changed; (a) and (b): the
  // meter falls silent.
  void Prepare(Case c) {
    EXPECT_TRUE(session->OpenChannelAtBaud());
    if (c == Case::kChangedThenSilent) {
      session->PollPass();
      WithMeter([](sim::Merc200Meter& m) {
        m.load_control = 0xAA;
        m.group_address = 77;
        return 0;
      });
    }
    WithMeter([](sim::Merc200Meter& m) {
      m.fault = sim::Merc200Meter::Fault::kSilent;
      m.fault_count = -1;
      m.heard.clear();
      return 0;
    });
  }
  std::vector<std::vector<uint8_t>> Heard(uint8_t command) {
    return WithMeter([command](sim::Merc200Meter& m) {
      std::vector<std::vector<uint8_t>> out;
      for (const auto& h : m.heard)
        if (h.command == command) out.push_back(h.data);
      return out;
    });
  }

  ElectricityGuardView view;
  std::unique_ptr<electricity::Merc203Session> session;
};

// "Включить реле" / "Выключить реле": 0x71 with the operator's choice.
void ElectricityGuardMerc203Relay(Case c, bool on) {
  ElectricityGuardMerc203 rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  rig.Prepare(c);
  rig.session->WriteRelay(on);
  for (const auto& data : rig.Heard(0x71)) EXPECT_EQ(data, std::vector<uint8_t>{static_cast<uint8_t>(on ? 0x00 : 0xAA)});
}

// "Сетевой адрес" / "Групповой адрес": the typed address, and nothing for a
// text that is not one number ("42x" is not 42, "abc" is not 0).
void ElectricityGuardMerc203Address(Case c, bool group) {
  ElectricityGuardMerc203 rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  rig.Prepare(c);
  const uint8_t command = group ? 0x01 : 0x00;
  for (const char* text : {"42x", "abc", "", "4294967296", "0"}) {
    EXPECT_FALSE(rig.session->WriteAddress(group, text)) << text;
    EXPECT_TRUE(rig.Heard(command).empty()) << "sent for \"" << text << "\"";
    ASSERT_FALSE(rig.view.errors.empty()) << text;
    EXPECT_NE(rig.view.errors.back().find("4294967294"), std::string::npos) << rig.view.errors.back();
  }
  rig.session->WriteAddress(group, "42");
  for (const auto& data : rig.Heard(command)) EXPECT_EQ(data, (std::vector<uint8_t>{0, 0, 0, 42}));
}

}  // namespace

WRITE_GUARD_FAMILY(electricity) {
  using writeguard::kBothCases;
  using writeguard::Row;
  return {
      Row{"merc203_relay_on", "Меркурий-203", "Включить реле", "0x71, 0x00", kBothCases,
          [](Case c) { ElectricityGuardMerc203Relay(c, true); }},
      Row{"merc203_relay_off", "Меркурий-203", "Выключить реле", "0x71, 0xAA", kBothCases,
          [](Case c) { ElectricityGuardMerc203Relay(c, false); }},
      Row{"merc203_address", "Меркурий-203", "Сетевой адрес", "0x00, address (4 bytes)", kBothCases,
          [](Case c) { ElectricityGuardMerc203Address(c, false); }},
      Row{"merc203_group", "Меркурий-203", "Групповой адрес", "0x01, address (4 bytes)", kBothCases,
          [](Case c) { ElectricityGuardMerc203Address(c, true); }},
  };
}
