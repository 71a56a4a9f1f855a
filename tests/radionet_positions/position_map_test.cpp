// The positions window's plan without controls: the devices a receiver
// hears, the distance tables, the estimation every 2 s, the settings
// sections and the calibration files.

#include "radionet/positions/position_map.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "foundation/fast_ini_file.h"
#include "foundation/saved_file_check.h"
#include "radionet/positions/calibration_file.h"
#include "support/temp_dir.h"
#include "support/write_fault.h"

namespace {

using namespace radionet_positions;

BUFFER_PACKET PositionsPacket(uint8_t type, uint8_t length, uint32_t id24, uint8_t level, uint8_t source = 1,
                              uint8_t address = 3) {
  BUFFER_PACKET p;
  p.Packet[0] = length;
  p.Packet[1] = type;
  p.Packet[2] = static_cast<uint8_t>(id24);
  p.Packet[3] = static_cast<uint8_t>(id24 >> 8);
  p.Packet[4] = static_cast<uint8_t>(id24 >> 16);
  p.Packet[6] = 0xF0;
  p.Packet[7] = 0x11;
  p.Packet[8] = 0x22;
  p.Info.Source = source;
  p.Info.Address = address;
  p.Info.Level = level;
  return p;
}

// A calibration: level 120 at 5 m (1 m either side), level 60 at 20 m.
radio::LevelDistanceTable PositionsCalibration() {
  radio::LevelDistanceTable table{};
  SetCalibrationPoints(table, {{120, 5.0f, 1.0f, 1.0f}, {60, 20.0f, 2.0f, 2.0f}});
  return table;
}

// The receiver comes as a unique_ptr because the list takes ownership on Add. Source is 1, the
// same as in PositionsPacket, so the pair of source and address agrees between the two helpers.
std::unique_ptr<MAP_TDVE> PositionsReceiver(uint8_t address, float x, float y) {
  auto r = std::make_unique<MAP_TDVE>();
  r->info.Source = 1;
  r->info.Address = address;
  r->x = x;
  r->y = y;
  return r;
}

// The plan is 300 by 200 pixels at 0.1 m each, and with cells of 1 m the grid has 30 columns and
// 20 rows. The tests rely on this when they compute an index as row * 30 + column.
EstimationSettings PositionsSettings() {
  EstimationSettings s;
  s.scale = 0.1f;  // 10 px per metre
  s.cell = 1.0f;
  s.width = 300;   // 30 m
  s.height = 200;  // 20 m
  return s;
}

TEST(PositionMap, DistanceTablesHaveOneCellPerStepAndRefuseAStepNotAboveATenth) {
  MAP_DISTANCE_TABLE t;
  // The arguments are the scale in metres per pixel, the cell in metres, the plan's size in pixels
  // and the receiver's place in metres. With scale and cell both 1 there is one cell for each
  // pixel.
  ASSERT_TRUE(t.Build(1.0f, 1.0f, 957, 693, 0, 0));
  EXPECT_EQ(t.cols, 957);
  EXPECT_EQ(t.rows, 693);
  EXPECT_EQ(t.cells.size(), 957u * 693u);
  // Cell (0, 0) centre is (0.5, 0.5): 70 cm and some.
  EXPECT_EQ(t.cells[0], 70);
  // A refused build has to leave the table empty, since the estimation would otherwise read
  // distances that belong to other settings. A zero scale is refused like a cell that is too
  // small.
  MAP_DISTANCE_TABLE refused;
  EXPECT_FALSE(refused.Build(1.0f, 0.09f, 957, 693, 0, 0));
  EXPECT_TRUE(refused.cells.empty());
  EXPECT_FALSE(refused.Build(0.0f, 1.0f, 957, 693, 0, 0));
  // The engineer's 0.1 is stored as the float just above it and passes.
  EXPECT_TRUE(refused.Build(0.01f, 0.1f, 100, 50, 0, 0));
  EXPECT_FALSE(refused.cells.empty());
  // A plan larger than the memory of a grid is refused, not allocated.
  MAP_DISTANCE_TABLE huge;
  // The plan would be 100000 * 1000 m = 10^8 m wide, or 5 * 10^8 cells of 0.2 m. Squared, that is
  // 2.5 * 10^17 cells, so the size must be checked before any allocation and in a type that does
  // not overflow.
  EXPECT_FALSE(huge.Build(1000.0f, 0.2f, 100000, 100000, 0, 0));
}

TEST(PositionMap, ACellFarAwayHoldsTheLargestDistance) {
  MAP_DISTANCE_TABLE t;
  // A receiver 700 m to the left of the plan: every cell is cut at 655.3 m.
  ASSERT_TRUE(t.Build(1.0f, 1.0f, 3, 1, -700.0f, 0.5f));
  // The first centre is 700.5 m away, or 70050 cm, which does not fit in 16 bits. The limit holds
  // such cells at 65529, so a distant cell cannot wrap round and look near.
  EXPECT_EQ(t.cells[0], 65529);
  EXPECT_EQ(t.cells[2], 65529);
  MAP_DISTANCE_TABLE near;
  ASSERT_TRUE(near.Build(1.0f, 1.0f, 3, 1, -600.0f, 0.5f));
  // From -600 m to the centre at 0.5 m is 600.5 m. The receiver stands at the row's own height, so
  // there is no vertical part and the value is exactly 60050 cm, below the limit.
  EXPECT_EQ(near.cells[0], 60050);
}

TEST(PositionMap, KindsFollowThePacketTypes) {
  // A row is the sequence of packets one point receives and the state it must end in. The type
  // sets the kind, but 'S' after 'G' leaves kind 1 in place. A ';' packet after '8' changes kind 5
  // to 4 and clears the acceleration, so an old reading is not kept for a device that no longer
  // sends one.
  struct Case {
    std::vector<std::pair<uint8_t, uint8_t>> packets;  // type, length
    int kind;
    uint8_t accel_x;
  } cases[] = {
      {{{'G', 12}}, 1, 0},
      {{{'5', 12}}, 2, 0},
      {{{'S', 12}}, 3, 0},
      {{{'G', 12}, {'S', 12}}, 1, 0},
      {{{'8', 10}}, 5, 0xF0},
      {{{'8', 10}, {';', 9}}, 4, 0},
  };
  for (const Case& c : cases) {
    RADIOPOINT p;
    for (const auto& [type, length] : c.packets)
      EXPECT_TRUE(UpdateRadioPoint(p, PositionsPacket(type, length, 0x0F04D2, 99), 1.0));
    EXPECT_EQ(p.kind, c.kind);
    EXPECT_EQ(p.acceleration[0], c.accel_x);
    EXPECT_EQ(p.packets, static_cast<int>(c.packets.size()));
    // The identifier is put together again from three bytes. The fresh mark below is a flag and
    // not a counter: it is 1 after two packets as well as after one.
    EXPECT_EQ(p.Id24(), 0x0F04D2u);
    EXPECT_EQ(p.fresh, 1);
  }
  // Kind 0 and a kind beyond the table give the same text, so a number outside the known range can
  // be shown without a check by the caller.
  EXPECT_EQ(RadioKindShortName(0), "Неизв.");
  EXPECT_EQ(RadioKindShortName(9), "Неизв.");
  EXPECT_EQ(RadioPointKindName(5), "Брелок с акс.");
}

TEST(PositionMap, AnUnknownPacketTypeAddsAQuietPointOfKindZero) {
  MAP_TDVE r;
  r.info.Source = 1;
  r.info.Address = 3;
  EXPECT_FALSE(r.ProcessPacket(PositionsPacket('X', 12, 77, 100, 1, 4), 1.0)) << "another receiver's packet";
  // A packet of the right receiver but of an unknown type still returns true and creates the
  // point. Its level, packet count and fresh mark stay 0, so the device can be listed without
  // starting an estimation.
  ASSERT_TRUE(r.ProcessPacket(PositionsPacket('X', 12, 77, 100), 1.0));
  ASSERT_EQ(r.points.Count(), 1);
  const RADIOPOINT& p = *r.points.Get(0);
  EXPECT_EQ(p.Id24(), 77u);
  EXPECT_EQ(p.kind, 0);
  EXPECT_EQ(p.level, 0);
  EXPECT_EQ(p.packets, 0);
  EXPECT_EQ(p.fresh, 0);
  // Identifier 77 is printed as 0-77, the high byte before the dash and the low 16 bits after it.
  // A level of 0 is written as minus infinity, as no signal has been measured.
  EXPECT_NE(r.HintText().find(": Радиоустройств - 1:\nНеизвестно: 0-77 Ур=-беск. дб"), std::string::npos)
      << r.HintText();
  MAP_TDVE_LIST list;
  list.Add(PositionsReceiver(3, 0, 0));
  list.Get(0)->points.FindOrAdd(77, 1.0);
  std::vector<uint32_t> ids;
  std::vector<int> kinds;
  // The two vectors run in parallel: kinds[i] belongs to ids[i]. A point added without any packet
  // is collected too, with kind 0.
  list.CollectDevices(ids, &kinds);
  EXPECT_EQ(ids, std::vector<uint32_t>{77});
  EXPECT_EQ(kinds, std::vector<int>{0});
}

TEST(PositionMap, ALevelAboveTheTableUsesItsLastEntryButItsOwnWeight) {
  const radio::LevelDistanceTable cal = PositionsCalibration();
  EXPECT_FLOAT_EQ(cal[120].Distance, 5.0f);
  EXPECT_FLOAT_EQ(cal[127].Distance, 0.0f) << "above the highest point there is no distance";
  radio::LevelDistanceTable with_127 = cal;
  // The top entry is filled by hand because the calibration ends at level 120. A distance of 0
  // there would draw no ring, and the test could not tell which entry level 200 had used.
  with_127[127] = {127, 3.0f, 0.5f, 0.5f};
  MAP_TDVE_LIST receivers;
  receivers.Add(PositionsReceiver(3, 10.0f, 10.0f));
  MAP_BLOCK_LIST blocks;
  auto b = std::make_unique<MAP_BLOCK>();
  b->id = BLOCK_ID::FromValue(5);
  blocks.Add(std::move(b));
  // Level 200 lies beyond entry 127, so the distance comes from that entry while the weight is
  // still built from 200. Clamping the level itself would give 127 + 136 = 263 at most, not 336.
  UpdateRadioPoint(receivers.Get(0)->points.FindOrAdd(5, 1.0), PositionsPacket('G', 12, 5, 200), 1.0);
  const EstimationOutcome out = EstimatePositions(receivers, blocks, with_127, PositionsSettings(), 1.0);
  EXPECT_TRUE(out.moved);
  const MAP_BLOCK& block = *blocks.Get(0);
  // The ring of entry 127 (3 m) peaks at weight 200 + 136 = 336 at 3 m.
  const uint16_t peak = *std::max_element(block.grid.begin(), block.grid.end());
  // The receiver is on a corner between cells, so no centre is exactly 3 m away (the nearest is at
  // about 2.92 m) and the peak stays under 336. A value over 255 shows that the grid needs more
  // than 8 bits.
  EXPECT_GT(peak, 255);
  EXPECT_LE(peak, 336);
  const float d = std::hypot(block.estimate_x - 10.0f, block.estimate_y - 10.0f);
  EXPECT_NEAR(d, 3.0f, 1.0f);
}

TEST(PositionMap, OneReceiverGivesARingAndTheEstimateLiesOnIt) {
  MAP_TDVE_LIST receivers;
  // The receiver stands on the centre of column 15, row 10. The centre of column 20 is therefore
  // exactly 5 m away, which lets the test ask for the full weight and not for a range.
  receivers.Add(PositionsReceiver(3, 15.5f, 10.5f));
  MAP_BLOCK_LIST blocks;
  auto b = std::make_unique<MAP_BLOCK>();
  b->id = BLOCK_ID::FromValue(5);
  blocks.Add(std::move(b));
  UpdateRadioPoint(receivers.Get(0)->points.FindOrAdd(5, 1.0), PositionsPacket('G', 12, 5, 120), 1.0);
  const EstimationOutcome out = EstimatePositions(receivers, blocks, PositionsCalibration(), PositionsSettings(), 1.0);
  ASSERT_TRUE(out.status_set);
  EXPECT_EQ(out.status, "");
  const MAP_BLOCK& block = *blocks.Get(0);
  EXPECT_EQ(block.contributors, 1u);
  EXPECT_EQ(block.cols, 30);
  EXPECT_EQ(block.rows, 20);
  // Nothing at the receiver's cell, weight on the ring at 5 m.
  EXPECT_EQ(block.grid[10 * 30 + 15], 0);
  // The cell 5 m to the right gets the whole weight, level 120 + 136.
  EXPECT_EQ(block.grid[10 * 30 + 20], 256);
  // Column 23 is 8 m away, while the ring ends at 5 + 1 = 6 m.
  EXPECT_EQ(block.grid[10 * 30 + 23], 0) << "beyond the far zone";
  const float d = std::hypot(block.estimate_x - 15.5f, block.estimate_y - 10.5f);
  EXPECT_NEAR(d, 5.0f, 1.0f) << block.estimate_x << "," << block.estimate_y;
  EXPECT_FLOAT_EQ(block.x, block.estimate_x);
  // The estimation clears the fresh mark, so the same packet is not counted as news on the next
  // run. The marker value 99 set below would be overwritten if the second call moved the block
  // again.
  EXPECT_EQ(receivers.Get(0)->points.Get(0)->fresh, 0) << "the estimation took the point";
  // Without a fresh point the block is left alone.
  blocks.Get(0)->x = 99;
  EstimatePositions(receivers, blocks, PositionsCalibration(), PositionsSettings(), 1.0);
  EXPECT_EQ(blocks.Get(0)->x, 99);
}

TEST(PositionMap, TiedMaximaMakeTheLastCellTheNewest) {
  // Two receivers heard at the same level on either side of the middle
  // give two equal rings; the strongest cells tie and the last of them in
  // row-major order is maxima[0].
  MAP_TDVE_LIST receivers;
  // The receiver is on the centre of column 10, row 10. Twelve centres lie exactly 5 m away: four
  // along the axes and eight by the 3-4-5 triangle. The last of them in row-major order is row 15,
  // column 10, or index 15 * 30 + 10 = 460.
  receivers.Add(PositionsReceiver(3, 10.5f, 10.5f));
  MAP_BLOCK_LIST blocks;
  auto b = std::make_unique<MAP_BLOCK>();
  b->id = BLOCK_ID::FromValue(5);
  blocks.Add(std::move(b));
  UpdateRadioPoint(receivers.Get(0)->points.FindOrAdd(5, 1.0), PositionsPacket('G', 12, 5, 120), 1.0);
  EstimatePositions(receivers, blocks, PositionsCalibration(), PositionsSettings(), 1.0);
  const MAP_BLOCK& block = *blocks.Get(0);
  const auto& g = block.grid;
  const uint16_t top = *std::max_element(g.begin(), g.end());
  int last = -1;
  // Keeps overwriting the index, so it ends on the last of the equal cells. The search for maxima
  // must accept an equal value as a new maximum to agree with this; a strict comparison would keep
  // the first cell and shift the estimate.
  for (int i = 0; i < static_cast<int>(g.size()); ++i)
    if (g[static_cast<size_t>(i)] == top) last = i;
  EXPECT_EQ(block.maxima[0], last);
  EXPECT_GT(std::count(g.begin(), g.end(), top), 1) << "the ring's symmetry gives ties";
}

TEST(PositionMap, WithoutACalibrationTheEstimateIsTheCentreOfCellZero) {
  MAP_TDVE_LIST receivers;
  receivers.Add(PositionsReceiver(3, 15.0f, 10.0f));
  receivers.Add(PositionsReceiver(4, 5.0f, 5.0f));
  MAP_BLOCK_LIST blocks;
  auto b = std::make_unique<MAP_BLOCK>();
  b->id = BLOCK_ID::FromValue(5);
  blocks.Add(std::move(b));
  for (int i = 0; i < 2; ++i)
    UpdateRadioPoint(receivers.Get(i)->points.FindOrAdd(5, 1.0), PositionsPacket('G', 12, 5, 120), 1.0);
  EstimationSettings s = PositionsSettings();
  s.cell = 2.0f;
  // With an empty calibration no ring is drawn and the grid stays all zero. Zeros do not count as
  // ties, or maxima[0] would be the last cell; both maxima remain at index 0. The centre of that
  // cell is (0 + 0.5) * 2 m = 1 m on both axes.
  EstimatePositions(receivers, blocks, radio::LevelDistanceTable{}, s, 1.0);
  const MAP_BLOCK& block = *blocks.Get(0);
  EXPECT_EQ(block.contributors, 2u);
  EXPECT_EQ(block.maxima[0], 0);
  EXPECT_FLOAT_EQ(block.estimate_x, 1.0f);
  EXPECT_FLOAT_EQ(block.estimate_y, 1.0f);
}

TEST(PositionMap, FortyContributorsUseThirtyTwoMaxima) {
  MAP_TDVE_LIST receivers;
  MAP_BLOCK_LIST blocks;
  auto b = std::make_unique<MAP_BLOCK>();
  b->id = BLOCK_ID::FromValue(5);
  blocks.Add(std::move(b));
  for (int i = 0; i < 40; ++i) {
    receivers.Add(PositionsReceiver(static_cast<uint8_t>(i + 1), 2.0f + 0.6f * i, 10.0f));
    UpdateRadioPoint(receivers.Get(i)->points.FindOrAdd(5, 1.0), PositionsPacket('G', 12, 5, 120), 1.0);
  }
  // No cell has a negative index, so -7 left in any entry would show that the run had neither
  // cleared nor filled it.
  blocks.Get(0)->maxima.fill(-7);
  EstimatePositions(receivers, blocks, PositionsCalibration(), PositionsSettings(), 1.0);
  const MAP_BLOCK& block = *blocks.Get(0);
  // The count of contributors is not cut to the 32 maxima. Dividing by 40 in place of 32 would
  // pull the estimate towards the corner, so the divisor has to be the number of maxima used.
  EXPECT_EQ(block.contributors, 40u);
  for (int v : block.maxima) EXPECT_NE(v, -7) << "all 32 maxima were cleared and used";
  // The mean runs over the 32 entries.
  double cols = 0, rows = 0;
  for (int v : block.maxima) {
    cols += v % block.cols;
    rows += v / block.cols;
  }
  // The mean keeps its fraction, and half a cell is added to go from a cell's edge to its centre.
  // A mean column of 12.25 with cells of 1 m gives 12.75 m.
  EXPECT_FLOAT_EQ(block.estimate_x, static_cast<float>(cols / 32) * 1.0f + 0.5f);
  EXPECT_FLOAT_EQ(block.estimate_y, static_cast<float>(rows / 32) * 1.0f + 0.5f);
}

TEST(PositionMap, TheEstimationTellsWhyItDidNotRun) {
  const radio::LevelDistanceTable cal = PositionsCalibration();
  MAP_TDVE_LIST receivers;
  MAP_BLOCK_LIST blocks;
  // The checks run in a fixed order: receivers first, then blocks, then the distance tables. The
  // test adds one missing thing at a time, so each status can appear only once the earlier
  // conditions are met.
  EXPECT_EQ(EstimatePositions(receivers, blocks, cal, PositionsSettings(), 1.0).status, "Не добавлены блоки ТДВ-Э...");
  receivers.Add(PositionsReceiver(3, 1, 1));
  EXPECT_EQ(EstimatePositions(receivers, blocks, cal, PositionsSettings(), 1.0).status,
            "Не выбраны радиоблоки для анализа...");
  auto b = std::make_unique<MAP_BLOCK>();
  blocks.Add(std::move(b));
  EstimationSettings s = PositionsSettings();
  s.cell = 0.09f;
  EXPECT_EQ(EstimatePositions(receivers, blocks, cal, s, 1.0).status, "Ошибка кэширования...");
  s.cell = 1.0f;
  s.scale = 0;
  EXPECT_EQ(EstimatePositions(receivers, blocks, cal, s, 1.0).status, "Ошибка кэширования...");
  // The status is empty once the tables can be built, even though the receiver has heard nothing.
  // An estimation with nothing to move is not an error.
  EXPECT_EQ(EstimatePositions(receivers, blocks, cal, PositionsSettings(), 1.0).status, "");
}

TEST(PositionMap, APointHeardLongAgoCountsOnlyWithinSixtyDays) {
  // Times are in days. At 59 days the old point still contributes beside the new one, and at 61
  // days only the new one is left.
  for (const auto& [age, counted] : {std::pair{59.0, 2u}, std::pair{61.0, 1u}}) {
    MAP_TDVE_LIST receivers;
    receivers.Add(PositionsReceiver(3, 10.0f, 10.0f));
    receivers.Add(PositionsReceiver(4, 20.0f, 10.0f));
    MAP_BLOCK_LIST blocks;
    auto b = std::make_unique<MAP_BLOCK>();
    b->id = BLOCK_ID::FromValue(5);
    blocks.Add(std::move(b));
    const double now = 50000;
    // The level is set directly, without UpdateRadioPoint, so this point is not marked fresh. The
    // run is started by the other receiver's packet, and the old point can only join it.
    RADIOPOINT& old = receivers.Get(1)->points.FindOrAdd(5, now - age);
    old.level = 120;
    UpdateRadioPoint(receivers.Get(0)->points.FindOrAdd(5, now), PositionsPacket('G', 12, 5, 120), now);
    EstimatePositions(receivers, blocks, PositionsCalibration(), PositionsSettings(), now);
    EXPECT_EQ(blocks.Get(0)->contributors, counted) << age;
  }
}

TEST(PositionMap, SectionsGiveBackReceiversBlocksAndCalibration) {
  testsupport::TempDir dir;
  MAP_TDVE_LIST receivers;
  auto r = PositionsReceiver(7, 12.25f, 3.5f);
  r->info.Source = 254;
  std::strcpy(r->info.ServerName, "Сервер на крыше");
  std::strcpy(r->info.TdveName, "ТДВ-Э подвал");
  receivers.Add(std::move(r));
  receivers.Add(PositionsReceiver(9, 1.0f, 2.0f));
  MAP_BLOCK_LIST blocks;
  auto b = std::make_unique<MAP_BLOCK>();
  b->id = BLOCK_ID::FromValue(1234 + 15 * 65536);
  b->kind = 5;
  b->x = 4.5f;
  b->y = 6.25f;
  b->estimate_x = 4.0f;
  b->estimate_y = 6.0f;
  b->last_time = 46000.5;
  blocks.Add(std::move(b));
  radio::LevelDistanceTable five{};
  SetCalibrationPoints(five, {{120, 5, 1, 1}, {100, 8, 1, 1}, {90, 10, 1, 1}, {80, 12, 1, 1}, {60, 20, 2, 2}});
  const radio::LevelDistanceTable three = PositionsCalibration();
  {
    TFastIniFile ini(dir.File("params.ini"));
    receivers.Save(ini, kReceiversSection);
    blocks.Save(ini, kBlocksSection);
    SaveCalibrationPoints(ini, kRadioPosSection, five);
    // Three points saved over five: the two left behind do not come back.
    radio::LevelDistanceTable t = three;
    // The new points replace what the table held. In the file, though, entries 3 and 4 from the
    // earlier save of five points have to be cleared or ignored, or levels 80 and 60 would return
    // as extra points.
    SetCalibrationPoints(t, {{120, 5, 1, 1}, {100, 8, 1, 1}, {60, 20, 2, 2}});
    SaveCalibrationPoints(ini, kRadioPosSection, t);
    RadioPosSettings s;
    s.scale = 0.05f;
    s.cell = 0.5f;
    s.mode = 1;
    s.log = true;
    SaveRadioPosSettings(ini, kRadioPosSection, s);
    ASSERT_TRUE(ini.Save());
  }
  const TFastIniFile ini(dir.File("params.ini"));
  const auto loaded_receivers = MAP_TDVE_LIST::Load(ini, kReceiversSection);
  ASSERT_EQ(loaded_receivers.size(), 2u);
  EXPECT_EQ(loaded_receivers[0]->info.Source, 254);
  EXPECT_EQ(loaded_receivers[0]->info.Address, 7);
  EXPECT_STREQ(loaded_receivers[0]->info.ServerName, "Сервер на крыше");
  EXPECT_STREQ(loaded_receivers[0]->info.TdveName, "ТДВ-Э подвал");
  EXPECT_FLOAT_EQ(loaded_receivers[0]->x, 12.25f);
  EXPECT_FLOAT_EQ(loaded_receivers[0]->y, 3.5f);
  EXPECT_EQ(loaded_receivers[1]->info.Address, 9);
  const auto loaded_blocks = MAP_BLOCK_LIST::Load(ini, kBlocksSection);
  ASSERT_EQ(loaded_blocks.size(), 1u);
  EXPECT_EQ(loaded_blocks[0]->id.Value(), 1234u + 15u * 65536u);
  EXPECT_EQ(loaded_blocks[0]->kind, 5);
  EXPECT_FLOAT_EQ(loaded_blocks[0]->x, 4.5f);
  EXPECT_FLOAT_EQ(loaded_blocks[0]->y, 6.25f);
  EXPECT_FLOAT_EQ(loaded_blocks[0]->estimate_x, 4.0f);
  EXPECT_FLOAT_EQ(loaded_blocks[0]->estimate_y, 6.0f);
  EXPECT_DOUBLE_EQ(loaded_blocks[0]->last_time, 46000.5);
  radio::LevelDistanceTable back{};
  LoadCalibrationPoints(ini, kRadioPosSection, back);
  const auto points = CalibrationPointsOf(back);
  // The points come back from the highest level down, so the third is level 60.
  ASSERT_EQ(points.size(), 3u);
  EXPECT_EQ(points[2], (CalibrationPoint{60, 20, 2, 2}));
  RadioPosSettings s;
  LoadRadioPosSettings(ini, kRadioPosSection, s);
  EXPECT_FLOAT_EQ(s.scale, 0.05f);
  EXPECT_FLOAT_EQ(s.cell, 0.5f);
  EXPECT_EQ(s.mode, 1);
  EXPECT_FALSE(s.log) << "the log always starts off";
}

// A count, identifier or number the window never writes refuses its part
// naming the line (never cut to the most the window keeps, wrapped to 24
// bits, or read as 0); a missing key is 0.
TEST(PositionMap, ADamagedNumberRefusesItsPartNamingTheLineAndMissingKeysGiveZeros) {
  const struct {
    const char* bytes;
    int line;
  } refused[] = {
      {"[MAPRADIOBLOCKLIST]\r\nCntBlk=2000000000\r\n", 2},
      {"[MAPRADIOBLOCKLIST]\r\nCntBlk=1\r\nId0=99999999\r\n", 3},
      {"[MAPRADIOBLOCKLIST]\r\nCntBlk=1\r\nRPosX0=nan\r\n", 3},
      {"[MAPTDVELIST]\r\nCnt=-5\r\n", 2},
      {"[MAPTDVELIST]\r\nCnt=1\r\nRufAdr0=3\r\nPosX0=nan\r\nPosY0=1e300\r\n", 4},
      {"[RadioPos]\r\nScale=inf\r\n", 2},
      {"[RadioPos]\r\nDistPW=999999\r\n", 2},
      {"[RadioPos]\r\nRecLev0=120\r\nRecDist0=900000000\r\nRecZN0=1e30\r\nRecZF0=5\r\n", 3},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.bytes);
    TFastIniFile ini("", true);
    ini.LoadFromBytes(r.bytes);
    foundation::SavedFileCheck check("/d/params.ini", r.bytes);
    // The four loaders share one check, as a window loading its whole file would. The damaged part
    // must name its line, and the parts that are absent from the text must neither fill their
    // results nor replace that error.
    EXPECT_TRUE(MAP_BLOCK_LIST::Load(ini, kBlocksSection, &check).empty());
    EXPECT_TRUE(MAP_TDVE_LIST::Load(ini, kReceiversSection, &check).empty());
    radio::LevelDistanceTable cal{};
    LoadCalibrationPoints(ini, kRadioPosSection, cal, &check);
    EXPECT_EQ(cal[128].Level, 0);
    RadioPosSettings s;
    // No text holds a scale of 7, so finding it afterwards shows that the load left the settings
    // alone and did not store half of a refused section.
    s.scale = 7;
    LoadRadioPosSettings(ini, kRadioPosSection, s, &check);
    EXPECT_FLOAT_EQ(s.scale, 7.0f);
    EXPECT_NE(check.error().find("Файл /d/params.ini не загружен: неверное значение в строке " + std::to_string(r.line)),
              std::string::npos)
        << check.error();
    ini.LoadFromBytes({});
  }
  TFastIniFile ini("", true);
  // 16777215 is 0xFFFFFF, the largest identifier of 24 bits, and it is accepted. Together with the
  // refused 99999999 above this shows that the limit is tested before the value is narrowed.
  ini.LoadFromBytes("[MAPRADIOBLOCKLIST]\r\nCntBlk=1\r\nId0=16777215\r\n");
  const auto blocks = MAP_BLOCK_LIST::Load(ini, kBlocksSection);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0]->id.Value(), 0xFFFFFFu);
  EXPECT_EQ(blocks[0]->kind, 0) << "no Type key: kind 0";
  ini.LoadFromBytes({});
}

