// The object positions window without controls: the key-fob records of the
// receivers, the estimation in whole centimetres, the hard hat that follows
// the point and turns by the fob's acceleration, the arrow keys and the
// window's settings.

#include "radionet/positions/object_positions.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "foundation/fast_ini_file.h"
#include "radionet/positions/calibration_file.h"
#include "support/temp_dir.h"

namespace {

using namespace radionet_positions;

// Builds a receiver's packet for a fob: the length in byte 0, type '8' in byte 1, the key low byte
// first in bytes 2..5 and the acceleration in bytes 6..8 as two's complement. The level travels
// beside the bytes in Info.Level, and the acceleration is written even when the length says the
// packet ends before it.
BUFFER_PACKET ObjectFobPacket(uint32_t key, uint8_t length, uint8_t level, int8_t x = 0, int8_t y = 0, int8_t z = 0) {
  BUFFER_PACKET p;
  p.Packet[0] = length;
  p.Packet[1] = '8';
  for (int i = 0; i < 4; ++i) p.Packet[2 + i] = static_cast<uint8_t>(key >> (8 * i));
  p.Packet[6] = static_cast<uint8_t>(x);
  p.Packet[7] = static_cast<uint8_t>(y);
  p.Packet[8] = static_cast<uint8_t>(z);
  p.Info.Level = level;
  return p;
}

// The coordinates are metres on the plan. The estimator turns them into pixels through the scale,
// so at 1 cm per pixel a receiver at x = 2 stands at pixel 200.
TDVE ObjectReceiver(uint8_t address, double x, double y) {
  TDVE r;
  r.SetName("ТДВ-Э " + std::to_string(address));
  r.address = address;
  r.x = x;
  r.y = y;
  return r;
}

TEST(ObjectPositions, AKeyFobRecordIsItsKeyAndLevel) {
  // Bytes 2..5: 210, 4, 15, 0 - number 1234, year 15.
  const auto record = KeyFobRecordOf(ObjectFobPacket(1234 + 15 * 65536, 10, 99, -40, -60, -10));
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->Key(), 1234u + 15u * 65536u);
  // Byte 9 of the record is the level, which came from Info.Level and not from a packet byte. A
  // record therefore needs nothing but its own bytes once it is in the ring.
  EXPECT_EQ(record->bytes[9], 99);
  EXPECT_EQ(static_cast<int8_t>(record->bytes[6]), -40);
  // The buffer does hold 1, 2 and 3 in bytes 6..8 here, so the zeros expected below prove that the
  // length byte decides what is read. Without that rule stale buffer bytes would pass for an
  // acceleration.
  const auto short_one = KeyFobRecordOf(ObjectFobPacket(7, 8, 50, 1, 2, 3));
  ASSERT_TRUE(short_one.has_value());
  EXPECT_EQ(short_one->bytes[6] | short_one->bytes[7] | short_one->bytes[8], 0) << "no acceleration in 8 bytes";
  BUFFER_PACKET other = ObjectFobPacket(7, 10, 50);
  other.Packet[1] = 'G';
  EXPECT_FALSE(KeyFobRecordOf(other).has_value());
}

TEST(ObjectPositions, AFullRingDropsItsOldestRecord) {
  TDVE r;
  // Forty records go in and 31 stay: keys 0..8 are pushed out and 9..39 come back in the order
  // they arrived. The loss has to be at the old end, since the newest level is the one that
  // matters.
  for (uint32_t i = 0; i < 40; ++i) r.PushKeyFobRecord(*KeyFobRecordOf(ObjectFobPacket(i, 10, 1)));
  std::vector<uint32_t> keys;
  while (const auto record = r.PopKeyFobRecord()) keys.push_back(record->Key());
  ASSERT_EQ(keys.size(), 31u);
  EXPECT_EQ(keys.front(), 9u);
  EXPECT_EQ(keys.back(), 39u);
}

