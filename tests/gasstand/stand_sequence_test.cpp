// The ramp calibration sequence against a stand and meters the test plays:
// the leak test's three faults (no file, end state), the skips of the
// switched-off phases and of the correction write, the new corrections
// (old + aimed - measured) queued as the meter's bytes and their
// acknowledgements moving the state on, a correction beyond 8 % refused,
// and a run repeated three times.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "foundation/number_text.h"
#include "gasstand/meter_table.h"
#include "gasstand/stand_sequence.h"

namespace stand_sequence_test {

using namespace gasstand;

struct GridView : StandRunView {
  void SetCell(StandGrid grid, int column, int row, const std::string& text) override {
    cells[{static_cast<int>(grid), column, row}] = text;
  }
  std::string Cell(StandGrid grid, int column, int row) const override {
    const auto it = cells.find({static_cast<int>(grid), column, row});
    return it == cells.end() ? std::string() : it->second;
  }
  void ShowPlace(int, int) override {}
  std::string ShownFrom() const override { return "10-01"; }
  std::string ShownTo() const override { return "13-00"; }
  void MeterListChanged() override {}
  bool KeyFobTargetEnabled() const override { return false; }
  void ClickKeyFobTarget() override {}
  void DebugLine(const std::string&) override {}
  std::map<std::tuple<int, int, int>, std::string> cells;
};

struct SeqView : SequenceView {
  void SetOutputWord(uint16_t word) override { words.push_back(word); }
  void ShowStageText(const std::string& text) override { stages.push_back(text); }
  void MessageLine(const std::string& line) override { lines.push_back(line); }
  void ShowStatus1(const std::string&) override {}
  void ShowError(const std::string& a, const std::string& b) override { errors.push_back(a + "|" + b); }
  void ReadEnvironment(STAND_SETTINGS&) override {}
  std::string SaveRun() override {
    ++saves;
    return "/x/1.rmp";
  }
  void ShowRepeats(int n) override { repeats.push_back(n); }
  void ShowRestSeconds(int s) override { rest = s; }
  void SetInfoColour(int c) override { colour = c; }
  void StopActiveRamp() override { ++stops; }
  std::string TimeOfDay() const override { return "12:00:00"; }
  std::vector<uint16_t> words;
  std::vector<std::string> stages, lines, errors;
  std::vector<int> repeats;
  int saves = 0, rest = 0, colour = 0, stops = 0;
};

struct Queue : MeterCommands {
  void QueueGasValve(const TTDVE&, uint32_t, bool) override {}
  void QueueCounterCorrection(const TTDVE&, uint32_t serial, uint8_t a, uint8_t b, uint8_t c) override {
    written.push_back({serial, {a, b, c}});
  }
  void QueueIrbasValueWrite(const TTDVE&, uint32_t, double) override {}
  void QueueEpromWrite(const TTDVE&, uint32_t, uint8_t, std::span<const uint8_t>, const std::string&) override {}
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> written;
};

uint32_t SeqSerial(int n) { return 26u << 16 | static_cast<uint32_t>(500 + n); }

class Sequence : public ::testing::Test {
 protected:
  Sequence()
      : places(table, StandPlaces::Hooks{}),
        run(places, table, grid),
        seq(run, places, settings, view, [this] { return tick; }, [this] { return days; }) {
    ClearMeterTable(table);
    places.SetCommands(&queue);
    settings.PumpTime = 1;
    settings.PressureTime = 2;
    settings.AtmAddon = 1000;
    settings.PressureProcent = 10;
  }
  // One 500 ms tick with the stand's pressure code.
  int Step(uint16_t pressure) {
    tick += 500;
    days += 0.5 / 86400;
    seq.Tick(pressure, 20, 20);
    return run.state;
  }
  // Ticks until the state changes (at most `limit`); the new state.
  int Until(uint16_t pressure, int limit = 100) {
    const int from = run.state;
    for (int i = 0; i < limit && run.state == from; ++i) Step(pressure);
    return run.state;
  }
  void Start() {
    seq.LoadRunMeters();
    run.state = 1;
  }

