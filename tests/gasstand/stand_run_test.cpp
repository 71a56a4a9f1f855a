// The stand's run logic: the diagram after the output word, the error of a
// flow point and its new correction, the intake of radio packets by the
// sequence state, and the batch number advanced at a start.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "foundation/number_text.h"
#include "gasstand/stand_run.h"

namespace {

using namespace gasstand;

// Packs year and number the way the packets and places hold them: Serial(10, 5) is 10 * 65536 + 5
// = 655365, the number shown for the key fob below.
uint32_t Serial(int year, int number) { return static_cast<uint32_t>(year) << 16 | static_cast<uint32_t>(number); }

// A 'g' packet of firmware 20: serial, impulse stamp (1/64 s), whole litres,
// impulse counter.
BUFFER_PACKET Gas(uint32_t serial, uint16_t stamp, uint32_t litres, uint16_t count = 0, uint8_t tenths = 0) {
  BUFFER_PACKET b;
  uint8_t* p = b.Packet;
  p[0] = 26;
  p[1] = 'g';
  // The serial takes three bytes, lowest first, so the year has a single byte and cannot go above
  // 255.
  p[2] = static_cast<uint8_t>(serial);
  p[3] = static_cast<uint8_t>(serial >> 8);
  p[4] = static_cast<uint8_t>(serial >> 16);
  p[5] = 20;
  // Whole litres take four bytes, lowest first, and the tenths have a byte of their own: 1100 with
  // tenths 5 reads as 1100.5 litres.
  for (int i = 0; i < 4; ++i) p[10 + i] = static_cast<uint8_t>(litres >> (8 * i));
  p[15] = tenths;
  // Two bytes of 1/64 s wrap after 1024 s, so the stamps of one test have to lie closer together
  // than that unless it is meant to cross the wrap.
  p[16] = static_cast<uint8_t>(stamp);
  p[17] = static_cast<uint8_t>(stamp >> 8);
  p[18] = static_cast<uint8_t>(count);
  p[19] = static_cast<uint8_t>(count >> 8);
  // A recognisable level, which the shown range test finds again at the place.
  b.Info.Level = 77;
  return b;
}

// Builds the short packets that are told apart by type alone, such as an acknowledgement or a key
// fob button. In an acknowledgement, byte 6 says what was written.
BUFFER_PACKET Typed(uint8_t type, uint32_t serial, uint8_t byte6) {
  BUFFER_PACKET b;
  b.Packet[0] = 10;
  b.Packet[1] = type;
  b.Packet[2] = static_cast<uint8_t>(serial);
  b.Packet[3] = static_cast<uint8_t>(serial >> 8);
  b.Packet[4] = static_cast<uint8_t>(serial >> 16);
  b.Packet[6] = byte6;
  return b;
}

// Takes the place of the window: it keeps every cell text by grid, column and row, and counts or
// lists the other calls, so the tests can read back what StandRun showed.
struct View : StandRunView {
  void SetCell(StandGrid grid, int column, int row, const std::string& text) override {
    cells[{static_cast<int>(grid), column, row}] = text;
  }
  std::string Cell(StandGrid grid, int column, int row) const override {
    const auto it = cells.find({static_cast<int>(grid), column, row});
    // A cell never written reads the same as a cleared one, so a test of clearing must first see
    // the cell filled.
    return it == cells.end() ? std::string() : it->second;
  }
  // Ramp and place go into one number: place index 4 of ramp 2 is recorded as 24.
  void ShowPlace(int ramp, int n) override { shown_places.push_back(ramp * 10 + n); }
  std::string ShownFrom() const override { return from; }
  std::string ShownTo() const override { return to; }
  void MeterListChanged() override { ++list_changes; }
  bool KeyFobTargetEnabled() const override { return target_enabled; }
  void ClickKeyFobTarget() override { ++clicks; }
  void PlayPacketSound() override { ++sounds; }
  void KeyFobPressed(const std::string& text) override { fob_lines.push_back(text); }
  void DebugLine(const std::string& line) override { debug.push_back(line); }

