// The write guard's rows of lighting control (write_guard.h): the R-DMX
// controller's session against the simulated controller line on a
// pseudo-terminal.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "guard_rig.h"
#include "lighting/dmx_frame.h"
#include "lighting/rdmx_session.h"
#include "sim/rdmx_sim.h"
#include "support/meter_window_test.h"
#include "write_guard.h"

namespace {

using writeguard::Case;

constexpr int kLightingGuardCom = 144;
constexpr uint8_t kLightingGuardAddress = 5;

class LightingGuardRdmx : public writeguard::Rig<testsupport::MeterWindowTest<sim::RdmxLine, kLightingGuardCom>> {
 public:
  LightingGuardRdmx() {
    meter_.AddController(kLightingGuardAddress);
    session.connection = &connection_;
    session.port = kLightingGuardCom;
    session.address = kLightingGuardAddress;
    session.timeout = 300;
    session.attempts = 1;
  }
  // (b): the parameters read, then changed by another operator; (a) and
  // (b): the controller falls silent.
  void Prepare(Case c) {
    if (c == Case::kChangedThenSilent) {
      ASSERT_TRUE(session.ReadParameters());
      meter_.SetRegister(kLightingGuardAddress, 1030, 40);
      meter_.SetRegister(kLightingGuardAddress, 1033, 300);
    }
    meter_.fault = sim::RdmxLine::Fault::kSilent;
    meter_.ClearRequests();
  }
  // The (register, value) pairs of every write the controller heard.
  std::vector<std::pair<uint16_t, uint16_t>> Writes() {
    std::vector<std::pair<uint16_t, uint16_t>> out;
    for (const auto& r : meter_.Requests()) {
      if (r.function == 6) out.emplace_back(r.start, r.count);
      if (r.function == 16)
        for (size_t i = 0; i < r.values.size(); ++i) out.emplace_back(static_cast<uint16_t>(r.start + i), r.values[i]);
    }
    return out;
  }

  lighting::RdmxSession session;
};

// "Параметры DMX": the boxes the operator changed, each as typed (the
// others as shown are not sent).
void LightingGuardRdmxTiming(Case c) {
  LightingGuardRdmx rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  rig.Prepare(c);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  const std::array<long, 4> shown = rig.session.ShownTiming();
  std::array<std::string, 4> typed;
  for (size_t i = 0; i < 4; ++i) typed[i] = std::to_string(shown[i]);
  typed[2] = "500";  // the pause between channels, µs
  rig.session.WriteTiming(typed);
  for (const auto& [reg, value] : rig.Writes()) {
    EXPECT_EQ(reg, 1033) << "only the box the operator changed";
    EXPECT_EQ(value, 500);
  }
}

// "Адрес": the typed address into register 1024.
void LightingGuardRdmxAddress(Case c) {
  LightingGuardRdmx rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  rig.Prepare(c);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  rig.session.ChangeAddress(9);
  for (const auto& [reg, value] : rig.Writes()) {
    EXPECT_EQ(reg, lighting::kRdmxParameterBase);
    EXPECT_EQ(value, 9);
  }
}

// "Записать кадр" / FADER: the frame the operator edited, channel by
// channel, and its length (and the fade time).
void LightingGuardRdmxFrame(Case c, bool fader) {
  LightingGuardRdmx rig;
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  rig.Prepare(c);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  lighting::DMX512FRAME frame;
  frame.Len = 6;
  for (int ch = 0; ch < 6; ++ch) frame.SetValue(ch, static_cast<uint8_t>(10 * (ch + 1)));
  if (fader)
    rig.session.StartFader(frame, 1500);
  else
    rig.session.WriteFrame(frame);
  const uint16_t base = fader ? lighting::kRdmxFrameBuffer : 0;
  for (const auto& [reg, value] : rig.Writes()) {
    if (reg == lighting::kRdmxChannelCount) {
      EXPECT_EQ(value, 6);
    } else if (reg == 1042) {
      EXPECT_EQ(value, 1500);
    } else {
      ASSERT_GE(reg, base);
      ASSERT_LT(reg, base + 3) << "a channel the operator did not edit";
      const int k = reg - base;
      EXPECT_EQ(value, (10 * (2 * k + 1)) | (10 * (2 * k + 2)) << 8);
    }
  }
}

}  // namespace

WRITE_GUARD_FAMILY(lighting) {
  using writeguard::kBothCases;
  using writeguard::Row;
  return {
      Row{"rdmx_timing", "R-DMX", "Параметры DMX (BREAK, MaB, паузы)", "function 6, registers 1030..1033", kBothCases,
          &LightingGuardRdmxTiming},
      Row{"rdmx_address", "R-DMX", "Изменить адрес", "function 6, register 1024", kBothCases,
          &LightingGuardRdmxAddress},
      Row{"rdmx_frame", "R-DMX", "Записать кадр в контроллер", "function 16, registers 0.., 1029", kBothCases,
          [](Case c) { LightingGuardRdmxFrame(c, false); }},
      Row{"rdmx_fader", "R-DMX", "FADER", "function 16, registers 256.., 1029, 1042", kBothCases,
          [](Case c) { LightingGuardRdmxFrame(c, true); }},
  };
}