  METER_TABLE table;
  StandPlaces places;
  GridView grid;
  StandRun run;
  STAND_SETTINGS settings;
  SeqView view;
  Queue queue;
  uint32_t tick = 100000;
  double days = 46000;
  StandSequence seq;
};

TEST_F(Sequence, LeakTestFaultsEndTheRunWithoutAFile) {
  struct Row {
    uint16_t pa, ps, pe;
    int failing_state;
    std::string stage, error;
  };
  const std::string sep(1, foundation::SystemDecimalSeparator());
  const Row rows[] = {
      {0, 0, 0, 3, "Неисправен датчик давления!",
       "Неисправен датчик давления!...|Проверить подключение датчика к контроллеру!..."},
      {2000, 2900, 0, 5, "Нарушена герметиченость!",
       "Нарушена герметичность!...|Не удаётся создать требуемое давление!..."},
      {2000, 3000, 2899, 6, "",
       "Нарушена герметичность!...|Спад давления: 10" + sep + "1 % превышает допустимый 10" + sep + "0"},
  };
  for (const Row& row : rows) {
    view = SeqView{};
    places.Place(1, 0).Serial = SeqSerial(0);
    Start();
    ASSERT_EQ(Step(0), 2);
    ASSERT_EQ(Step(0), 3);
    uint16_t code = row.pa;
    while (run.state < 19 && run.state != 0) {
      if (run.state == 5) code = row.ps;
      if (run.state == 6) code = row.pe;
      const int before = run.state;
      Step(code);
      if (run.state == 19) EXPECT_EQ(before, row.failing_state) << row.error;
      ASSERT_LE(run.state, 19);
      if (before == 7) break;
    }
    EXPECT_EQ(run.state, 19) << row.error;
    ASSERT_EQ(view.errors.size(), 1u) << row.error;
    EXPECT_EQ(view.errors[0], row.error);
    if (!row.stage.empty()) EXPECT_EQ(view.stages.back(), row.stage);
    Step(0);
    EXPECT_EQ(view.saves, 0);
    EXPECT_EQ(run.state, 19);
    EXPECT_EQ(view.words.back(), kWordEnd.ramp1);
  }
}

TEST_F(Sequence, AHeldPressureAndARiseEnoughPassTheLeakTest) {
  places.Place(1, 0).Serial = SeqSerial(0);
  settings.EnableQmax = settings.Enable02Qmax = settings.EnableQmin = 0;
  Start();
  ASSERT_EQ(Step(0), 2);
  ASSERT_EQ(Step(0), 3);
  EXPECT_EQ(Until(2000), 4);
  EXPECT_EQ(Until(2000), 5);  // pumped for a second
  EXPECT_EQ(Until(3100), 6);
  // 3000 after a rise to 3100 from 2000: a drop of 9.1 %, held to the end.
  EXPECT_EQ(Until(3000), 7);
  EXPECT_TRUE(view.errors.empty());
  EXPECT_EQ(view.words.back(), kWordRelease.ramp1);
}

TEST_F(Sequence, SwitchedOffPhasesAndWritingAreSkipped) {
  places.Place(1, 0).Serial = SeqSerial(0);
  settings.EnableHerm = 0;
  settings.EnableQmax = settings.Enable02Qmax = settings.EnableQmin = 0;
  settings.EnableCorrToCnt = 0;
  Start();
  std::vector<int> states{run.state};
  while (run.state != 19 && states.size() < 20) states.push_back(Step(0));
  EXPECT_EQ(states, (std::vector<int>{1, 7, 10, 13, 16, 18, 19}));
  EXPECT_TRUE(queue.written.empty());
  EXPECT_EQ(view.saves, 1);
  EXPECT_EQ(view.stages.back(), "Калибровка завершена...Нажмите СТОП..");
}

TEST_F(Sequence, NewCorrectionsAreWrittenAndAcknowledged) {
  settings.EnableHerm = 0;
  settings.EnableQmax = settings.Enable02Qmax = settings.EnableQmin = 0;
  settings.WaitQmax = 0.3;
  settings.Wait02Qmax = 0.3;
  settings.WaitQmin = 0.3;
  for (int n : {0, 1, 2}) {
    RAMP_PLACE& place = places.Place(1, n);
    place.Serial = SeqSerial(n);
    place.LastPacket[0] = 26;
    place.LastPacket[1] = 'g';
  }
  places.Place(1, 1).LastPacket[23] = 18;  // a stored Qmax correction of 1.172 %
  Start();
  // Each meter's packet of this run (the phases that would bring one are
  // off here).
  for (int n : {0, 1, 2}) places.Run(n).TakeRunPacket(places.Place(1, n).LastPacket);
  // Measured errors: meter 0 1.0/0.5/-2.0 % below the aimed ones, meter 1
  // 1.472 % at Qmax (the new correction 0), meter 2 8.301 % too slow.
  RUN_METER& m0 = places.Run(0);
  m0.QmaxValid = m0.Q02maxValid = m0.QminValid = 1;
  m0.QmaxError = 0.3 + 2.0;
  m0.Q02maxError = 0.3 - 0.5;
  m0.QminError = 0.3 - 1.0;
  RUN_METER& m1 = places.Run(1);
  m1.QmaxValid = 1;
  m1.QmaxError = 0.3 + 18 / 15.36;
  RUN_METER& m2 = places.Run(2);
  m2.QmaxValid = 1;
  m2.QmaxError = 0.3 - 8.001;
  while (run.state != kStateWriteCorrections && run.state != 19) Step(0);
  ASSERT_EQ(run.state, kStateWriteCorrections);
  ASSERT_EQ(queue.written.size(), 2u);
  EXPECT_EQ(queue.written[0].first, SeqSerial(0));
  EXPECT_EQ(queue.written[0].second, (std::vector<uint8_t>{0x0F, 0x08, 0xE1}));  // Qmin, 0.2 Qmax, Qmax
  EXPECT_EQ(queue.written[1].second, (std::vector<uint8_t>{0, 0, 0}));
  EXPECT_NEAR(m1.QmaxNewCorrection, 0.0, 1e-9);
  EXPECT_EQ(grid.Cell(StandGrid::Corr, 17, 2), "ОШИБКА");
  EXPECT_EQ(places.Place(1, 2).FailureMark, 1);
  EXPECT_EQ(grid.Cell(StandGrid::Corr, 17, 0), "Запись");

  // Waiting for both acknowledgements.
  Step(0);
  EXPECT_EQ(run.state, kStateWriteCorrections);
  EXPECT_EQ(view.stages.back(), "Запись коррекции в счётчики (осталось 2)");
  for (int n : {0, 1}) {
    BUFFER_PACKET ack;
    ack.Packet[0] = 10;
    ack.Packet[1] = '+';
    ack.Packet[2] = static_cast<uint8_t>(SeqSerial(n));
    ack.Packet[3] = static_cast<uint8_t>(SeqSerial(n) >> 8);
    ack.Packet[4] = static_cast<uint8_t>(SeqSerial(n) >> 16);
    ack.Packet[6] = 'E';
    run.HandleMeterPacket(ack);
    Step(0);
  }
  EXPECT_EQ(grid.Cell(StandGrid::Corr, 17, 0), "OK");
  EXPECT_EQ(run.state, kStateSave);
  EXPECT_EQ(Step(0), 19);
  EXPECT_EQ(view.saves, 1);
  EXPECT_EQ(view.colour, 0x0000FF);  // a place failed
}

// A 'g' packet of firmware 20 with a volume in tenths of a litre.
PacketHead VolumePacket(int tenths) {
  PacketHead p{};
  p[0] = 26;
  p[1] = 'g';
  p[5] = 20;
  const uint32_t litres = static_cast<uint32_t>(tenths / 10);
  for (int i = 0; i < 4; ++i) p[10 + static_cast<size_t>(i)] = static_cast<uint8_t>(litres >> (8 * i));
  p[15] = static_cast<uint8_t>(tenths % 10);
  p[16] = static_cast<uint8_t>(tenths);
  return p;
}

TEST_F(Sequence, QminEndsWhenOneMeterPassedTwiceTheVolumeMarkingTheShortOne) {
  settings.EnableHerm = 0;
  settings.EnableQmax = settings.Enable02Qmax = 0;
  settings.EnableCorrToCnt = 0;
  settings.VolumeQmin = 3.5;
  for (int n : {0, 1}) places.Place(1, n).Serial = SeqSerial(n);
  Start();
  while (run.state != kStateQmin && run.state != 19) Step(0);
  ASSERT_EQ(run.state, kStateQmin);
  EXPECT_EQ(view.words.back(), kWordQmin.ramp1);
  for (int n : {0, 1}) places.Run(n).AddQminPacket(VolumePacket(0));
  places.Run(0).AddQminPacket(VolumePacket(30));
  places.Run(1).AddQminPacket(VolumePacket(69));
  // 3.0 and 6.9 l: not yet twice 3.5, and one short: the phase waits.
  Step(0);
  Step(0);
  EXPECT_EQ(run.state, kStateQmin);
  places.Run(1).AddQminPacket(VolumePacket(71));
  Step(0);
  EXPECT_EQ(run.state, 16);
  EXPECT_EQ(grid.Cell(StandGrid::Corr, 17, 0), "Объём?");
  EXPECT_EQ(places.Run(0).FailureMark, 2);
  EXPECT_EQ(places.Place(1, 0).FailureMark, 2);
  EXPECT_EQ(places.Place(1, 1).FailureMark, 0);
  EXPECT_EQ(view.words.back(), kWordEnd.ramp1);
}

// A meter's 'g' packet: serial, impulse stamp (1/64 s), volume in litres
// to 1/2560 l, the stored Qmax correction byte.
BUFFER_PACKET MeterPacket(uint32_t serial, uint16_t stamp, double litres, uint8_t qmax_byte) {
  BUFFER_PACKET b;
  uint8_t* p = b.Packet;
  p[0] = 26;
  p[1] = 'g';
  p[2] = static_cast<uint8_t>(serial);
  p[3] = static_cast<uint8_t>(serial >> 8);
  p[4] = static_cast<uint8_t>(serial >> 16);
  p[5] = 20;
  const uint32_t whole = static_cast<uint32_t>(litres);
  double rest = litres - whole;
  const int tenths = static_cast<int>(rest * 10);
  rest -= tenths * 0.1;
  for (int i = 0; i < 4; ++i) p[10 + i] = static_cast<uint8_t>(whole >> (8 * i));
  p[14] = static_cast<uint8_t>(std::min(255.0, std::round(rest * 2560)));
  p[15] = static_cast<uint8_t>(tenths);
  p[16] = static_cast<uint8_t>(stamp);
  p[17] = static_cast<uint8_t>(stamp >> 8);
  p[23] = qmax_byte;
  return b;
}

TEST_F(Sequence, EightMetersWithKnownErrorsGetOldPlusAimedMinusMeasured) {
  settings.EnableHerm = 0;
  settings.Enable02Qmax = settings.EnableQmin = 0;
  settings.EnableQmax = 1;
  settings.Qmax = 6.0;
  settings.VolumeQmax = 50;
  settings.WaitQmax = 0.3;
  settings.TemperatureRampa = 20;
  for (int n = 0; n < 8; ++n) settings.PogMax[n] = 0;
  settings.CompensationQMaxRamp1 = 0;
  const double errors[8] = {2.0, -1.0, 0.5, -3.0, 1.5, 0.0, -0.7, 4.0};
  for (int n = 0; n < 8; ++n) places.Place(1, n).Serial = SeqSerial(n);
  Start();
  while (run.state != kStateQmax && run.state != 19) Step(0);
  ASSERT_EQ(run.state, kStateQmax);
  // 32 s at 6 m3/h: 53.333 l passed the ramp at 20 degrees.
  const double reference = 6.0 * 32 / 3.6;
  const uint8_t old_byte = 0x0F;
  for (int n = 0; n < 8; ++n) {
    run.HandleMeterPacket(MeterPacket(SeqSerial(n), 64, 100, old_byte));
    run.HandleMeterPacket(MeterPacket(SeqSerial(n), 64 + 32 * 64, 100 + reference * (1 + errors[n] / 100), old_byte));
  }
  while (run.state != kStateWriteCorrections && run.state != 19) Step(0);
  ASSERT_EQ(run.state, kStateWriteCorrections);
  ASSERT_EQ(queue.written.size(), 8u);
  const double old = 15 / 15.36;
  for (int n = 0; n < 8; ++n) {
    const double expected = old + 0.3 - errors[n];
    EXPECT_NEAR(places.Run(n).QmaxError, errors[n], 0.002) << n;
    EXPECT_NEAR(places.Run(n).QmaxNewCorrection, expected, 0.002) << n;
    EXPECT_EQ(queue.written[static_cast<size_t>(n)].first, SeqSerial(n));
    // Qmin and 0.2 Qmax keep their stored 0; Qmax its new byte.
    EXPECT_EQ(queue.written[static_cast<size_t>(n)].second,
              (std::vector<uint8_t>{0, 0, CorrectionByte(expected).value()}))
        << n;
  }
  for (int n = 0; n < 8; ++n) {
    BUFFER_PACKET ack;
    ack.Packet[0] = 10;
    ack.Packet[1] = '+';
    ack.Packet[2] = static_cast<uint8_t>(SeqSerial(n));
    ack.Packet[3] = static_cast<uint8_t>(SeqSerial(n) >> 8);
    ack.Packet[4] = static_cast<uint8_t>(SeqSerial(n) >> 16);
    ack.Packet[6] = 'E';
    run.HandleMeterPacket(ack);
  }
  EXPECT_EQ(Step(0), kStateSave);
  EXPECT_EQ(Step(0), 19);
  EXPECT_EQ(view.colour, 0x00FF00);
}

TEST_F(Sequence, ThreeRunsRequestedRunThreeTimes) {
  places.Place(1, 0).Serial = SeqSerial(0);
  settings.EnableHerm = 0;
  settings.EnableQmax = settings.Enable02Qmax = settings.EnableQmin = 0;
  settings.EnableCorrToCnt = 0;
  seq.runs_left = 3;
  Start();
  Step(0);
  const double expected = 3.0 * EstimateRunSeconds(settings) / 86400;
  EXPECT_NEAR(seq.expected_end - seq.head.start_time, expected, 1e-6);
  const auto end_text = [&] {
    return std::count(view.stages.begin(), view.stages.end(), std::string("Калибровка завершена...Нажмите СТОП.."));
  };
  for (int i = 0; i < 60 && view.saves < 3; ++i) {
    Step(0);
    if (view.saves < 3) EXPECT_EQ(end_text(), 0);
  }
  Step(0);
  EXPECT_EQ(view.saves, 3);
  EXPECT_EQ(view.repeats, (std::vector<int>{3, 2, 1}));
  EXPECT_GE(end_text(), 1);
  EXPECT_EQ(run.state, 19);
}

// Meters whose last packet is the place's one from before the run (all three
// phases off: no meter sent anything in this run) get no correction written:
// writing would only put back into each meter the bytes of an old packet.
TEST_F(Sequence, AMeterThatSentNothingInThisRunGetsNothingWritten) {
  settings.EnableHerm = 0;
  settings.EnableQmax = settings.Enable02Qmax = settings.EnableQmin = 0;
  for (int n : {0, 1}) {
    RAMP_PLACE& place = places.Place(1, n);
    place.Serial = SeqSerial(n);
    place.LastPacket[0] = 26;
    place.LastPacket[1] = 'g';
    place.LastPacket[21] = 0x0A;  // stored corrections Qmin, 0.2 Qmax, Qmax
    place.LastPacket[22] = 0x0B;
    place.LastPacket[23] = 0x0C;
  }
  Start();
  while (run.state != kStateWriteCorrections && run.state != 19) Step(0);
  EXPECT_TRUE(queue.written.empty());
  for (int n : {0, 1}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(grid.Cell(StandGrid::Corr, 17, n), "Нет пакета");
    EXPECT_EQ(places.Place(1, n).FailureMark, kFailureNoPacket);
  }
  // Nothing awaits an acknowledgement: the run saves and ends.
  for (int k = 0; k < 4 && run.state != 19; ++k) Step(0);
  EXPECT_EQ(run.state, 19);
  EXPECT_EQ(view.saves, 1);
}

// A meter whose packets report another calibration scale (3 poles: 1 %
// is 10.24 of its byte) gets its new corrections in its own unit: a point
// measured at the aimed error leaves its byte as it was, one 1 % slow adds
// 10.24 to it.
TEST_F(Sequence, AMeterOfAnotherScaleGetsItsCorrectionInItsOwnUnit) {
  settings.EnableHerm = 0;
  settings.EnableQmax = settings.Enable02Qmax = settings.EnableQmin = 0;
  settings.WaitQmax = 0.3;
  for (int n : {0, 1}) {
    RAMP_PLACE& place = places.Place(1, n);
    place.Serial = SeqSerial(n);
    place.LastPacket[0] = 26;
    place.LastPacket[1] = 'g';
    place.LastPacket[21] = 0xF1;  // Qmin -15
    place.LastPacket[22] = 0x07;  // 0.2 Qmax 7
    place.LastPacket[23] = 0x0F;  // Qmax 15
    place.LastPacket[24] = 1 << 2;  // scale 3
  }
  Start();
  for (int n : {0, 1}) places.Run(n).TakeRunPacket(places.Place(1, n).LastPacket);
  places.Run(0).QmaxValid = places.Run(1).QmaxValid = 1;
  places.Run(0).QmaxError = 0.3;
  places.Run(1).QmaxError = 0.3 - 1.0;
  while (run.state != kStateWriteCorrections && run.state != 19) Step(0);
  ASSERT_EQ(run.state, kStateWriteCorrections);
  ASSERT_EQ(queue.written.size(), 2u);
  EXPECT_EQ(queue.written[0].second, (std::vector<uint8_t>{0xF1, 0x07, 0x0F}));  // Qmin, 0.2 Qmax, Qmax
  EXPECT_EQ(queue.written[1].second, (std::vector<uint8_t>{0xF1, 0x07, 25}));    // 15 + 10.24
}

// A meter that sent packets in this run but whose every point is without a
// result (its two Qmax packets carry the same stamp: no time passed) gets
// nothing written; its neighbour with a good point gets its correction.
TEST_F(Sequence, AMeterWithoutAValidPointGetsNothingWritten) {
  settings.EnableHerm = 0;
  settings.Enable02Qmax = settings.EnableQmin = 0;
  settings.EnableQmax = 1;
  settings.Qmax = 6.0;
  settings.VolumeQmax = 50;
  settings.WaitQmax = 0.3;
  settings.TemperatureRampa = 20;
  for (int n = 0; n < 8; ++n) settings.PogMax[n] = 0;
  settings.CompensationQMaxRamp1 = 0;
  for (int n : {0, 1}) places.Place(1, n).Serial = SeqSerial(n);
  Start();
  while (run.state != kStateQmax && run.state != 19) Step(0);
  ASSERT_EQ(run.state, kStateQmax);
  const double reference = 6.0 * 32 / 3.6;
  run.HandleMeterPacket(MeterPacket(SeqSerial(0), 64, 100, 0x0F));
  run.HandleMeterPacket(MeterPacket(SeqSerial(0), 64 + 32 * 64, 100 + reference * 1.01, 0x0F));
  run.HandleMeterPacket(MeterPacket(SeqSerial(1), 64, 100, 0x0F));
  run.HandleMeterPacket(MeterPacket(SeqSerial(1), 64, 160, 0x0F));
  while (run.state != kStateWriteCorrections && run.state != 19) Step(0);
  ASSERT_EQ(run.state, kStateWriteCorrections);
  EXPECT_TRUE(places.Run(0).QmaxValid);
  EXPECT_FALSE(places.Run(1).QmaxValid);
  ASSERT_EQ(queue.written.size(), 1u);
  EXPECT_EQ(queue.written[0].first, SeqSerial(0));
  EXPECT_EQ(grid.Cell(StandGrid::Corr, 17, 0), "Запись");
  EXPECT_EQ(grid.Cell(StandGrid::Corr, 17, 1), "Нет точек");
  EXPECT_EQ(places.Place(1, 1).FailureMark, kFailureNoPoint);
  EXPECT_EQ(places.Run(1).WritePending, 0);
}

}  // namespace stand_sequence_test