TEST(PositionMap, AFarZoneOfAnyLengthIsSummedIn64Bits) {
  radio::LevelDistanceTable cal{};
  // A far zone of 900000 km: the sums run in 64 bits.
  MAP_TDVE_LIST receivers;
  receivers.Add(PositionsReceiver(3, 1.0f, 1.0f));
  MAP_BLOCK_LIST blocks;
  auto b = std::make_unique<MAP_BLOCK>();
  b->id = BLOCK_ID::FromValue(5);
  blocks.Add(std::move(b));
  radio::LevelDistanceTable far = cal;
  // 900000000 m is 9 * 10^10 cm, over twenty times what 32 unsigned bits can hold. A sum that
  // wrapped would put the ring's outer edge in the wrong place and could leave the grid empty.
  far[127] = {127, 1.0f, 0.5f, 900000000.0f};
  UpdateRadioPoint(receivers.Get(0)->points.FindOrAdd(5, 1.0), PositionsPacket('G', 12, 5, 127), 1.0);
  EstimatePositions(receivers, blocks, far, PositionsSettings(), 1.0);
  EXPECT_EQ(blocks.Get(0)->contributors, 1u);
  EXPECT_GT(*std::max_element(blocks.Get(0)->grid.begin(), blocks.Get(0)->grid.end()), 0);
}

