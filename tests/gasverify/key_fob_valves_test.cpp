// The gas valves of the placed meters opened by radio before a run, stepped
// with an injected millisecond clock, and the key fob's number.

#include "gasverify/key_fob_valves.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace gasverify;

struct ValveRecorder : MeterRadio {
  bool open = true;
  std::vector<uint32_t> opened;
  void QueueIrbasValueWrite(const TTDVE&, uint32_t, double, bool) override {}
  void QueueCounterCorrection(const TTDVE&, uint32_t, const MeterCorrectionWrite&) override {}
  void QueueCalibrationExtend(const TTDVE&, uint32_t) override {}
  bool Present() const override { return open; }
  TTDVE DefaultSendInfo() const override { return {}; }
  void QueueEpromWrite(const TTDVE&, uint32_t, uint8_t, std::span<const uint8_t>, const std::string&) override {}
  void QueueParamWrite(const TTDVE&, uint32_t, uint8_t, uint32_t) override {}
  void QueueIrbasSerialChange(const TTDVE&, uint32_t, uint32_t) override {}
  void QueueGasValve(const TTDVE&, uint32_t serial, bool close) override {
    if (!close) opened.push_back(serial);
  }
};

std::vector<uint8_t> Packet(uint8_t status) {
  std::vector<uint8_t> p(27, 0);
  p[0] = 27;
  p[1] = 'g';
  p[2] = 0x01;
  p[3] = 0x00;
  p[4] = 0x0A;
  p[24] = status;
  return p;
}

TEST(VerifyValves, ClosedValveIsCommandedAgainOnlyAfterMoreThan120s) {
  uint32_t now = 0xFFFFF000;  // the millisecond counter wraps during the test
  ValveMachine valves([&now] { return now; });
  ValveRecorder radio;
  std::array<bool, kBenchPlaces + 1> placed{};
  placed[2] = true;
  valves.OpenValve(2, Packet(0x00), TTDVE{}, &radio);
  ASSERT_EQ(radio.opened.size(), 1u);
  EXPECT_EQ(radio.opened[0], 0x0A0001u);
  EXPECT_FALSE(ValvesReady(true, placed, valves));  // no run starts meanwhile
  EXPECT_TRUE(ValvesReady(false, placed, valves));  // the option off never blocks
  now += 120000;  // exactly 120 s: still waiting
  valves.OpenValve(2, Packet(0x00), TTDVE{}, &radio);
  EXPECT_EQ(radio.opened.size(), 1u);
  now += 1;  // more than 120 s: the same packet queues it again
  valves.OpenValve(2, Packet(0x00), TTDVE{}, &radio);
  EXPECT_EQ(radio.opened.size(), 2u);
  EXPECT_TRUE(valves.Pending(2));
  // The valve reports open: idle, the start is free.
  valves.OpenValve(2, Packet(0x20), TTDVE{}, &radio);
  EXPECT_FALSE(valves.Pending(2));
  EXPECT_TRUE(ValvesReady(true, placed, valves));
  // A place without a meter never blocks the start, whatever its state.
  valves.OpenValve(5, Packet(0x00), TTDVE{}, &radio);
  EXPECT_TRUE(valves.Pending(5));
  EXPECT_TRUE(ValvesReady(true, placed, valves));
}

TEST(VerifyValves, WaitingMeterIsTakenAsOpenAfter60s) {
  uint32_t now = 1000;
  ValveMachine valves([&now] { return now; });
  ValveRecorder radio;
  valves.OpenValve(1, Packet(0x40), TTDVE{}, &radio);  // no command: nothing
  EXPECT_FALSE(valves.Pending(1));
  valves.OpenValve(1, Packet(0x00), TTDVE{}, &radio);
  now += 500;
  valves.OpenValve(1, Packet(0x40), TTDVE{}, &radio);
  EXPECT_EQ(valves.Times(1).wait, 1500u);
  now += 60000;  // 60 s since the wait began: still waiting
  valves.OpenValve(1, Packet(0x40), TTDVE{}, &radio);
  EXPECT_TRUE(valves.Pending(1));
  now += 1;
  valves.OpenValve(1, Packet(0x40), TTDVE{}, &radio);
  EXPECT_FALSE(valves.Pending(1));
  EXPECT_EQ(radio.opened.size(), 1u);
  // "Очистить" forgets every command; a closed radio block window queues
  // nothing and leaves the place idle.
  valves.OpenValve(3, Packet(0x00), TTDVE{}, &radio);
  valves.Clear();
  EXPECT_FALSE(valves.Pending(3));
  radio.open = false;
  valves.OpenValve(3, Packet(0x00), TTDVE{}, &radio);
  EXPECT_FALSE(valves.Pending(3));
  // Places outside 1..7 and short packets are ignored.
  radio.open = true;
  valves.OpenValve(0, Packet(0x00), TTDVE{}, &radio);
  valves.OpenValve(8, Packet(0x00), TTDVE{}, &radio);
  valves.OpenValve(4, std::vector<uint8_t>(20, 0), TTDVE{}, &radio);
  EXPECT_EQ(radio.opened.size(), 2u);  // place 1's and place 3's before "Очистить"
}

TEST(VerifyKeyFob, NumberIsItsLeadingDigitsAndZeroMeansAny) {
  struct Case {
    const char* text;
    uint32_t number;
  };
  for (const Case& c : {Case{"12", 12}, Case{"abc", 0}, Case{"", 0}, Case{"7x", 7}, Case{" 4294967295", 4294967295u}}) {
    std::string refusal;
    EXPECT_EQ(ReadKeyFobNumber(c.text, &refusal), std::optional<uint32_t>(c.number)) << c.text;
  }
  std::string refusal;
  EXPECT_EQ(ReadKeyFobNumber("4294967296", &refusal), std::nullopt);
  EXPECT_NE(refusal.find("4294967295"), std::string::npos);
  EXPECT_TRUE(KeyFobMatches(0, 13));
  EXPECT_TRUE(KeyFobMatches(12, 12));
  EXPECT_FALSE(KeyFobMatches(12, 13));
}

}  // namespace
