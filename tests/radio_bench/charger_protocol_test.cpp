// The charger's records: the state record's flags, card, voltages, time,
// frequency and current of both channels; a current code's mA; a sweep
// answer of the wrong channel or header; the radio sweep in its three parts;
// the identifier request and the typed identifier.

#include "radio/bench/charger_protocol.h"

#include <gtest/gtest.h>

#include <vector>

#include "sim/charger_sim.h"

namespace {

// The answer is built by hand as a two-byte header, the simulator's record for both channels and
// one closing byte.
TEST(ChargerProtocol, TheStateRecordOfBothChannels) {
  sim::ChargerSim sim;
  std::vector<uint8_t> answer = {0x01, 0x03};
  answer.insert(answer.end(), sim.record.begin(), sim.record.end());
  answer.push_back(0);
  radio::ChargerState state;
  ASSERT_EQ(radio::ParseChargerStateAnswer(answer, state), radio::ChargerAnswerCheck::kOk);
  EXPECT_TRUE(state[0].card);
  EXPECT_TRUE(state[0].may_switch_on);
  EXPECT_TRUE(state[0].ready);
  EXPECT_EQ(state[0].card_number, 70125u);
  EXPECT_EQ(radio::ChargerVoltsText(state[0].charge_cv, ','), "4,12 в");
  EXPECT_EQ(radio::ChargerTimeText(state[0].charge_seconds), "18:12:15");
  EXPECT_EQ(radio::KilohertzText(state[0].frequency_hz, '.'), "128.5 кГц");
  // An exact half of the shown tenth rounds away from zero.
  EXPECT_EQ(radio::KilohertzText(1250, '.'), "1.3 кГц");
  // 150 Hz is 0.15 kHz, which a double holds slightly below the half, so plain printf rounding
  // would give 0,1.
  EXPECT_EQ(radio::KilohertzText(150, ','), "0,2 кГц");
  EXPECT_EQ(radio::ChargerCurrentMa(state[0].current_code), 300);
  EXPECT_FALSE(state[1].card);
  EXPECT_FALSE(state[1].may_switch_on);
  EXPECT_EQ(radio::ChargerCurrentMa(state[1].current_code), 20);
  answer[1] = 0x02;
  EXPECT_EQ(radio::ParseChargerStateAnswer(answer, state), radio::ChargerAnswerCheck::kHeader);
  // The header is still wrong from the step above, so getting kShort shows that length is judged
  // before the header.
  answer.resize(20);
  EXPECT_EQ(radio::ParseChargerStateAnswer(answer, state), radio::ChargerAnswerCheck::kShort);
}

TEST(ChargerProtocol, ASweepAnswerMustNameItsChannel) {
  radio::ChargerSweep sweep;
  const std::vector<uint8_t> answer = sim::ChargerSweepAnswer(1);
  ASSERT_EQ(radio::ParseChargerSweepAnswer(answer, 1, sweep), radio::ChargerAnswerCheck::kOk);
  EXPECT_EQ(sweep.hz[0], 120000u);
  // The 65 points run from 0 to 64: 6400 Hz over 64 steps is 100 Hz a point.
  EXPECT_EQ(sweep.hz[64], 126400u);
  EXPECT_EQ(sweep.ma[40], 300);
  EXPECT_EQ(sweep.ma[1], 4);
  EXPECT_EQ(sweep.max_x, 160);
  radio::ChargerSweep untouched;
  // The same bytes that passed for channel 1 are refused for channel 2, and the caller's sweep
  // keeps its initial zeros.
  EXPECT_EQ(radio::ParseChargerSweepAnswer(answer, 2, untouched), radio::ChargerAnswerCheck::kHeader);
  EXPECT_EQ(untouched.hz[0], 0u);
  EXPECT_EQ(radio::ParseChargerSweepAnswer(std::span(answer).first(393), 1, untouched),
            radio::ChargerAnswerCheck::kShort);
}

TEST(ChargerProtocol, TheRadioSweepComesInThreeParts) {
  radio::ChargerSweep sweep;
  std::vector<uint8_t> packet(44, 0);
  packet[1] = 'p';
  packet[10] = 201;
  for (int part : {0x00, 0x20}) {
    packet[11] = static_cast<uint8_t>(part);
    // Each current code equals its point number, part plus i, so a part stored at the wrong offset
    // would show.
    for (int i = 0; i < 32; ++i) packet[static_cast<size_t>(12 + i)] = static_cast<uint8_t>(part + i);
    EXPECT_EQ(radio::ApplyChargerRadioSweep(packet, sweep, nullptr), std::optional<uint8_t>(part));
  }
  // Point 33 is byte 13 of the second part: 0x20 + 1 = 0x21.
  EXPECT_EQ(sweep.ma[33], radio::ChargerCurrentMa(0x21));
  std::vector<uint8_t> closing(28, 0);
  closing[1] = 'p';
  closing[10] = 201;
  closing[11] = 0x40;
  // Frequencies are laid out low byte first.
  const auto put32 = [&](size_t at, uint32_t v) {
    for (int b = 0; b < 4; ++b) closing[at + static_cast<size_t>(b)] = static_cast<uint8_t>(v >> (8 * b));
  };
  put32(12, 120000);
  put32(16, 126400);
  closing[20] = 17;
  put32(21, 124000);
  closing[25] = 130;
  closing[26] = 255;
  radio::ChargerSweepClose c;
  EXPECT_EQ(radio::ApplyChargerRadioSweep(closing, sweep, &c), std::optional<uint8_t>(0x40));
  EXPECT_EQ(sweep.hz[0], 120000u);
  EXPECT_EQ(sweep.hz[64], 126400u);
  // Code 17 gives 20 mA and code 255 gives 300, which fits code * 300 / 255.
  EXPECT_EQ(sweep.ma[64], 20);
  EXPECT_EQ(sweep.ma[32], 300) << "a marker at 130 is point 32";
  // Even 100 Hz steps would put point 32 at 123200, so 124000 can come only from the marker, whose
  // position 130 / 4 gives 32.
  EXPECT_EQ(sweep.hz[32], 124000u);
  // Cutting to 26 bytes drops byte 26, the marker's current code, and the part is refused.
  closing.resize(26);
  EXPECT_FALSE(radio::ApplyChargerRadioSweep(closing, sweep, &c));
}

TEST(ChargerProtocol, IdentifierRequestAndTypedIdentifier) {
  // Both halves go low byte first: 125 as 7D 00, then 10 as 0A 00.
  EXPECT_EQ(radio::ChargerIdRequest(BLOCK_ID{125, 10}), (std::array<uint8_t, 6>{0x01, 0xFE, 0x7D, 0x00, 0x0A, 0x00}));
  const auto id = radio::ReadChargerId("10-125");
  ASSERT_TRUE(id);
  // The part typed before the dash is the high half: 10 * 65536 + 125 = 655485.
  EXPECT_EQ(id->Value(), 125u + 10u * 65536u);
  // The first part must fit 8 bits and the second 16; a missing half, a letter or a trailing
  // character is refused too.
  for (const char* bad : {"10", "10-", "256-1", "1-65536", "a-1", "10-125x"}) EXPECT_FALSE(radio::ReadChargerId(bad)) << bad;
}

// The charger's answers carry no sum, only their header: a damaged header
// (the simulator names the other answer's kind) is refused as such, the
// state, the sweep and the identifier change alike.
TEST(ChargerProtocol, AGarbledHeaderOfEveryAnswerIsRefused) {
  sim::ChargerSim charger;
  charger.fault = sim::ChargerSim::Fault::kGarbled;
  const std::array<uint8_t, 6> id_request = radio::ChargerIdRequest(BLOCK_ID{125, 10});
  const std::array<uint8_t, 2> state_request = radio::ChargerRequest(3);
  const std::array<uint8_t, 2> sweep_request = radio::ChargerRequest(2);

  radio::ChargerState state{};
  // A recognisable number set beforehand shows whether a refused answer overwrites the caller's
  // state.
  state[0].card_number = 4242;
  const std::vector<uint8_t> state_answer = charger.Feed(state_request);
  // The full length is asserted first, since a short answer would be reported as kShort and hide
  // the header check.
  ASSERT_EQ(state_answer.size(), radio::kChargerStateSize);
  EXPECT_EQ(radio::ParseChargerStateAnswer(state_answer, state), radio::ChargerAnswerCheck::kHeader);
  EXPECT_EQ(state[0].card_number, 4242u);

  radio::ChargerSweep sweep;
  const std::vector<uint8_t> sweep_answer = charger.Feed(sweep_request);
  ASSERT_EQ(sweep_answer.size(), radio::kChargerSweepSize);
  // The channel asked for is the one parsed, so the refusal comes from the damaged header and not
  // from a channel mismatch.
  EXPECT_EQ(radio::ParseChargerSweepAnswer(sweep_answer, 2, sweep), radio::ChargerAnswerCheck::kHeader);
  EXPECT_EQ(sweep.ma[0], 0);

  const std::vector<uint8_t> id_answer = charger.Feed(id_request);
  // This answer is two bytes long, the size of a header alone.
  ASSERT_EQ(id_answer.size(), 2u);
  EXPECT_EQ(radio::ParseChargerIdAnswer(id_answer), radio::ChargerAnswerCheck::kHeader);
}

}  // namespace
