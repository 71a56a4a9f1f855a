// The places of the ramps and the run meters: insertion that moves meters
// down, the Qmax period check with its debug lines, the Qmin phase bits,
// the valve-opening watchdog and the correction bytes queued.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "foundation/fast_ini_file.h"
#include "foundation/number_text.h"
#include "gasstand/ramp_places.h"

namespace {

using namespace gasstand;

// The year takes the high 16 bits and the number the low 16, so year 10 with number 1 is 0xA0001.
uint32_t PlaceSerial(int year, int number) { return static_cast<uint32_t>(year) << 16 | static_cast<uint32_t>(number); }

// A gas-meter 'g' packet of firmware 20 with an impulse stamp, a volume
// (bytes 10..13, tenths of a litre in units of 10), a phase bit and flags.
std::vector<uint8_t> GasPacket(uint16_t stamp, uint32_t volume_units = 0, uint8_t phase = 0, uint8_t flags = 0) {
  // The stamp counts 1/64 s, so 1024 is 16 s. Bytes left at zero mean phase 0, supply not allowed
  // and valve not open, which is the state the valve tests start from.
  std::vector<uint8_t> p(26, 0);
  p[0] = 26;
  p[1] = 'g';
  p[5] = 20;
  for (int i = 0; i < 4; ++i) p[10 + i] = static_cast<uint8_t>(volume_units >> (8 * i));
  p[16] = static_cast<uint8_t>(stamp);
  p[17] = static_cast<uint8_t>(stamp >> 8);
  p[18] = phase;
  p[24] = flags;
  return p;
}

// Records the commands in the order they are issued instead of sending them, so a test can check
// both what was queued and that nothing was. The three correction bytes arrive here without
// complements.
struct Commands : MeterCommands {
  struct Call {
    std::string what;
    uint32_t serial;
    std::vector<uint8_t> bytes;
  };
  // Opening is recorded as "allow": the command permits the supply, and the packet flags report
  // separately whether the valve has opened.
  void QueueGasValve(const TTDVE&, uint32_t serial, bool close) override {
    calls.push_back({close ? "close" : "allow", serial, {}});
  }
  void QueueCounterCorrection(const TTDVE&, uint32_t serial, uint8_t a, uint8_t b, uint8_t c) override {
    calls.push_back({"correction", serial, {a, b, c}});
  }
  void QueueIrbasValueWrite(const TTDVE&, uint32_t serial, double litres) override {
    calls.push_back({"reading", serial, {}});
    last_litres = litres;
  }
  // The data is copied into the record, because a span does not own its bytes and the caller's
  // buffer may be gone when the test looks at the call.
  void QueueEpromWrite(const TTDVE&, uint32_t serial, uint8_t address, std::span<const uint8_t> data,
                       const std::string& text) override {
    calls.push_back({"eprom " + std::to_string(address) + " " + text, serial, {data.begin(), data.end()}});
  }
  std::vector<Call> calls;
  double last_litres = 0;
};

class Places : public ::testing::Test {
 protected:
  Places() {
    StandPlaces::Hooks hooks;
    // The hooks read the fixture's fields at the time of the call, so a test can lock a ramp or
    // move the clock after the places exist.
    hooks.editable = [this](int ramp) { return editable[ramp]; };
    // Ramp and place are folded into one number: place 0 of ramp 1 is recorded as 10.
    hooks.show_place = [this](int ramp, int n) { shown.push_back(ramp * 10 + n); };
    hooks.ramp_changed = [this](int ramp, bool start) { start_enabled[ramp] = start; };
    hooks.now = [this] { return now; };
    places = std::make_unique<StandPlaces>(*table, hooks);
    places->SetCommands(&commands);
  }
  std::vector<uint32_t> Ramp(int ramp) const {
    std::vector<uint32_t> serials;
    for (int n = 0; n < 8; ++n) serials.push_back(places->Place(ramp, n).Serial);
    return serials;
  }