TEST(ObjectPositions, AReceiverThatMissesThirteenCyclesNoLongerCounts) {
  TDVE_LIST receivers;
  receivers.Add(ObjectReceiver(3, 1, 1));
  receivers.Add(ObjectReceiver(4, 5, 1));
  std::vector<uint32_t> listed;
  const uint32_t key = 1234 + 15 * 65536;
  receivers.Get(0)->PushKeyFobRecord(*KeyFobRecordOf(ObjectFobPacket(key, 10, 120, 5, 5, 5)));
  receivers.Get(1)->PushKeyFobRecord(*KeyFobRecordOf(ObjectFobPacket(key, 10, 90, 5, 5, 5)));
  // With no key chosen the records are still drained and the new key reported, but no receiver
  // takes a level from them. The second call reports no new key, although the test never touches
  // the list, so the first call must have remembered it there.
  KeyFobCycle cycle = TakeKeyFobRecords(receivers, listed, std::nullopt);
  EXPECT_EQ(cycle.taken, 2);
  EXPECT_EQ(cycle.new_keys, std::vector<uint32_t>{key});
  EXPECT_FALSE(cycle.chosen_heard);
  EXPECT_EQ(receivers.Get(0)->fob_level, 0) << "nothing chosen yet";
  receivers.Get(0)->PushKeyFobRecord(*KeyFobRecordOf(ObjectFobPacket(key, 10, 120, 5, 5, 5)));
  receivers.Get(1)->PushKeyFobRecord(*KeyFobRecordOf(ObjectFobPacket(key, 10, 90, 5, 5, 5)));
  cycle = TakeKeyFobRecords(receivers, listed, key);
  EXPECT_TRUE(cycle.chosen_heard);
  EXPECT_TRUE(cycle.new_keys.empty());
  EXPECT_EQ(receivers.Get(1)->fob_level, 90);
  // Receiver 0 hears the chosen fob in each pass and stays at 0 missed, while receiver 1 hears
  // nothing. Its level of 90 survives 12 empty cycles and drops to 0 on the 13th, so short gaps do
  // not shake the estimate.
  for (int i = 1; i <= 13; ++i) {
    receivers.Get(0)->PushKeyFobRecord(*KeyFobRecordOf(ObjectFobPacket(key, 10, 120)));
    TakeKeyFobRecords(receivers, listed, key);
    EXPECT_EQ(receivers.Get(1)->missed, i);
    EXPECT_EQ(receivers.Get(1)->fob_level, i <= 12 ? 90 : 0) << i;
    EXPECT_EQ(receivers.Get(0)->missed, 0);
  }
}

TEST(ObjectPositions, HatPicturesFollowTheAcceleration) {
  // The acceleration picks the picture first: a strongly negative Y gives 0 or 1 by the direction
  // of travel, the other tilted rows give 2 and a small reading gives 3. Three zeros mean there is
  // no sensor, so direction alone decides, and a hat that stands still (200 and 200) gets picture
  // 1.
  struct Case {
    std::array<int8_t, 3> a;
    int hat_x, previous_x, picture;
    const char* status;
  } cases[] = {
      {{-40, -60, -10}, 100, 200, 0, "X=-40 Y=-60 Z=-10"},
      {{-40, -60, -10}, 200, 100, 1, "X=-40 Y=-60 Z=-10"},
      {{-40, 10, -40}, 100, 100, 2, "X=-40 Y=10 Z=-40"},
      {{30, 0, 40}, 100, 100, 2, "X=30 Y=0 Z=40"},
      {{5, 5, 5}, 100, 100, 3, "X=5 Y=5 Z=5"},
      {{0, 0, 0}, 100, 200, 0, "Нет акселерометра"},
      {{0, 0, 0}, 200, 200, 1, "Нет акселерометра"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HatPicture(c.a, c.hat_x, c.previous_x), c.picture) << c.status;
    EXPECT_EQ(HatStatusText(c.a), c.status);
  }
}

// Level 120 means 3 m with half a metre either side, and level 60 means 10 m with 1 m either side.
// The tests below set level 120, so each receiver draws a ring of 3 m.
radio::LevelDistanceTable ObjectCalibration() {
  radio::LevelDistanceTable t{};
  SetCalibrationPoints(t, {{120, 3.0f, 0.5f, 0.5f}, {60, 10.0f, 1.0f, 1.0f}});
  return t;
}

