// Meters put onto the ramps from the heard list and by dragging, and the
// silent marks of the heard list.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "gasstand/meter_placement.h"

namespace {

using namespace gasstand;

uint32_t S(int number) { return 10u << 16 | static_cast<uint32_t>(number); }

class Placement : public ::testing::Test {
 protected:
  Placement() {
    StandPlaces::Hooks hooks;
    hooks.editable = [this](int ramp) { return editable[ramp]; };
    hooks.now = [] { return 1000u; };
    places = std::make_unique<StandPlaces>(*table, hooks);
    places->SetOpenValves(false);
  }
  std::vector<uint32_t> Ramp(int ramp) const {
    std::vector<uint32_t> serials;
    for (int n = 0; n < 8; ++n) serials.push_back(places->Place(ramp, n).Serial);
    return serials;
  }
  void Fill(int ramp, const std::vector<uint32_t>& serials) {
    for (size_t n = 0; n < serials.size(); ++n)
      if (serials[n] != 0) ASSERT_TRUE(places->AssignPlace(ramp, serials[n], static_cast<int>(n)));
  }
  void Hear(int number, int lifetime = kMeterLifetime) {
    const std::vector<uint8_t> packet(26, 0);
    StoreMeterRecord(*table, S(number), packet, TTDVE{});
    table->Records[FindMeterRecord(*table, S(number))].Lifetime = lifetime;
  }

  std::unique_ptr<METER_TABLE> table = std::make_unique<METER_TABLE>();
  bool editable[3] = {false, true, true};
  std::unique_ptr<StandPlaces> places;
};

TEST_F(Placement, DragWithinARampMovesTheOthersUpThenInserts) {
  const uint32_t A = S(1), B = S(2), C = S(3), D = S(4);
  struct Case {
    int from_place;
    int to_row;
    std::vector<uint32_t> expected;
  } cases[] = {
      {0, 2, {B, C, A, D, 0, 0, 0, 0}},
      {3, 0, {D, A, B, C, 0, 0, 0, 0}},
      {1, 1, {A, B, C, D, 0, 0, 0, 0}},  // onto its own row: nothing changes
      {0, 7, {B, C, D, 0, 0, 0, 0, A}},
  };
  for (const Case& c : cases) {
    for (int n = 0; n < 8; ++n) places->ClearPlace(1, n);
    Fill(1, {A, B, C, D});
    const uint32_t dragged = places->Place(1, c.from_place).Serial;
    DropOnRamp(*places, 1, DragSource::Ramp1, dragged, c.to_row);
    EXPECT_EQ(Ramp(1), c.expected) << c.from_place << " -> " << c.to_row;
  }
}

TEST_F(Placement, DropFromTheListOntoAFullRampDropsPlaceEight) {
  std::vector<uint32_t> full;
  for (int n = 1; n <= 8; ++n) full.push_back(S(n));
  Fill(1, full);
  DropOnRamp(*places, 1, DragSource::MeterTable, S(99), 0);
  EXPECT_EQ(Ramp(1), (std::vector<uint32_t>{S(99), S(1), S(2), S(3), S(4), S(5), S(6), S(7)}));
}

TEST_F(Placement, DropsThatChangeNothing) {
  Fill(1, {S(1), S(2), S(3)});
  Fill(2, {S(7)});
  const auto before1 = Ramp(1), before2 = Ramp(2);
  DropOnRamp(*places, 1, DragSource::Ramp2, S(7), 0);  // a meter of the other ramp
  DropOnRamp(*places, 1, DragSource::Ramp1, S(55), 0);  // not on the ramp
  DropOnRamp(*places, 1, DragSource::Ramp1, S(1), 8);   // no such row
  editable[1] = false;                                  // the ramp runs
  DropOnRamp(*places, 1, DragSource::Ramp1, S(1), 2);
  DropOnRamp(*places, 1, DragSource::MeterTable, S(9), 0);
  DropOffRamp(*places, DragSource::Ramp1, S(2));
  AddMetersInRow(*places, 1, S(20));
  EXPECT_EQ(Ramp(1), before1);
  EXPECT_EQ(Ramp(2), before2);

  editable[1] = true;
  DropOffRamp(*places, DragSource::MeterTable, S(2));  // from the list: nothing to take off
  EXPECT_EQ(Ramp(1), before1);
  DropOffRamp(*places, DragSource::Ramp1, S(2));
  EXPECT_EQ(Ramp(1), (std::vector<uint32_t>{S(1), 0, S(3), 0, 0, 0, 0, 0}));
}

TEST_F(Placement, AddFromTheListTakesFreePlacesOnce) {
  Fill(1, {S(1), 0, S(3)});
  EXPECT_EQ(AddMeterToRamp(*places, 1, S(3)), -1) << "already on the ramp";
  EXPECT_EQ(AddMeterToRamp(*places, 1, S(5)), 1);
  EXPECT_EQ(AddMeterToRamp(*places, 1, 0), -1);
  places->ClearPlace(1, 1);

  // Six free places, ten heard meters (two of them already placed): the
  // first six not on the ramp fill them.
  for (int n = 1; n <= 10; ++n) Hear(n);
  EXPECT_EQ(AddAllMetersToRamp(*places, *table, 1), 6);
  EXPECT_EQ(Ramp(1), (std::vector<uint32_t>{S(1), S(2), S(3), S(4), S(5), S(6), S(7), S(8)}));
  EXPECT_EQ(AddAllMetersToRamp(*places, *table, 1), 0) << "no place free";

  editable[2] = false;
  EXPECT_EQ(AddMeterToRamp(*places, 2, S(9)), -1) << "a running ramp";
  EXPECT_EQ(AddAllMetersToRamp(*places, *table, 2), 0);
}

TEST_F(Placement, AddInARowEmptiesTheRampFirst) {
  Fill(2, {S(1), S(2), 0, S(9)});
  AddMetersInRow(*places, 2, S(100));
  EXPECT_EQ(Ramp(2), (std::vector<uint32_t>{S(100), S(101), S(102), S(103), S(104), S(105), S(106), S(107)}));
}

TEST_F(Placement, SilentMarksFollowTheLifetimes) {
  Hear(1);
  Hear(2);
  EXPECT_FALSE(MarkSilentMeters(*table)) << "both heard just now";
  // Silent for 31 s: marked at once.
  table->Records[1].Lifetime = 89;
  EXPECT_TRUE(MarkSilentMeters(*table));
  EXPECT_EQ(table->Records[1].SilentMark, 1);
  table->Records[1].Lifetime = 88;
  EXPECT_FALSE(MarkSilentMeters(*table));
  // Heard again: the lifetime is 120, one tick later 119 clears the mark.
  table->Records[1].Lifetime = 119;
  EXPECT_TRUE(MarkSilentMeters(*table));
  EXPECT_EQ(table->Records[1].SilentMark, 0);
  EXPECT_FALSE(MarkSilentMeters(*table));

  // Several silent for over a minute: each tick repaints once, for the first.
  table->Records[0].Lifetime = 50;
  table->Records[1].Lifetime = 40;
  for (int tick = 0; tick < 3; ++tick) EXPECT_TRUE(MarkSilentMeters(*table));
  EXPECT_EQ(table->Records[0].SilentMark, 1);
  EXPECT_EQ(table->Records[1].SilentMark, 0);
}

}  // namespace