TEST(TdveCalibrationFile, PointsUpToTheFirstZeroLevelGoAndComeBack) {
  testsupport::TempDir dir;
  // The third point has level 0, which ends the list. Neither it nor the point at level 60 behind
  // it is written, so the file has sections 0 and 1 only.
  const std::vector<CalibrationPoint> points = {{120, 5.5f, 1.25f, 1.0f}, {100, 8, 1, 1}, {0, 3, 3, 3}, {60, 20, 2, 2}};
  ASSERT_TRUE(SaveTdveFile(dir.File("a.tdve"), points, nullptr));
  std::ifstream in(dir.File("a.tdve"));
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("[0]"), std::string::npos);
  EXPECT_NE(text.str().find("[1]"), std::string::npos);
  EXPECT_EQ(text.str().find("[2]"), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("D=5.500000"), std::string::npos) << text.str();
  std::string error;
  const auto back = LoadTdveFile(dir.File("a.tdve"), &error);
  ASSERT_TRUE(back.has_value()) << error;
  EXPECT_EQ(*back, (std::vector<CalibrationPoint>{points[0], points[1]}));
  // Sections are read in order from 0, and the first one missing ends the reading. A later section
  // on its own therefore gives no points, even with a valid level.
  EXPECT_TRUE(ParseTdveBytes("[1]\r\nL=5\r\n").empty()) << "without section 0 nothing is read";
  EXPECT_FALSE(LoadTdveFile(dir.File("missing.tdve"), &error).has_value());
  EXPECT_FALSE(error.empty());
}