TEST(ObjectPositions, TheHatMovesAtItsSpeedTowardsThePoint) {
  TDVE_LIST receivers;
  receivers.Add(ObjectReceiver(3, 2, 2));
  receivers.Add(ObjectReceiver(4, 6, 2));
  receivers.Get(0)->fob_level = 120;
  receivers.Get(1)->fob_level = 120;
  const radio::LevelDistanceTable cal = ObjectCalibration();
  struct Case {
    // At velocity 100 the hat moves 5 cells of 20 pixels, that is 100 pixels, and at velocity 10
    // it moves 2 cells, 40 pixels.
    int velocity, step_cells;
  } cases[] = {{100, 5}, {10, 2}};
  for (const Case& c : cases) {
    ObjectEstimator e;
    int scale = 1, cell = 20;
    e.Estimate(receivers, cal, 1000, 600, scale, cell, c.velocity, true);
    ASSERT_GE(e.hat_x, 0);
    EXPECT_EQ(e.hat_x, e.point_x) << "the first estimate places the hat";
    // Putting the hat back in the corner leaves the point further away than one step, so the next
    // estimate shows the step itself and not an arrival at the point.
    e.hat_x = 0;
    e.hat_y = 0;
    e.Estimate(receivers, cal, 1000, 600, scale, cell, c.velocity, true);
    EXPECT_EQ(e.hat_x, c.step_cells * cell) << c.velocity;
    EXPECT_EQ(e.previous_hat_x, 0);
    // The grid was divided by the receivers and held at 255.
    EXPECT_LE(*std::max_element(e.grid.begin(), e.grid.end()), 255);
  }
  ObjectEstimator none;
  // Scale and cell are passed by reference and corrected in place: a zero in either comes back as
  // 50, which also keeps zero out of the divisions by them.
  int scale = 0, cell = 0;
  none.Estimate(receivers, cal, 100, 100, scale, cell, 100, false);
  EXPECT_EQ(scale, 50);
  EXPECT_EQ(cell, 50);
  EXPECT_EQ(none.hat_x, -1) << "no key fob chosen: no hat";
}

TEST(ObjectPositions, TwoReceiversPutThePointBetweenThem) {
  TDVE_LIST receivers;
  receivers.Add(ObjectReceiver(3, 2, 3));
  receivers.Add(ObjectReceiver(4, 8, 3));
  receivers.Get(0)->fob_level = 120;  // 3 m
  receivers.Get(1)->fob_level = 120;
  ObjectEstimator e;
  // At 1 cm per pixel the receivers stand at pixels 200 and 800 of row 300, and their 3 m rings
  // touch at (500, 300). The tolerance of 60 pixels is three cells.
  int scale = 1, cell = 20;
  e.Estimate(receivers, ObjectCalibration(), 1000, 600, scale, cell, 100, true);
  EXPECT_NEAR(e.point_x, 500, 60);
  EXPECT_NEAR(e.point_y, 300, 60);
  // An empty list must not divide by its count: the point falls back to the corner, and since a
  // fob is chosen the hat is placed there too.
  TDVE_LIST empty;
  ObjectEstimator alone;
  alone.Estimate(empty, ObjectCalibration(), 1000, 600, scale, cell, 100, true);
  EXPECT_EQ(alone.point_x, 0);
  EXPECT_EQ(alone.point_y, 0);
  EXPECT_EQ(alone.hat_x, 0);
}

TEST(ObjectPositions, ArrowKeysMoveTheReceiverUnderTheMouse) {
  TDVE_LIST receivers;
  receivers.Add(ObjectReceiver(3, 0.3, 1.0));
  // Scale 50 cm per pixel: the receiver is drawn at (0, 2).
  EXPECT_FALSE(MoveReceiverByKey(receivers, ArrowKey::kLeft, 100, 100, 24, 24, 50, 400, 300));
  // The mouse at (3, 4) is inside the 24 by 24 picture drawn at (0, 2). A step left from 0.3 m
  // would go below zero, so x stops at 0.
  ASSERT_TRUE(MoveReceiverByKey(receivers, ArrowKey::kLeft, 3, 4, 24, 24, 50, 400, 300));
  EXPECT_EQ(receivers.Get(0)->x, 0);
  // One press moves the receiver 10 pixels: 10 times 0.5 m takes y from 1 m to 6 m.
  ASSERT_TRUE(MoveReceiverByKey(receivers, ArrowKey::kDown, 0, 2, 24, 24, 50, 400, 300));
  EXPECT_DOUBLE_EQ(receivers.Get(0)->y, 6.0);
  // At 199 m the receiver is drawn at pixel 398, so a step right would leave the plan 400 pixels
  // wide. The limit keeps the whole picture inside: 400 - 24 = 376 pixels, or 188 m, which here
  // pulls the receiver back to the left.
  receivers.Get(0)->x = 199.0;
  ASSERT_TRUE(MoveReceiverByKey(receivers, ArrowKey::kRight, 398, 12, 24, 24, 50, 400, 300));
  EXPECT_DOUBLE_EQ(receivers.Get(0)->x, (400 - 24) * 0.5);
}

