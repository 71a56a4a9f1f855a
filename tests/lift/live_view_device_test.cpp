// The live view of the safety devices against the simulated block on an
// in-memory controller line: 350 samples and the stop, run-on, the
// recorded trip log and floor file, the ИФГЗ full scale, the floor counted
// from the РТО signal, and browsing a record page by page.

#include <gtest/gtest.h>

#include <string>

#include "lift/live_view.h"
#include "lift/trip_log.h"
#include "support/temp_dir.h"
#include "zfr_fixture.h"

namespace {

using lifttest::ZfrOnLine;
using Result = lift::LiveView::TickResult;

class LiveViewOnLine : public ZfrOnLine {
 protected:
  void SetUp() override {
    ZfrOnLine::SetUp();
    view.link = &link();
    view.record_path = dir.File("Адрес5.ig");
    view.floor_path = dir.File("floor.dat");
  }
  testsupport::TempDir dir;
  lift::LiveView view;
};

TEST_F(LiveViewOnLine, StopsAfter350SamplesAndRecordsThem) {
  With([](sim::ZfrState& s) {
    s.ig_raw = 55;
    s.ig_flags = 0x08;
  });
  EXPECT_EQ(view.Tick(), Result::kIdle);
  view.record = true;
  view.Start();
  EXPECT_TRUE(view.RecordOpen());
  for (int i = 0; i < 349; ++i) ASSERT_EQ(view.Tick(), Result::kSample) << i;
  EXPECT_EQ(view.Tick(), Result::kStopped);
  EXPECT_FALSE(view.Running());
  EXPECT_FALSE(view.RecordOpen());
  EXPECT_EQ(view.values[0], 200);
  EXPECT_EQ(view.flags[349], 0x08);
  EXPECT_EQ(testsupport::ReadFileBytes(view.record_path).size(), 350u * 16);
  EXPECT_EQ(testsupport::ReadFileBytes(view.floor_path).size(), 350u);

  // The record reads back as an ИГ live-record trip log.
  lift::TripLog log;
  ASSERT_EQ(lift::LoadTripLogFile(view.record_path, true, log), lift::TripLoadResult::kLoaded);
  ASSERT_EQ(log.samples.size(), 350u);
  EXPECT_EQ(log.samples[10].value, 200);
  EXPECT_TRUE(log.samples[10].signal_b);

  // A silent block: the position stays.
  view.Start();
  With([](sim::ZfrState& s) { s.answers_left = 0; });
  EXPECT_EQ(view.Tick(), Result::kNoAnswer);
  EXPECT_EQ(view.position, 0);
}

TEST_F(LiveViewOnLine, RunOnPauseAndTheIfgzFullScale) {
  view.ig = false;
  view.loop = true;
  With([](sim::ZfrState& s) { s.speed1 = 128; });
  view.Start();
  for (int i = 0; i < 351; ++i) ASSERT_EQ(view.Tick(), Result::kSample);
  EXPECT_EQ(view.position, 1);
  EXPECT_EQ(view.values[0], 255);
  EXPECT_EQ(lift::LiveIfgzValue(127), 254);
  view.paused = true;
  EXPECT_EQ(view.Tick(), Result::kIdle);
  EXPECT_EQ(view.position, 1);
}

TEST_F(LiveViewOnLine, FloorsFollowTheRtoSignal) {
  view.up = true;
  view.current_floor = 3;
  view.Start();
  const uint8_t rto[] = {0x04, 0x00, 0x04, 0x04, 0x00, 0x00};
  for (uint8_t bits : rto) {
    With([bits](sim::ZfrState& s) { s.ig_flags = bits; });
    ASSERT_EQ(view.Tick(), Result::kSample);
  }
  EXPECT_EQ(view.current_floor, 5);
  EXPECT_EQ(view.floors[0], 3);
  EXPECT_EQ(view.floors[1], 4);
  EXPECT_EQ(view.floors[4], 5);
  view.up = false;
  With([](sim::ZfrState& s) { s.ig_flags = 0x04; });
  view.Tick();
  With([](sim::ZfrState& s) { s.ig_flags = 0x00; });
  view.Tick();
  EXPECT_EQ(view.current_floor, 4);
}

TEST_F(LiveViewOnLine, BrowsingARecordOf500Samples) {
  std::string record, floors;
  for (int i = 0; i < 500; ++i) {
    lift::TripLogRecord r;
    r.Value = static_cast<uint8_t>(i % 256);
    r.Flags = static_cast<uint8_t>(i >= 350 ? 0x04 : 0);
    const auto b = lift::TripRecordBytes(r);
    record.append(b.begin(), b.end());
    floors.push_back(static_cast<char>(1 + i / 100));
  }
  testsupport::WriteFileBytes(view.record_path, record);
  testsupport::WriteFileBytes(view.floor_path, floors);
  ASSERT_TRUE(view.RecordExists());
  EXPECT_EQ(view.BrowseToEnd(), 350);
  EXPECT_EQ(view.browse, 0);
  EXPECT_EQ(view.values[349], 349 % 256);
  EXPECT_EQ(view.floors[349], 4);
  for (int press = 0; press < 2; ++press) {
    EXPECT_EQ(view.BrowseToEnd(), 150);
    EXPECT_EQ(view.browse, 0);
    EXPECT_EQ(view.values[0], 350 % 256);
    EXPECT_EQ(view.flags[0], 0x04);
    EXPECT_EQ(view.values[150], 0);
    EXPECT_EQ(view.floors[0], 4);
  }
  EXPECT_EQ(view.BrowseToStart(), 350);
  EXPECT_EQ(view.values[1], 1);
}

TEST_F(LiveViewOnLine, BrowsingALongRecordReadsItsPages) {
  // 2,000 samples and a floor file that ends at sample 1,200: each page is
  // the record's 350 samples from the browse position, floors past the
  // floor file's end stay empty.
  std::string record, floors;
  for (int i = 0; i < 2000; ++i) {
    lift::TripLogRecord r;
    r.Value = static_cast<uint8_t>(i % 251);
    r.Flags = static_cast<uint8_t>(i % 7);
    const auto b = lift::TripRecordBytes(r);
    record.append(b.begin(), b.end());
    if (i < 1200) floors.push_back(static_cast<char>(1 + i / 100));
  }
  testsupport::WriteFileBytes(view.record_path, record + "cut");
  testsupport::WriteFileBytes(view.floor_path, floors);
  for (int page = 0; page < 5; ++page) EXPECT_EQ(view.BrowseToEnd(), 350) << page;
  EXPECT_EQ(view.browse, 1400);
  EXPECT_EQ(view.BrowseToEnd(), 250);  // the last page, the cut record left out
  EXPECT_EQ(view.browse, 1400);
  EXPECT_EQ(view.values[0], 1750 % 251);
  EXPECT_EQ(view.flags[249], 1999 % 7);
  EXPECT_EQ(view.values[250], 0);
  EXPECT_EQ(view.floors[0], 0);
  EXPECT_EQ(view.BrowseToStart(), 350);
  EXPECT_EQ(view.browse, 1050);
  EXPECT_EQ(view.values[349], 1399 % 251);
  EXPECT_EQ(view.floors[149], 1 + 1199 / 100);
  EXPECT_EQ(view.floors[150], 0);
}

}  // namespace