  std::unique_ptr<METER_TABLE> table = std::make_unique<METER_TABLE>();
  // Ramps are numbered 1 and 2, so index 0 is a filler in both arrays.
  bool editable[3] = {false, true, true};
  bool start_enabled[3] = {false, false, false};
  std::vector<int> shown;
  uint32_t now = 1000;
  Commands commands;
  // Declared last, so it is destroyed first, while the table, the commands and the fields its
  // hooks read still exist.
  std::unique_ptr<StandPlaces> places;
};

TEST_F(Places, InsertOnATakenPlaceMovesTheOthersDownAndDropsPlaceEight) {
  // The tests of ramp order look at serials alone. The test that assigns a meter without this call
  // sees a valve command queued.
  places->SetOpenValves(false);
  for (int n = 0; n < 8; ++n) ASSERT_TRUE(places->AssignPlace(1, PlaceSerial(10, n + 1), n));
  EXPECT_FALSE(places->AssignPlace(1, PlaceSerial(10, 99), 2)) << "the place is taken";
  // Serial 0 marks a free place and cannot be assigned, and place 8 is past the last index 7. None
  // of the three refusals may change the ramp, or the order checked below would differ.
  EXPECT_FALSE(places->AssignPlace(1, 0, 2));
  EXPECT_FALSE(places->AssignPlace(1, PlaceSerial(10, 99), 8));
  // Places 2 to 6 move to 3 to 7, and meter 10-8 falls off the end. The move has to leave place 2
  // free, since assignment refuses a taken place.
  places->InsertIntoRamp(1, PlaceSerial(10, 99), 2);
  EXPECT_EQ(Ramp(1), (std::vector<uint32_t>{PlaceSerial(10, 1), PlaceSerial(10, 2), PlaceSerial(10, 99), PlaceSerial(10, 3),
                                            PlaceSerial(10, 4), PlaceSerial(10, 5), PlaceSerial(10, 6), PlaceSerial(10, 7)}));
  EXPECT_EQ(places->FindPlace(1, PlaceSerial(10, 8)), -1) << "the meter of place 8 left the ramp";
  // The added bits lie above bit 23, so the search on the low 24 bits still finds the meter, while
  // the exact search compares the full serial and returns -1.
  EXPECT_EQ(places->FindPlace(1, PlaceSerial(10, 99) | 0x5000000), 2) << "low 24 bits";
  EXPECT_EQ(places->FindPlaceExact(1, PlaceSerial(10, 99) | 0x5000000), -1);

  // Moving a meter already on the ramp takes it off its old place first.
  places->InsertIntoRamp(1, PlaceSerial(10, 7), 0);
  EXPECT_EQ(places->Place(1, 0).Serial, PlaceSerial(10, 7));
  EXPECT_EQ(places->FindPlace(1, PlaceSerial(10, 7)), 0);
  // The ramp is still full: the place the meter left took up the shift, so this insertion pushed
  // no other meter off. A full ramp answers -1, the untouched one its place 0.
  EXPECT_EQ(places->FirstFreePlace(1), -1);
  EXPECT_EQ(places->FirstFreePlace(2), 0);
}

TEST_F(Places, ARampThatCannotChangeKeepsItsMeters) {
  places->SetOpenValves(false);
  for (int n = 0; n < 8; ++n) ASSERT_TRUE(places->AssignPlace(2, PlaceSerial(10, n + 1), n));
  const std::vector<uint32_t> before = Ramp(2);
  editable[2] = false;
  EXPECT_FALSE(places->AssignPlace(2, PlaceSerial(10, 50), 0));
  // The check for an editable ramp has to come before any meter is moved. If it came only with the
  // final assignment, the shift would already have dropped the meter of place 8.
  places->InsertIntoRamp(2, PlaceSerial(10, 50), 0);
  EXPECT_EQ(Ramp(2), before) << "no meter was moved off and lost";
}

TEST_F(Places, AssignTakesThePacketFromTheMeterTableAndOpensTheValve) {
  TTDVE info;
  info.Address = 7;
  // The record must be in the table before the assignment, which takes the meter's radio data from
  // there; address 7 can have come from nowhere else.
  StoreMeterRecord(*table, PlaceSerial(10, 5), GasPacket(0, 0, 0, 0), info);
  ASSERT_TRUE(places->AssignPlace(1, PlaceSerial(10, 5), 0));
  EXPECT_EQ(places->Place(1, 0).Info.Address, 7);
  ASSERT_EQ(commands.calls.size(), 1u);
  EXPECT_EQ(commands.calls[0].what, "allow");
  // Assigning queues the "allow" command at once, and the ramp's start stays disabled until that
  // command is settled.
  EXPECT_FALSE(start_enabled[1]) << "a valve command is pending";
  EXPECT_EQ(shown, (std::vector<int>{10}));
}

TEST_F(Places, ValveWatchdog) {
  // The serial is set directly, not through AssignPlace, so no command is pending when the
  // watchdog runs for the first time.
  RAMP_PLACE& place = places->Place(1, 0);
  place.Serial = PlaceSerial(10, 5);
  // Supply never allowed: a new command every 120 s.
  places->EnsureMeterValveOpen(0);
  ASSERT_EQ(commands.calls.size(), 1u);
  // The clock counts milliseconds and the limit must be exceeded, not just reached: 120000 changes
  // nothing, 120001 ends the wait.
  now += 120000;
  places->EnsureMeterValveOpen(0);
  EXPECT_EQ(commands.calls.size(), 1u) << "not yet: 120 s exactly";
  now += 1;
  // The call that finds the timeout only clears the pending mark; the next one sends the second
  // command. Between the two the ramp counts as having nothing pending.
  places->EnsureMeterValveOpen(0);
  EXPECT_TRUE(places->NoValveCommandPending(1)) << "the command timed out";
  places->EnsureMeterValveOpen(0);
  EXPECT_EQ(commands.calls.size(), 2u);
  EXPECT_FALSE(places->NoValveCommandPending(1));

  // Supply allowed, valve closed: the start is held back for 60 s, and no
  // new command goes out meanwhile.
  place.LastPacket[kPacketFlagsByte] = kSupplyAllowedFlag;
  // The 60 s hold starts with the first check that sees the supply allowed, so this call has to
  // come before the clock is moved.
  places->EnsureMeterValveOpen(0);
  now += 60000;
  places->EnsureMeterValveOpen(0);
  EXPECT_FALSE(places->NoValveCommandPending(1));
  // As with the 120 s limit, exactly 60000 ms still holds the start back and one millisecond more
  // releases it.
  now += 1;
  places->EnsureMeterValveOpen(0);
  EXPECT_TRUE(places->NoValveCommandPending(1));
  EXPECT_EQ(commands.calls.size(), 2u);

  // The valve reports open: nothing pending.
  places->EnsureMeterValveOpen(0);
  // Withdrawing the permission makes a command pend again. Without that step the open-valve check
  // below would pass even if the flag cleared nothing.
  place.LastPacket[kPacketFlagsByte] = 0;
  places->EnsureMeterValveOpen(0);
  EXPECT_FALSE(places->NoValveCommandPending(1));
  place.LastPacket[kPacketFlagsByte] = kValveOpenFlag;
  places->EnsureMeterValveOpen(0);
  EXPECT_TRUE(places->NoValveCommandPending(1));

  // The radio block window closed: nothing is sent and nothing pends.
  places->SetCommands(nullptr);
  // With these flags and a command sink a command would pend, so the result below comes from the
  // missing sink. A closed window therefore does not block the start.
  place.LastPacket[kPacketFlagsByte] = 0;
  places->EnsureMeterValveOpen(0);
  EXPECT_TRUE(places->NoValveCommandPending(1));
}

TEST(RunMeter, QmaxPeriodDeviationGivesTwoDebugLines) {
  RUN_METER run;
  run.Serial = PlaceSerial(10, 77);
  std::vector<std::string> lines;
  const DebugLines debug = [&](const std::string& line) { lines.push_back(line); };
  // The nominal gap is 16 s. 1024 steps are exactly that, and 1056 steps are 16.5 s, a deviation
  // of 0.5 s that passes silently.
  for (uint16_t stamp : {0, 1024, 2080}) run.AddQmaxPacket(GasPacket(stamp), debug);
  EXPECT_TRUE(lines.empty()) << "gaps of 16 s and 16.5 s";
  run.AddQmaxPacket(GasPacket(3248), debug);
  ASSERT_EQ(lines.size(), 2u);
  const std::string sep(1, foundation::SystemDecimalSeparator());
  // The last gap is 3248 - 2080 = 1168 steps, or 18.25 s, which is 2.25 s off the period. Packets
  // are numbered from 0 in the text, so 2 and 3 are the third and fourth.
  EXPECT_EQ(lines[0], "10-00077:Отклонение от периода между пакетами 2 и 3:2" + sep + "250  Слишком много !!!");
  EXPECT_EQ(lines[1], "   ВНИМАНИЕ! Коррекция времени не выполняется!");
  EXPECT_EQ(run.QmaxPackets.size(), 4u) << "out-of-period packets are kept";
  double litres = 0, seconds = 0;
  EXPECT_TRUE(run.QmaxVolumeAndTime(litres, seconds));
  // The time runs from the first packet to the last, 50.75 s, with the late gap counted in full.
  EXPECT_DOUBLE_EQ(seconds, 3248 / 64.0);
}

TEST(RunMeter, InvalidPacketsAndTheWrappingStamp) {
  RUN_METER run;
  run.Serial = PlaceSerial(10, 1);
  std::vector<std::string> lines;
  const DebugLines debug = [&](const std::string& line) { lines.push_back(line); };
  std::vector<uint8_t> invalid = GasPacket(0xFFFF);
  invalid[5] = 15;  // firmware below 16 with the impulse byte 0xFF
  run.AddQmaxPacket(invalid, debug);
  EXPECT_TRUE(run.QmaxPackets.empty()) << "dropped while the list is empty";
  run.Add02QmaxPacket(invalid, debug);
  EXPECT_TRUE(run.Q02maxPackets.empty());
  // Both lists dropped the packet, but only the 0.2 Qmax one reports it. The line must carry the
  // meter's serial, as the debug output does not otherwise say which meter it is about.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "10-00001: 0.2 QMax отброшен пакет с ImpulseTime=0xFFFF");
  run.AddQminPacket(invalid);
  EXPECT_TRUE(run.QminPackets.empty());

  // The stamp wraps between the two packets: 36 steps to 65536 and 100 after it make 136, or 2.125
  // s. A volume unit is one litre, so 130 - 100 gives 30.
  run.Add02QmaxPacket(GasPacket(65500, 100), debug);
  run.Add02QmaxPacket(GasPacket(100, 130), debug);
  double litres = 0, seconds = 0;
  ASSERT_TRUE(run.Q02maxVolumeAndTime(litres, seconds));
  EXPECT_DOUBLE_EQ(seconds, (65536 - 65500 + 100) / 64.0);
  EXPECT_DOUBLE_EQ(litres, 30.0);
  // Packets are indexed from 0, and an index past the end gives null, so callers can walk the list
  // until null.
  EXPECT_EQ(run.Get02QmaxPacket(2), nullptr);
  EXPECT_NE(run.Get02QmaxPacket(1), nullptr);

  run.Reset();
  run.SwitchedOff = 1;
  run.Reset();
  EXPECT_EQ(run.SwitchedOff, 1) << "the switched-off mark stays";
  // The failed call also sets the output to 0, replacing the 30 litres left from the earlier
  // measurement.
  EXPECT_FALSE(run.Q02maxVolumeAndTime(litres, seconds));
  EXPECT_EQ(litres, 0.0);
}

TEST(RunMeter, QminMeasuresToTheLatestPacketOfTheFirstPhase) {
  RUN_METER run;
  run.Serial = PlaceSerial(10, 2);
  // The first packet sets phase 0, and packet 3 is the latest one with it, so 48 s and 30 litres
  // are measured. Packet 4 has the other phase and counts only in the variant that takes the last
  // packet whatever its phase, which gives 64 s.
  const uint8_t phases[] = {0, 1, 1, 0, 1};
  for (int i = 0; i < 5; ++i) run.AddQminPacket(GasPacket(static_cast<uint16_t>(1024 * i), 10u * i, phases[i]));
  double litres = 0, seconds = 0;
  ASSERT_TRUE(run.QminVolumeAndTime(litres, seconds));
  EXPECT_DOUBLE_EQ(seconds, 3 * 16.0) << "packets 0..3";
  EXPECT_DOUBLE_EQ(litres, 30.0);
  ASSERT_TRUE(run.QminVolumeAndTimeLast(litres, seconds));
  EXPECT_DOUBLE_EQ(seconds, 4 * 16.0);

  RUN_METER other;
  other.Serial = PlaceSerial(10, 3);
  other.AddQminPacket(GasPacket(0, 0, 0));
  other.AddQminPacket(GasPacket(1024, 0, 1));
  // The only packet of phase 0 is the starting one, so there is no interval and the call fails
  // instead of returning zero time.
  EXPECT_FALSE(other.QminVolumeAndTime(litres, seconds)) << "no later packet of phase 0";
}

TEST_F(Places, CorrectionBytes) {
  const TTDVE info;
  const struct {
    double qmin, q02, qmax;
    bool ok;
    std::vector<uint8_t> bytes;
  } rows[] = {
      {0.5, 0.0, -0.5, true, {8, 0, 0xF8}},      // 7.68 -> 8, -7.68 -> -8
      {-50.1, 0.0, 0.0, false, {}},             // below -50 %: nothing
      {0.0, 9.0, 0.0, false, {}},               // 138: no signed byte, refused not wrapped
      {-8.3, 8.2, 0.0, true, {0x81, 126, 0}},   // -127.49 -> -127, 125.95 -> 126
  };
  // One value out of range refuses all three, so a meter is not left with part of a set. In the
  // second row the two zeros would be fine by themselves, yet no call is recorded.
  for (const auto& row : rows) {
    commands.calls.clear();
    EXPECT_EQ(places->WriteCorrectionsToMeter(PlaceSerial(10, 4), info, row.qmin, row.q02, row.qmax), row.ok);
    if (row.ok) {
      ASSERT_EQ(commands.calls.size(), 1u);
      EXPECT_EQ(commands.calls[0].bytes, row.bytes);
    } else {
      EXPECT_TRUE(commands.calls.empty());
    }
  }
  // Three zeros are valid corrections, so it is the zero serial that is refused.
  EXPECT_FALSE(places->WriteCorrectionsToMeter(0, info, 0, 0, 0));
  EXPECT_EQ(CorrectionByte(1.28 / 15.36), static_cast<uint8_t>(1)) << "1.28 -> 1";
}

TEST_F(Places, ATypedReadingIsQueuedAsLitresOrRefusedWithItsRange) {
  const TTDVE info;
  // An empty result means success; a text is the refusal to show. The entry is in cubic metres, so
  // "12,345" goes out as 12345 litres.
  EXPECT_EQ(places->WriteMeterReading(PlaceSerial(10, 4), info, "12,345"), std::nullopt);
  ASSERT_EQ(commands.calls.size(), 1u);
  EXPECT_DOUBLE_EQ(commands.last_litres, 12345.0);
  const std::optional<std::string> refused = places->WriteMeterReading(PlaceSerial(10, 4), info, "-1");
  ASSERT_TRUE(refused);
  EXPECT_NE(refused->find("-1"), std::string::npos);
  EXPECT_EQ(commands.calls.size(), 1u) << "nothing sent for a refused reading";
}

}  // namespace