TEST(ObjectPositions, SettingsAndReceiversComeBack) {
  testsupport::TempDir dir;
  ObjectSettings s;
  s.scale = 25;
  s.cell = 10;
  s.velocity = 70;
  s.mode = 1;
  s.colours[1] = 0x123456;
  TDVE_LIST receivers;
  receivers.Add(ObjectReceiver(3, 1.5, 2.25));
  receivers.Add(ObjectReceiver(4, 7, 8));
  receivers.Get(1)->SetName("Очень длинное название блока ТДВ-Э в подвале");
  const radio::LevelDistanceTable cal = ObjectCalibration();
  {
    TFastIniFile ini(dir.File("params.ini"));
    SaveObjectSettings(ini, kObjectSection, s, receivers, cal);
  }
  const TFastIniFile ini(dir.File("params.ini"));
  ObjectSettings back;
  TDVE_LIST back_receivers;
  radio::LevelDistanceTable back_cal{};
  LoadObjectSettings(ini, kObjectSection, back, back_receivers, back_cal);
  EXPECT_EQ(back.scale, 25);
  EXPECT_EQ(back.cell, 10);
  EXPECT_EQ(back.velocity, 70);
  EXPECT_EQ(back.mode, 1);
  EXPECT_EQ(back.colours[1], 0x123456u);
  EXPECT_FALSE(back.log);
  ASSERT_EQ(back_receivers.Count(), 2);
  EXPECT_EQ(back_receivers.Get(0)->address, 3);
  EXPECT_DOUBLE_EQ(back_receivers.Get(0)->y, 2.25);
  // The name is cut to 31 bytes, not letters. A Cyrillic letter takes two bytes in UTF-8, so about
  // half as many letters survive, and the test checks only the beginning.
  EXPECT_LE(back_receivers.Get(1)->Name().size(), 31u);
  EXPECT_EQ(back_receivers.Get(1)->Name().rfind("Очень", 0), 0u);
  EXPECT_EQ(CalibrationPointsOf(back_cal), CalibrationPointsOf(cal));
}

}  // namespace

namespace {

TEST(ObjectPositions, AReceiverWithoutAddressStillCountsInTheDivisor) {
  using namespace radionet_positions;
  TDVE_LIST two;
  two.Add(ObjectReceiver(3, 2, 3));
  two.Add(ObjectReceiver(4, 8, 3));
  two.Get(0)->fob_level = 120;
  two.Get(1)->fob_level = 120;
  TDVE_LIST three;
  three.Assign(two);
  // This receiver has address 0 and no level, so it adds no ring, yet it raises the count of
  // maxima and the divisor from 2 to 3.
  three.Add(ObjectReceiver(0, 20, 20));
  const radio::LevelDistanceTable cal = ObjectCalibration();
  ObjectEstimator a, b;
  int scale = 1, cell = 20;
  a.Estimate(two, cal, 1000, 600, scale, cell, 100, true);
  b.Estimate(three, cal, 1000, 600, scale, cell, 100, true);
  EXPECT_EQ(b.used_maxima, 3);
  // Three maxima over three receivers: the sums differ from two over two.
  int64_t cols = 0;
  // A maximum is a cell index in row-major order, so the remainder by the column count is its
  // column. The mean is cut to a whole column before it is multiplied by the cell size: columns
  // 24, 25 and 25 would give 24, hence pixel 480.
  for (int i = 0; i < 3; ++i) cols += b.maxima[static_cast<size_t>(i)] % b.cols;
  EXPECT_EQ(b.point_x, static_cast<int>(cols / 3) * cell);
  // And the map is divided by three.
  EXPECT_LE(*std::max_element(b.grid.begin(), b.grid.end()),
            *std::max_element(a.grid.begin(), a.grid.end()));
}

}  // namespace