  std::map<std::tuple<int, int, int>, std::string> cells;
  std::vector<int> shown_places;
  // The default range is 10-01 to 13-00. The tests use year 20 for a meter outside it and years 10
  // to 12 for meters inside.
  std::string from = "10-01", to = "13-00";
  int list_changes = 0;
  bool target_enabled = true;
  int clicks = 0;
  int sounds = 0;
  std::vector<std::string> fob_lines;
  std::vector<std::string> debug;
};

// The members depend on each other in the order they are declared: places uses table, and run uses
// places, table and view. Destruction goes the other way, so run is gone before the things it
// refers to.
class Stand : public ::testing::Test {
 protected:
  Stand() {
    StandPlaces::Hooks hooks;
    hooks.editable = [](int) { return true; };
    // The clock stands still at 1000 ms, so nothing in these tests expires; the valve tests bring
    // a clock that moves.
    hooks.now = [] { return 1000u; };
    places = std::make_unique<StandPlaces>(*table, hooks);
    run = std::make_unique<StandRun>(*places, *table, view);
  }
  std::unique_ptr<METER_TABLE> table = std::make_unique<METER_TABLE>();
  std::unique_ptr<StandPlaces> places;
  View view;
  std::unique_ptr<StandRun> run;
};

TEST(StandDiagram, OutputWordTable) {
  struct Row {
    uint16_t word;
    std::vector<int> valves_on;  // bits
    std::vector<int> segments_on;
    std::vector<int> segments_off;
    std::vector<int> images_on;
    std::vector<int> images_off;
    bool ramp1, ramp2;
  };
  // The pipe segments 26 to 54 and 55 to 81 are switched as two groups, so they are built by loops
  // and not written out in each row.
  std::vector<int> seg26to54, seg55to81;
  for (int i = 26; i <= 54; ++i) seg26to54.push_back(i);
  for (int i = 55; i <= 81; ++i) seg55to81.push_back(i);
  std::vector<int> ramp1_on = {6, 2, 3, 4, 5, 9, 10, 11, 12, 13, 14, 23, 19, 20};
  ramp1_on.insert(ramp1_on.end(), seg26to54.begin(), seg26to54.end());
  // In the first row neither ramp is in use, so both groups have to be off, together with the
  // single segments added below.
  std::vector<int> rest_off = seg26to54;
  rest_off.insert(rest_off.end(), seg55to81.begin(), seg55to81.end());
  for (int i : {6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 19, 21, 22, 23, 24, 25}) rest_off.push_back(i);
  std::vector<int> ramp1_off = seg55to81;
  for (int i : {0, 1, 25, 15, 16, 17}) ramp1_off.push_back(i);
  // Each word is the sum of its valve bits: 0x1440 has bits 6, 10 and 12, and 0x1391 has bits 0,
  // 4, 7, 8, 9 and 12. The last row sets bit 11 alone.
  const Row rows[] = {
      {0x1440, {6, 10, 12}, {0, 1, 2, 3, 4, 5, 18, 20}, rest_off, {1, 2, 3}, {4, 5, 6, 7, 8, 9, 10, 11, 12, 13},
       false, false},
      {0x1391, {0, 4, 7, 8, 9, 12}, ramp1_on, ramp1_off, {1, 3, 4, 6, 8, 11}, {7, 13, 12}, true, false},
      {1 << 11, {11}, {21}, {20}, {5}, {3}, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.word);
    const DiagramView d = ComputeDiagram(row.word);
    // Valves are compared bit by bit, so an extra one fails as well. Segments and images are
    // checked just where a row lists them.
    for (int bit = 0; bit < kValveFrames; ++bit) {
      const bool expected = std::find(row.valves_on.begin(), row.valves_on.end(), bit) != row.valves_on.end();
      EXPECT_EQ(d.valves[static_cast<size_t>(bit)], expected) << kValveFrameNames[static_cast<size_t>(bit)];
    }
    for (int s : row.segments_on) EXPECT_TRUE(d.segments[static_cast<size_t>(s)]) << "segment " << s;
    for (int s : row.segments_off) EXPECT_FALSE(d.segments[static_cast<size_t>(s)]) << "segment " << s;
    for (int i : row.images_on) EXPECT_TRUE(d.images[static_cast<size_t>(i)]) << "Image" << i;
    for (int i : row.images_off) EXPECT_FALSE(d.images[static_cast<size_t>(i)]) << "Image" << i;
    EXPECT_EQ(d.ramp1_frames, row.ramp1);
    EXPECT_EQ(d.ramp2_frames, row.ramp2);
  }
  // Bit 11 is the frame EV13, bit 12 the frame EV12.
  EXPECT_EQ(ValveBit("EV13"), 11);
  EXPECT_EQ(ValveBit("EV12"), 12);
}

TEST_F(Stand, QmaxErrorAndNewCorrection) {
  struct Case {
    double celsius;
    double reference;
  };
  // 60 s at 6.0 m3/h is 100 litres at 20 °C. At 30 °C the reference becomes 100 * 293.15 / 303.15
  // = 96.701 litres.
  for (const Case& c : {Case{20.0, 100.0}, Case{30.0, 96.701}}) {
    SCOPED_TRACE(c.celsius);
    view.cells.clear();
    RUN_METER& meter = places->Run(0);
    // Clears the packets of the pass before; otherwise the second temperature would be worked out
    // over four packets instead of two.
    meter.Reset();
    meter.Serial = Serial(10, 5);
    meter.AddQmaxPacket(Gas(meter.Serial, 0, 1000).Area().first(26), {});
    // The stamp of 60 * 64 ticks is 60 s after the first packet, and the reading of 1100.5 against
    // 1000 litres gives the measured 100.5.
    meter.AddQmaxPacket(Gas(meter.Serial, 60 * 64, 1100, 0, 5).Area().first(26), {});
    run->run.Qmax = 6.0;
    run->run.TemperatureRampa = c.celsius;
    // The reference meter's own error of -0.1 is added to the raw 0.5, which gives 0.4.
    run->run.PogMax[0] = -0.1;
    run->run.CompensationQMaxRamp1 = 0;
    // The wanted error is 0.3, so an error of 0.4 asks for a new correction of -0.1.
    run->run.WaitQmax = 0.3;
    run->ramp1 = true;
    run->ShowPointResult(FlowPoint::Qmax, 0);
    EXPECT_EQ(view.Cell(StandGrid::DetailQmax, 9, 0), FormatFloat3(static_cast<float>(c.reference)));
    EXPECT_EQ(view.Cell(StandGrid::DetailQmax, 7, 0), FormatFloat3(100.5f));
    if (c.celsius == 20.0) {
      // Columns 10 and 11 show the raw error of 0.5 with three and two decimals; column 13 and the
      // ramp grid show the 0.4 that is left after PogMax.
      EXPECT_EQ(view.Cell(StandGrid::DetailQmax, 10, 0), FormatFloat3(0.5f));
      EXPECT_EQ(view.Cell(StandGrid::DetailQmax, 11, 0), FormatFloat2(0.5f));
      EXPECT_EQ(view.Cell(StandGrid::DetailQmax, 13, 0), FormatFloat2(0.4f));
      EXPECT_EQ(view.Cell(StandGrid::Ramp1, 9, 0), FormatFloat2(0.4f));
      EXPECT_EQ(view.Cell(StandGrid::Corr, 6, 0), FormatFloat3(-0.1f));
      // The meter keeps the numbers themselves, since the reports and the graph read them from
      // there and not from the cells.
      EXPECT_NEAR(meter.QmaxError, 0.40, 1e-9);
      EXPECT_NEAR(meter.QmaxNewCorrection, -0.100, 1e-9);
      EXPECT_EQ(meter.QmaxValid, 1);
    }
  }
}

TEST_F(Stand, SwitchedOffMeterLosesOnlyItsRampCells) {
  RUN_METER& meter = places->Run(2);
  meter.Serial = Serial(10, 7);
  meter.AddQmaxPacket(Gas(meter.Serial, 0, 0).Area().first(26), {});
  // 640 ticks are 10 s, enough elapsed time for a result to be shown.
  meter.AddQmaxPacket(Gas(meter.Serial, 640, 20).Area().first(26), {});
  run->ShowPointResult(FlowPoint::Qmax, 2);
  // Makes sure there is something to clear, as an unwritten cell would also read as empty below.
  ASSERT_FALSE(view.Cell(StandGrid::Ramp1, 8, 2).empty());
  meter.SwitchedOff = 1;
  run->ShowPointResult(FlowPoint::Qmax, 2);
  EXPECT_TRUE(view.Cell(StandGrid::Ramp1, 8, 2).empty());
  EXPECT_TRUE(view.Cell(StandGrid::Ramp1, 9, 2).empty());
  // The detail grid keeps the measured volume, so the data stays readable for a meter taken out of
  // the ramp.
  EXPECT_FALSE(view.Cell(StandGrid::DetailQmax, 7, 2).empty());
}

TEST_F(Stand, NoTimeBetweenPacketsGivesNoError) {
  RUN_METER& meter = places->Run(1);
  meter.Serial = Serial(10, 8);
  meter.AddQmaxPacket(Gas(meter.Serial, 100, 0).Area().first(26), {});
  // Both stamps are 100, so the elapsed time and with it the reference volume are zero, and there
  // is nothing to divide by. The error cells stay empty and the point stays invalid.
  meter.AddQmaxPacket(Gas(meter.Serial, 100, 20).Area().first(26), {});
  run->ShowPointResult(FlowPoint::Qmax, 1);
  EXPECT_TRUE(view.Cell(StandGrid::DetailQmax, 11, 1).empty());
  EXPECT_TRUE(view.Cell(StandGrid::Corr, 6, 1).empty());
  EXPECT_EQ(meter.QmaxValid, 0);
}

TEST_F(Stand, QminPacketsByImpulseCount) {
  const uint32_t s = Serial(10, 5);
  places->Run(0).Serial = s;
  run->state = kStateQmin;
  // The first packet serves as the count to compare with. At low flow an impulse may have come
  // long before the packet that reports it, so measuring waits for a count that changes.
  run->HandleMeterPacket(Gas(s, 0, 100, 7));
  EXPECT_EQ(places->Run(0).LastPacket[1], 'g');  // remembered only
  EXPECT_TRUE(places->Run(0).QminPackets.empty());
  // A later stamp alone is not enough: the count is still 7, so no impulse has passed since the
  // packet before.
  run->HandleMeterPacket(Gas(s, 64, 100, 7));  // same ImpulseCnt: ignored
  EXPECT_TRUE(places->Run(0).QminPackets.empty());
  EXPECT_TRUE(view.Cell(StandGrid::Ramp1, 7, 0).empty());
  run->HandleMeterPacket(Gas(s, 128, 100, 8));  // a new count opens the list
  ASSERT_EQ(places->Run(0).QminPackets.size(), 1u);
  EXPECT_EQ(view.Cell(StandGrid::Ramp1, 7, 0), "1");
  EXPECT_EQ(view.Cell(StandGrid::DetailQmin, 6, 0), "1");
  EXPECT_FALSE(view.Cell(StandGrid::DetailQmin, 2, 0).empty());
  // Phase bit of count 8 is 0; count 9 is odd, count 10 even: the volume
  // runs to the packet of count 10.
  run->HandleMeterPacket(Gas(s, 128 + 64 * 30, 101, 9));
  // Between counts 8 and 10 lie 60 s and 2 litres. Count 9 is stored too but cannot end the
  // measurement, because its lowest bit differs from that of count 8.
  run->HandleMeterPacket(Gas(s, 128 + 64 * 60, 102, 10));
  EXPECT_EQ(places->Run(0).QminPackets.size(), 3u);
  EXPECT_EQ(view.Cell(StandGrid::Ramp1, 7, 0), "3");
  EXPECT_EQ(places->Run(0).QminValid, 1);
  EXPECT_FALSE(view.Cell(StandGrid::Ramp1, 13, 0).empty());
  EXPECT_EQ(places->Run(0).LastPacket[18], 7);  // the first packet stays
}

// The shown range limits which meters enter the heard list, not which packets reach the places, so
// a meter already placed keeps working outside the range.
TEST_F(Stand, GasPacketOutsideShownRangeUpdatesPlaceOnly) {
  const uint32_t outside = Serial(20, 3), inside = Serial(11, 3);
  ASSERT_TRUE(places->AssignPlace(1, outside, 0));
  // The same meter is put on both ramps to show that one packet updates each place that holds its
  // serial.
  ASSERT_TRUE(places->AssignPlace(2, outside, 4));
  run->HandleMeterPacket(Gas(outside, 0, 5));
  EXPECT_EQ(places->Place(1, 0).LastPacket[1], 'g');
  EXPECT_EQ(places->Place(2, 4).LastPacket[1], 'g');
  EXPECT_EQ(places->Place(1, 0).Level, 77);
  // Place index 0 of ramp 1 and place index 4 of ramp 2 are redrawn, in that order.
  EXPECT_EQ(view.shown_places, (std::vector<int>{10, 24}));
  EXPECT_EQ(CountMeterRecords(*table), 0);
  EXPECT_EQ(view.list_changes, 0);
  // A meter inside the range gets its record and one list change from its first packet, without
  // being on a place.
  run->HandleMeterPacket(Gas(inside, 0, 5));
  EXPECT_EQ(CountMeterRecords(*table), 1);
  EXPECT_EQ(view.list_changes, 1);
}

TEST_F(Stand, ASlipInTheShownRangeKeepsTheRangeBefore) {
  const uint32_t far = Serial(20, 3), near = Serial(10, 2);
  // This packet reads the range while both texts are still whole; the slips below must fall back
  // on that reading.
  run->HandleMeterPacket(Gas(near, 0, 5));
  ASSERT_EQ(CountMeterRecords(*table), 1) << "10-01..13-00 read whole";
  // As leading digits these would show 10-01..231-12 and 10-01..10-01.
  for (const char* to : {"2023-12x", "10-01x", "", "13-"}) {
    SCOPED_TRACE(to);
    view.to = to;
    run->HandleMeterPacket(Gas(far, 0, 5));
    run->HandleMeterPacket(Gas(Serial(12, 7), 0, 5));
    // Two meters are needed here: 20-03 shows that the range did not grow, and 12-07 that it did
    // not shrink or turn empty.
    EXPECT_EQ(FindMeterRecord(*table, far), -1);
    EXPECT_GE(FindMeterRecord(*table, Serial(12, 7)), 0);
    EXPECT_EQ(run->ShownRange(), (SerialRange{Serial(10, 1), Serial(13, 0)}));
    // The refusal has to name the field at fault, so that the operator knows which of the two
    // texts to mend.
    std::optional<std::string> refusal = run->TakeShownRange();
    ASSERT_TRUE(refusal.has_value());
    EXPECT_NE(refusal->find("Показать до"), std::string::npos) << *refusal;
  }
  // A whole text takes effect at the next packet.
  view.to = "20-03";
  // The far meter was refused on each pass above, so its record now can come from nothing but the
  // new upper end, which includes 20-03 itself.
  run->HandleMeterPacket(Gas(far, 0, 5));
  EXPECT_GE(FindMeterRecord(*table, far), 0);
}

TEST_F(Stand, AcknowledgementOnlyWhileWritingCorrections) {
  const uint32_t s = Serial(10, 9);
  // The states on either side of 17 show that the acknowledgement counts in that one state;
  // elsewhere the pending mark and the cell stay as they were.
  for (int state : {16, 17, 18}) {
    SCOPED_TRACE(state);
    view.cells.clear();
    places->Run(3).Serial = s;
    places->Run(3).WritePending = 1;
    run->state = state;
    run->HandleMeterPacket(Typed('+', s, 'E'));
    // Belongs to no run meter and must not clear the mark of meter 3 or write to another row.
    run->HandleMeterPacket(Typed('+', Serial(10, 10), 'E'));  // no run meter
    EXPECT_EQ(places->Run(3).WritePending, state == 17 ? 0 : 1);
    EXPECT_EQ(view.Cell(StandGrid::Corr, 17, 3), state == 17 ? "OK" : "");
  }
  run->state = 17;
  places->Run(3).WritePending = 1;
  // In the right state a different byte 6 still leaves the write pending: the reply has to answer
  // the correction command, not just come from the right meter.
  run->HandleMeterPacket(Typed('+', s, 'D'));
  EXPECT_EQ(places->Run(3).WritePending, 1);
}

TEST_F(Stand, KeyFobPressesTheEnabledTarget) {
  struct Case {
    bool use;
    int32_t wanted;
    uint8_t type;
    bool enabled;
    int clicks;
  };
  const uint32_t fob = Serial(10, 5);  // 655365
  // A wanted number of 0 accepts any fob, 655365 accepts this one, and 655366 is one off and
  // refuses it. The last three cases each fail one condition: the other button, a disabled target
  // and the fob switched off.
  const Case cases[] = {
      {true, 0, '9', true, 1},      {true, 655365, '9', true, 1}, {true, 655366, '9', true, 0},
      {true, 0, ':', true, 0},      {true, 0, '9', false, 0},     {false, 0, '9', true, 0},
  };
  for (const Case& c : cases) {
    // Cleared for each case, because the view goes on counting across the loop.
    view.clicks = 0;
    run->settings.UseBrelok = c.use;
    run->settings.BrelokNum = c.wanted;
    view.target_enabled = c.enabled;
    run->HandleMeterPacket(Typed(c.type, fob, 0));
    EXPECT_EQ(view.clicks, c.clicks) << c.use << " " << c.wanted << " " << c.type << " " << c.enabled;
  }
}

TEST_F(Stand, KeyFobButtonsGiveTheSensorsLineAndTheSound) {
  const uint32_t fob = Serial(10, 5);  // 655365
  const struct {
    // The types just below and just above the two buttons are included, so a range that is one too
    // wide would be noticed.
    uint8_t type;
    const char* tail;  // after the time of day; empty: no line
  } cases[] = {{'9', " Брелок №655365 нажата кнопка 1"}, {':', " Брелок №655365 нажата кнопка 2"},
               {'8', ""}, {';', ""}};
  run->settings.UseBrelok = 1;
  run->settings.PlaySound = 1;
  for (const auto& c : cases) {
    view.fob_lines.clear();
    view.sounds = 0;
    run->HandleMeterPacket(Typed(c.type, fob, 0));
    if (!*c.tail) {
      EXPECT_TRUE(view.fob_lines.empty()) << c.type;
      EXPECT_EQ(view.sounds, 0) << c.type;
      continue;
    }
    ASSERT_EQ(view.fob_lines.size(), 1u) << c.type;
    const std::string& line = view.fob_lines[0];
    const std::string tail = c.tail;
    // Text must stand before the tail; this also keeps the subtraction in the next check from
    // going below zero.
    ASSERT_GT(line.size(), tail.size());
    EXPECT_EQ(line.substr(line.size() - tail.size()), tail);
    // The tail has no colon, so one found in the line can come from nothing but the time. The time
    // itself changes with each run and is not compared.
    EXPECT_NE(line.find(':'), std::string::npos) << "the time of day leads: " << line;
    // Button 2 gives its line but no sound, since the sound goes with the press of the target.
    EXPECT_EQ(view.sounds, c.type == '9' ? 1 : 0) << c.type;
  }
  // Without the sound switch the click stays silent.
  run->settings.PlaySound = 0;
  view.sounds = 0;
  run->HandleMeterPacket(Typed('9', fob, 0));
  EXPECT_EQ(view.sounds, 0);
}

// A free run meter has serial 0 as well, so comparing serials alone would match this packet with
// all eight and start measuring on empty places.
TEST_F(Stand, SerialZeroPacketFeedsNoFreeRunMeter) {
  run->state = kStateQmax;
  run->HandleMeterPacket(Gas(0, 0, 5));
  run->HandleMeterPacket(Gas(0, 640, 25));
  for (int n = 0; n < 8; ++n) EXPECT_TRUE(places->Run(n).QmaxPackets.empty());
}

// The packets of a placed meter keep watching its valve: the command that
// allows supply ends when the valve reports open or by its time limits, and
// the ramp's start follows; without "OpenClapans" no packet sends anything.
TEST(StandValves, PacketsOfAPlacedMeterEndItsValveCommand) {
  // Counts the supply commands and ignores the others, so a case can state how many have been sent
  // after each step.
  struct Commands : MeterCommands {
    bool Open() const override { return open; }
    void QueueGasValve(const TTDVE&, uint32_t, bool close) override { allowed += close ? 0 : 1; }
    void QueueCounterCorrection(const TTDVE&, uint32_t, uint8_t, uint8_t, uint8_t) override {}
    void QueueIrbasValueWrite(const TTDVE&, uint32_t, double) override {}
    void QueueEpromWrite(const TTDVE&, uint32_t, uint8_t, std::span<const uint8_t>, const std::string&) override {}
    // While this is false no command can be queued, and the start must then not wait for an answer
    // that will never come.
    bool open = true;  // the radio block window
    int allowed = 0;
  };
  // One row holds what the packet says and what must be true after it. Start and allowed are
  // checked at every step, so a command that ends too early fails as clearly as one that ends too
  // late.
  struct Step {
    uint8_t flags;     // byte 24 of the packet
    uint32_t after;    // ms since the step before
    bool start;        // the ramp's start enabled after it
    int allowed;       // supply commands sent so far
  };
  struct Case {
    const char* name;
    bool open_valves;
    std::vector<Step> steps;
    bool radio_window = true;
  };
  // The limits have to be passed, not just reached. With supply allowed the command ends more than
  // 60000 ms after that was first reported; with supply never allowed it ends more than 120000 ms
  // after it was sent, and the next packet sends a second one and holds the start again.
  const Case cases[] = {
      {"valve reports open", true, {{0, 0, false, 1}, {kValveOpenFlag, 1000, true, 1}}},
      {"supply allowed, valve stays closed", true,
       {{0, 0, false, 1}, {kSupplyAllowedFlag, 1000, false, 1}, {kSupplyAllowedFlag, 60000, false, 1},
        {kSupplyAllowedFlag, 1, true, 1}, {kSupplyAllowedFlag, 1000, true, 1}}},
      {"supply never allowed", true,
       {{0, 0, false, 1}, {0, 120000, false, 1}, {0, 1, true, 1}, {0, 1000, false, 2}}},
      {"OpenClapans off", false, {{0, 0, true, 0}, {0, 200000, true, 0}}},
      // Nothing is sent without the radio block window, so nothing holds
      // the start back.
      {"radio block window closed", true, {{0, 0, true, 0}, {0, 1000, true, 0}, {0, 200000, true, 0}}, false},
  };
  const uint32_t s = Serial(10, 5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto table = std::make_unique<METER_TABLE>();
    // The hook reads this variable by reference, so each step moves the clock by adding to it and
    // no real waiting is needed.
    uint32_t now = 5000;
    bool start = true;
    StandPlaces::Hooks hooks;
    hooks.editable = [](int) { return true; };
    hooks.now = [&] { return now; };
    // The meter is put on ramp 2, so just that ramp's start is followed.
    hooks.ramp_changed = [&](int ramp, bool enabled) {
      if (ramp == 2) start = enabled;
    };
    StandPlaces places(*table, hooks);
    Commands commands;
    commands.open = c.radio_window;
    // Both settings must be made before AssignPlace, because the assignment itself already sends
    // the first supply command.
    places.SetCommands(&commands);
    places.SetOpenValves(c.open_valves);
    View view;
    StandRun run(places, *table, view);
    // The meter is heard (valve closed) and put on place 3 of ramp 2.
    StoreMeterRecord(*table, s, std::span<const uint8_t>(Gas(s, 0, 5).Packet, kPacketHeadSize), TTDVE{});
    ASSERT_TRUE(places.AssignPlace(2, s, 2));
    // Step 0 is the assignment itself; every later step one packet.
    EXPECT_EQ(start, c.steps[0].start) << "after the assignment";
    EXPECT_EQ(commands.allowed, c.steps[0].allowed);
    // Starts at 1: the first row describes the assignment, so its flags and time are not used.
    for (size_t i = 1; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      // The clock moves before the packet is handled, since the time limits are looked at when a
      // packet comes in.
      now += step.after;
      BUFFER_PACKET b = Gas(s, static_cast<uint16_t>(64 * i), 5);
      b.Packet[kPacketFlagsByte] = step.flags;
      run.HandleMeterPacket(b);
      EXPECT_EQ(start, step.start) << "step " << i;
      EXPECT_EQ(commands.allowed, step.allowed) << "step " << i;
    }
  }
}

TEST(StandBatch, AdvancedAtStart) {
  // The number after the last dash goes up by one, so А-Б-9 becomes А-Б-10. Without a dash, or
  // with nothing before it, the text stays as it is, and an empty number counts as 0, so X-
  // becomes X-1.
  const std::pair<const char*, const char*> cases[] = {
      {"П-12", "П-13"}, {"П12", "П12"}, {"-12", "-12"}, {"А-Б-9", "А-Б-10"}, {"", ""}, {"X-", "X-1"},
  };
  for (const auto& [before, after] : cases) EXPECT_EQ(IncrementBatchText(before), after) << before;
}

}  // namespace