TEST(TdveCalibrationFile, AWriteThatFailsHalfWayKeepsTheOldFile) {
  testsupport::TempDir dir;
  const std::string path = dir.File("b.tdve");
  ASSERT_TRUE(SaveTdveFile(path, {{120, 5, 1, 1}}, nullptr));
  {
    // The fault applies to this path only while the object lives, so the load after the block
    // reads normally. The new list differs from the old in level and in length, which means that
    // any mixture of the two files would fail the comparison.
    testsupport::ScopedWriteFault fault(path, 10);
    std::string error;
    EXPECT_FALSE(SaveTdveFile(path, {{90, 9, 1, 1}, {80, 10, 1, 1}}, &error));
    EXPECT_FALSE(error.empty());
  }
  const auto back = LoadTdveFile(path, nullptr);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, (std::vector<CalibrationPoint>{{120, 5, 1, 1}}));
}

TEST(TdveCalibrationFile, TheLargestFileLoadsWholeAndALargerOneIsRefused) {
  testsupport::TempDir dir;
  std::vector<CalibrationPoint> points;
  // The levels run from 250 down to 151, so none is 0 and the list is not cut short. Distances are
  // multiples of 0.5 and the zones are 0.25 and 0.75, values that six decimals and a float hold
  // exactly, so the points can be compared for equality.
  for (int i = 0; i < 100; ++i)
    points.push_back({static_cast<uint8_t>(250 - i), 0.5f * static_cast<float>(i + 1), 0.25f, 0.75f});
  ASSERT_TRUE(SaveTdveFile(dir.File("full.tdve"), points, nullptr));
  // (Its load time is the benchmark's BM_TdveFileLoad.)
  const auto back = LoadTdveFile(dir.File("full.tdve"), nullptr);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, points);
  // A file far larger than any calibration is refused with a reason.
  std::ofstream(dir.File("huge.tdve")) << std::string(kMaxCalibrationFileBytes + 1, ' ');
  std::string error;
  // The file is one byte over the limit. The temporary stream that wrote it was closed at the end
  // of its statement, so the full size is on disk before this load.
  EXPECT_FALSE(LoadTdveFile(dir.File("huge.tdve"), &error).has_value());
  EXPECT_FALSE(error.empty());
}

}  // namespace