namespace {

TEST(PlaceRow, TextsOfAGasPacketAndOfAFreePlace) {
  gasstand::RAMP_PLACE place;
  // A place with serial 0 is free and gives seven empty texts.
  EXPECT_EQ(gasstand::PlaceRowTexts(place), (std::array<std::string, 7>{}));
  place.Serial = PlaceSerial(10, 42);
  const std::vector<uint8_t> packet = GasPacket(0, 12345);
  std::copy(packet.begin(), packet.end(), place.LastPacket);
  const std::array<std::string, 7> row = gasstand::PlaceRowTexts(place);
  const std::string sep(1, foundation::SystemDecimalSeparator());
  EXPECT_EQ(row[1], "10-00042");
  EXPECT_EQ(row[3], "12" + sep + "34500") << "12345 x 10 x 0.1 litres";
  EXPECT_EQ(row[4], "0" + sep + "00");
  // The volume is read from 'g' packets alone, so the same bytes under another type leave the cell
  // blank.
  place.LastPacket[1] = 'G';
  EXPECT_EQ(gasstand::PlaceRowTexts(place)[3], "");
}

TEST(BlockIdEntry, StoredDefaultAndTypedRefusedOutOfRange) {
  TFastIniFile ini("", true);
  // Nothing has been stored yet, so this is the default: 0xA0001, shown as year 10, number 1.
  EXPECT_EQ(gasstand::StoredBlockId(ini, "IrbasStend"), 0xA0001u);
  const gasstand::EnteredBlockId ok = gasstand::TakeBlockId(ini, "IrbasStend", "11", "42");
  EXPECT_EQ(ok.serial, PlaceSerial(11, 42));
  EXPECT_EQ(gasstand::StoredBlockId(ini, "IrbasStend"), PlaceSerial(11, 42));
  // 70000 does not fit the 16-bit number; cut down it would become 4464 and address another block.
  // Serial 0 signals the refusal, and the text names the limit.
  const gasstand::EnteredBlockId refused = gasstand::TakeBlockId(ini, "IrbasStend", "11", "70000");
  EXPECT_EQ(refused.serial, 0u) << "refused, not cut to 16 bits";
  EXPECT_NE(refused.refusal.find("65535"), std::string::npos);
  EXPECT_EQ(gasstand::StoredBlockId(ini, "IrbasStend"), PlaceSerial(11, 42)) << "nothing stored";
}

}  // namespace
