// Writes into a radio gas meter from the stand: the flow-correction and
// pressure-correction bytes as they land in the radio block window's task
// queue, typed corrections refused with their range, the place a ramp
// grid's row names, and nothing queued while the radio block window is
// closed.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "foundation/typed_number.h"
#include "gasstand/meter_table.h"
#include "gasstand/meter_writes.h"
#include "radio/task_queue.h"

namespace {

using namespace gasstand;

// The serial packs 26 into the high 16 bits and the number 1234 into the low 16. It has to be
// non-zero, because the write functions refuse serial 0.
constexpr uint32_t kSerial = 26u << 16 | 1234u;

// Searches the whole packet object byte by byte, so the tests do not depend on the offset at which
// the payload starts. The bytes must be contiguous and in order. An empty pattern would match at
// once, so rows that expect a refusal must not reach this check.
bool PacketHolds(const radio::RF_TASK& task, const std::vector<uint8_t>& bytes) {
  const auto* begin = reinterpret_cast<const uint8_t*>(&task.packet);
  const auto* end = begin + sizeof task.packet;
  return std::search(begin, end, bytes.begin(), bytes.end()) != end;
}

class MeterWrites : public ::testing::Test {
 protected:
  // The lambda reads `open` and hands out the queue at each call, so a test can close the window
  // after construction by changing the flag. Members are built in declaration order: `table`
  // exists before `places` takes it, and `queue` and `open` exist before `commands`.
  MeterWrites() : places(table, StandPlaces::Hooks{}), commands([this] { return open ? &queue : nullptr; }) {
    ClearMeterTable(table);
    queue.Tick = [] { return 1000u; };
    places.SetCommands(&commands);
  }
  METER_TABLE table;
  StandPlaces places;
  radio::RadioTaskQueue queue;
  bool open = true;
  TaskQueueCommands commands;
};

TEST_F(MeterWrites, FlowCorrectionBytesAndTheirComplementsAreQueued) {
  struct Row {
    double qmin, q02, qmax;
    std::vector<uint8_t> bytes;
  };
  // Each correction is multiplied by 15.36, rounded to the nearest whole number and followed by
  // its complement. 0.5 gives 7.68, so 8 (0x08, 0xF7); -2.0 gives -30.72, so -31 (0xE1, 0x1E). The
  // last row sits at the edges: 126.87 becomes 127, -127.95 becomes -128 and 0.4992 becomes 0.
  const Row rows[] = {
      {1.0, 0.5, -2.0, {0x0F, 0xF0, 0x08, 0xF7, 0xE1, 0x1E}},
      {0, 0, 0, {0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF}},
      {8.26, -8.33, 0.0325, {0x7F, 0x80, 0x80, 0x7F, 0x00, 0xFF}},
  };
  for (const Row& row : rows) {
    // Without emptying the queue the count would grow with the rows, and Tasks()[0] would still be
    // the first row's task.
    queue.ClearTasks();
    ASSERT_TRUE(places.WriteCorrectionsToMeter(kSerial, TTDVE{}, row.qmin, row.q02, row.qmax));
    ASSERT_EQ(queue.Count(), 1) << row.qmin;
    EXPECT_EQ(queue.Tasks()[0]->text, "Запись коррекции счетчика...");
    EXPECT_TRUE(PacketHolds(*queue.Tasks()[0], row.bytes)) << row.qmin << " " << row.q02 << " " << row.qmax;
  }
}

TEST_F(MeterWrites, NothingIsQueuedWhileTheRadioBlockWindowIsClosed) {
  open = false;
  // True here means that the values were accepted, not that a task exists; a caller cannot learn
  // from the result that the window was closed.
  EXPECT_TRUE(places.WriteCorrectionsToMeter(kSerial, TTDVE{}, 1, 1, 1));
  EXPECT_TRUE(WritePressureCorrection(&commands, kSerial, TTDVE{}, 0.5));
  EXPECT_EQ(queue.Count(), 0);
}

TEST_F(MeterWrites, PressureCorrectionIsItsTruncatedByteAndComplement) {
  struct Row {
    double percent;
    bool ok;
    std::vector<uint8_t> bytes;
  };
  // 765.13 mm Hg: Kp 1.00675, P 0.675, 10.37 truncated to 10.
  const double p765 = (765.13 / 760.0 - 1.0) * 100.0;
  // The scale is 15.36 as for the flow corrections, but the fraction is cut off: -0.5 gives -7
  // (0xF9) here, where rounding would give -8 (0xF8). At the lower end -8.4 becomes -129.02, which
  // is still outside a signed byte after truncation.
  const Row rows[] = {
      {p765, true, {0x0A, 0xF5}},
      {-0.5, true, {0xF9, 0x06}},  // -7.68 towards zero: -7
      {8.3, true, {0x7F, 0x80}},   // 127.49
      {8.4, false, {}},            // 129: beyond the byte, refused
      {-8.4, false, {}},
  };
  for (const Row& row : rows) {
    queue.ClearTasks();
    EXPECT_EQ(WritePressureCorrection(&commands, kSerial, TTDVE{}, row.percent), row.ok) << row.percent;
    if (!row.ok) {
      EXPECT_EQ(queue.Count(), 0) << row.percent;
      continue;
    }
    ASSERT_EQ(queue.Count(), 1);
    EXPECT_EQ(queue.Tasks()[0]->text, "Запись коррекции по давлению");
    EXPECT_TRUE(PacketHolds(*queue.Tasks()[0], row.bytes)) << row.percent;
  }
  // 0.5 would fit the byte, so this refusal comes from the zero serial alone.
  EXPECT_FALSE(WritePressureCorrection(&commands, 0, TTDVE{}, 0.5));
  EXPECT_EQ(queue.Count(), 0);
}

TEST_F(MeterWrites, TypedCorrectionsOutsideTheMetersByteAreRefusedWithTheirRange) {
  // A comma and a point are both taken as the decimal separator, whichever one the system uses.
  const TypedCorrections good = ReadTypedCorrections({"1,0", "0.5", "-2"});
  EXPECT_TRUE(good.refusal.empty());
  EXPECT_DOUBLE_EQ(good.values[0], 1.0);
  EXPECT_DOUBLE_EQ(good.values[1], 0.5);
  EXPECT_DOUBLE_EQ(good.values[2], -2.0);
  // One bad field refuses the whole set, wherever it stands. 9 would scale to 138.24 and -8.5 to
  // -130.56, both outside a signed byte; the other entries are not a complete number.
  for (const std::array<std::string, 3>& bad : std::vector<std::array<std::string, 3>>{
           {"1", "9", "0"}, {"-8.5", "0", "0"}, {"1", "1", "abc"}, {"", "0", "0"}, {"1x", "0", "0"}}) {
    const TypedCorrections r = ReadTypedCorrections(bad);
    EXPECT_FALSE(r.refusal.empty()) << bad[0] << bad[1] << bad[2];
  }
  const TypedCorrections r = ReadTypedCorrections({"1", "9", "0"});
  EXPECT_EQ(r.refusal, foundation::FieldRangeMessage("9", kCorrectionTypedMin, kCorrectionTypedMax, 2));
  // Every number the field takes fits the meter's byte.
  for (double x : {kCorrectionTypedMin, kCorrectionTypedMax}) EXPECT_TRUE(CorrectionByte(x).has_value()) << x;
}

TEST_F(MeterWrites, TheGridRowNamesAPlaceOfTheShownRamp) {
  places.Place(1, 2).Serial = kSerial;
  places.Place(2, 5).Serial = kSerial + 1;
  struct Row {
    bool ramp1;
    int row;
    std::optional<int> place;
  };
  // Places are counted through both ramps, eight to a ramp, so row 5 of ramp 2 is 8 + 5 = 13. A
  // row whose place has no serial gives nothing, and so do the rows -1 and 8 outside 0..7.
  const Row rows[] = {{true, 2, 2}, {false, 5, 13}, {true, 5, std::nullopt}, {false, 2, std::nullopt},
                      {true, -1, std::nullopt}, {true, 8, std::nullopt}};
  for (const Row& r : rows) EXPECT_EQ(SelectedPlace(places, r.ramp1, r.row), r.place) << r.ramp1 << " " << r.row;
}

TEST_F(MeterWrites, DialogTextsComeFromAGasPacketOnly) {
  RAMP_PLACE place;
  // Bytes 21, 22 and 23 carry the three corrections as signed bytes. Byte 23 is left unset here
  // and is expected to read as 0.
  place.LastPacket[0] = 26;
  place.LastPacket[1] = 'G';
  place.LastPacket[21] = 0x0F;
  EXPECT_FALSE(CorrectionDialogTexts(place).has_value());
  place.LastPacket[1] = 'g';
  place.LastPacket[22] = 0xE1;  // -31
  const auto texts = CorrectionDialogTexts(place);
  ASSERT_TRUE(texts.has_value());
  // Shown as typed numbers would be read back.
  const auto qmin = foundation::ReadFieldDecimal((*texts)[0], -100, 100);
  const auto q02 = foundation::ReadFieldDecimal((*texts)[1], -100, 100);
  const auto qmax = foundation::ReadFieldDecimal((*texts)[2], -100, 100);
  ASSERT_TRUE(qmin && q02 && qmax);
  // The byte is divided by 15.36 again: 15 gives 0.977 and -31 gives -2.018. The tolerance leaves
  // room for a text rounded to three decimals.
  EXPECT_NEAR(*qmin, 15 / 15.36, 0.0006);
  EXPECT_NEAR(*q02, -31 / 15.36, 0.0006);
  EXPECT_NEAR(*qmax, 0.0, 1e-9);
}

}  // namespace