namespace {

using namespace gasstand;

// Colours come from plain functions of column, text and state, so the rules can be checked without
// a grid. The order of the rules matters most: an empty cell in the heard list stays white even
// when it is selected or its replacement is pending.
TEST(StandCellLooks, GridColoursByColumnTextAndState) {
  struct Row {
    const char* what;
    CellLook look;
    uint32_t background, text;
  };
  // A selected cell swaps its colours: the background becomes the selection colour, and the text
  // takes the background it had before, as with 0xBDFFFF and 0x40FF00. Other ramp cells get white
  // text. A correction of 0,00 looks like any filled cell, and lifetimes 59 and 58 differ so that
  // a meter about to leave blinks.
  const Row rows[] = {
      {"detail column 0", DetailCellLook(0, "1", false), 0xEFEFEF, 0},
      {"detail empty", DetailCellLook(5, "", false), 0xFFFFFF, 0},
      {"detail serial", DetailCellLook(1, "x", false), 0xFFCAFF, 0},
      {"detail end reading", DetailCellLook(4, "x", false), 0xFFEFDF, 0},
      {"detail result", DetailCellLook(13, "x", false), 0xBDFFFF, 0},
      {"detail selected", DetailCellLook(13, "x", true), 0xFF9E3E, 0xBDFFFF},
      {"ramp filled", RampCellLook(1, "10-00005", false, false, false), 0xAEFFAE, 0},
      {"ramp zero correction", RampCellLook(4, "0,00", false, false, false), 0xAEFFAE, 0},
      {"ramp correction", RampCellLook(5, "0,13", false, false, false), 0x40FF00, 0},
      {"ramp correction selected", RampCellLook(5, "0,13", true, false, false), 0xFF9E3E, 0x40FF00},
      {"ramp other selected", RampCellLook(8, "1", true, false, false), 0xFF9E3E, 0xFFFFFF},
      {"ramp count", RampCellLook(7, "3", false, false, false), 0xFFEAEA, 0},
      {"ramp Qmin", RampCellLook(13, "0,2", false, false, false), 0xB7FFFF, 0},
      {"ramp failure", RampCellLook(9, "", false, true, false), 0x0000FF, 0xFFFFFF},
      {"ramp meter off", RampCellLook(0, "3", false, false, true), 0x0000FF, 0},
      {"corr error", CorrCellLook(17, "ОШИБКА", false), 0x0000FF, 0},
      {"corr ok", CorrCellLook(17, "OK", false), 0x40FF00, 0},
      {"corr other", CorrCellLook(17, "...", false), 0xB3B3FF, 0},
      {"corr new correction", CorrCellLook(11, "-0,100", false), 0xAEFFAE, 0},
      {"corr Qmin group", CorrCellLook(12, "0", false), 0xF0F5FF, 0},
      {"radio heard 35 s ago", RadioListCellLook("10-00005", false, 85, false), 0xFFFFDF, 0},
      {"radio lifetime 59", RadioListCellLook("10-00005", false, 59, false), 0x0000FF, 0},
      {"radio lifetime 58", RadioListCellLook("10-00005", false, 58, false), 0x00FFFF, 0},
      {"radio fresh selected", RadioListCellLook("10-00005", true, 120, false), 0xFF9E3E, 0xFFFFFF},
      {"radio replacement", RadioListCellLook("10-00005", false, 120, true), 0xAEFFAE, 0x0000FF},
      {"radio replacement on red", RadioListCellLook("10-00005", false, 59, true), 0x0000FF, 0x000080},
      {"radio empty", RadioListCellLook("", true, 10, true), 0xFFFFFF, 0},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(r.look.background, r.background) << r.what;
    EXPECT_EQ(r.look.text, r.text) << r.what;
  }
}

// The picture depends on the seconds left and on a pending replacement. The clock wins over the
// radio sign, the radio sign appears from 59 down to 1, and a row with no text shows neither.
TEST(StandCellLooks, HeardListPictures) {
  const struct {
    const char* what;
    std::string text;
    int lifetime;
    bool replacement;
    CellPicture picture;
  } rows[] = {
      {"fresh", "10-00005", 120, false, CellPicture::None},
      {"heard 35 s ago", "10-00005", 85, false, CellPicture::None},
      {"about to leave", "10-00005", 59, false, CellPicture::Radio},
      {"last second", "10-00005", 1, false, CellPicture::Radio},
      {"gone", "10-00005", 0, false, CellPicture::None},
      {"replacement pending", "10-00005", 120, true, CellPicture::Clock},
      {"replacement pending, about to leave", "10-00005", 30, true, CellPicture::Clock},
      {"empty row", "", 30, true, CellPicture::None},
  };
  for (const auto& r : rows)
    EXPECT_EQ(RadioListCellLook(r.text, false, r.lifetime, r.replacement).picture, r.picture) << r.what;
}

}  // namespace
