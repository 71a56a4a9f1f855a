// The TEM-106 session against the simulated meter on a pseudo-terminal:
// the current-values read, the same grid from the dumps, dump files equal
// to the meter's memories, the faults an exchange retries, an answer whose
// LEN is too long, the daily archive read round the ring and the searches
// by date.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/program_globals.h"
#include "heat/tem106_session.h"
#include "sim/controller_sim.h"
#include "sim/tem106_meter_sim.h"
#include "support/meter_line_test.h"

namespace {

constexpr int kTem106Com = 83;

struct Tem106RecordingHost : heat::Tem106Host {
  void Report(const std::string& text) override { lines.push_back(text); }
  void ProcessMessages() override {}
  int Count(const std::string& text) const {
    int n = 0;
    for (const std::string& line : lines) n += line.find(text) != std::string::npos;
    return n;
  }
  std::vector<std::string> lines;
};

std::string Tem106FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class Tem106Pty : public testsupport::MeterLineTest<sim::Tem106Meter, kTem106Com> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(MeterLineTest::SetUp());
    DataFolder = dir_.path();
    // The meter answers on the wall clock and a loaded machine may hold it
    // up: the reads that must come keep a time-out that rides that out.
    connection_.SetTimeout(sim::kLoadedMachineAnswerMs);
    session_ = std::make_unique<heat::Tem106Session>(&connection_, &host_, kTem106Com, 7, dir_.path(), "5");
    ASSERT_TRUE(session_->InitChannel());
  }
  void SetFault(sim::Tem106Meter::Fault fault, int count) {
    std::lock_guard<std::mutex> lock(mutex_);
    meter_.fault = fault;
    meter_.fault_count = count;
  }
  sim::Tem106Meter Meter() {
    std::lock_guard<std::mutex> lock(mutex_);
    return meter_;
  }

  Tem106RecordingHost host_;
  std::unique_ptr<heat::Tem106Session> session_;
};

TEST_F(Tem106Pty, CurrentValuesFromTheMeterAndFromTheDumpsAgree) {
  EXPECT_EQ(session_->Caption.rfind("Теплосчетчик ТЭМ-106 №5 [", 0), 0u) << session_->Caption;
  EXPECT_EQ(host_.lines.front(), "Канал связи инициализирован успешно.");
  ASSERT_TRUE(session_->ReadCurrent(false));
  EXPECT_TRUE(session_->ConfigRead);
  EXPECT_EQ(host_.lines.back(), "5 Read diam is successfull");
  EXPECT_EQ(session_->Data.systems, 2);
  EXPECT_EQ(session_->Data.serial, 12345u);
  EXPECT_DOUBLE_EQ(session_->Data.volumes[0], 12.25 / 100);
  const auto from_meter = heat::Tem106CurrentCells(session_->Data, session_->Variant);
  EXPECT_EQ(from_meter[3][1], "12345");
  EXPECT_EQ(from_meter[16][1], "70.50");
  EXPECT_EQ(from_meter[16][7], "-");
  const auto errors = session_->ReadErrors(false);
  ASSERT_TRUE(errors.has_value());
  EXPECT_EQ((*errors)[0], 0x81);

  // A second read starts at the values.
  const int before = Meter().requests;
  ASSERT_TRUE(session_->ReadCurrent(false));
  EXPECT_EQ(Meter().requests - before, 31 - 8);

  ASSERT_TRUE(session_->DumpMemory(heat::Tem106Dump::kMem128));
  ASSERT_TRUE(session_->DumpMemory(heat::Tem106Dump::kMem2K));
  const sim::Tem106Meter meter = Meter();
  EXPECT_EQ(Tem106FileBytes(session_->DumpFile(heat::Tem106Dump::kMem128)),
            std::string(meter.mem128.begin(), meter.mem128.end()));
  EXPECT_EQ(Tem106FileBytes(session_->DumpFile(heat::Tem106Dump::kMem2K)),
            std::string(meter.mem2k.begin(), meter.mem2k.end()));
  EXPECT_EQ(host_.lines.back(), "Память таймера 2К прочитана успешно.");
  EXPECT_NE(session_->DumpFile(heat::Tem106Dump::kMem2K).find("TEM-106-TIMER2K-83-5.dat"), std::string::npos);

  heat::Tem106Session from_files(&connection_, &host_, kTem106Com, 7, dir_.path(), "5");
  ASSERT_TRUE(from_files.ReadCurrent(true));
  EXPECT_EQ(heat::Tem106CurrentCells(from_files.Data, from_files.Variant), from_meter);
  const auto file_errors = from_files.ReadErrors(true);
  ASSERT_TRUE(file_errors.has_value());
  EXPECT_EQ(*file_errors, *errors);
}

TEST_F(Tem106Pty, MissingDumpFileIsReported) {
  heat::Tem106Session from_files(&connection_, &host_, kTem106Com, 7, dir_.path() + "/none", "5");
  EXPECT_FALSE(from_files.ReadCurrent(true));
  EXPECT_EQ(host_.Count("Не могу прочитать файл: "), 1);
  EXPECT_EQ(host_.lines.back(), "5 Error reading version");
  EXPECT_FALSE(from_files.ConfigRead);
}

TEST_F(Tem106Pty, FaultsAreRetriedAndReported) {
  const struct {
    sim::Tem106Meter::Fault fault;
    const char* text;
  } kCases[] = {
      {sim::Tem106Meter::Fault::kWrongChecksum, "Неверная контрольная сумма ! ["},
      {sim::Tem106Meter::Fault::kGarbled, "Неверная сигнатура блока (должна быть 0xAA) ["},
      {sim::Tem106Meter::Fault::kShort, "байт, ожидали 9 байт - выполняем повтор..."},
      {sim::Tem106Meter::Fault::kSilent, "Получено 0 байт, ожидали 7 байт - выполняем повтор..."},
  };
  for (const auto& c : kCases) {
    host_.lines.clear();
    SetFault(c.fault, 2);
    std::array<uint8_t, 2> version{};
    EXPECT_TRUE(session_->ReadMem2K(5, 360, 2, version.data())) << c.text;
    EXPECT_EQ(host_.Count(c.text), 2) << c.text;
    EXPECT_EQ(version[1], 0x01);
  }
  // Always silent: 20 attempts, then the read fails. Nothing is to come, so
  // each attempt is given up sooner.
  host_.lines.clear();
  connection_.SetTimeout(100);
  SetFault(sim::Tem106Meter::Fault::kSilent, -1);
  uint8_t byte = 0;
  EXPECT_FALSE(session_->ReadMem128(5, 0, 1, &byte));
  EXPECT_EQ(host_.Count("выполняем повтор"), 20);
}

// LEN 0x50 is reported and taken as 64 data bytes; the caller's two-byte
// buffer gets no more than its two bytes.
TEST_F(Tem106Pty, TooLongLenNeverWritesPastTheBuffer) {
  SetFault(sim::Tem106Meter::Fault::kLongLen, 1);
  std::array<uint8_t, 4> guarded{0xEE, 0xEE, 0xEE, 0xEE};
  EXPECT_TRUE(session_->ReadMem2K(5, 360, 2, guarded.data()));
  EXPECT_EQ(host_.Count("Неверное значение поля LEN: 80, а максимальное значение 64 ! ["), 1);
  EXPECT_EQ(host_.Count("Неверная контрольная сумма"), 1);
  EXPECT_EQ(guarded[2], 0xEE);
  EXPECT_EQ(guarded[3], 0xEE);
  std::array<uint8_t, 64> data{};
  std::array<uint8_t, 3> request{0x01, 0x68, 0x02};
  EXPECT_TRUE(session_->Exchange(5, heat::kTem106ReadMem2K, request, std::span<uint8_t>(data.data(), 0)));
}

TEST_F(Tem106Pty, ArchiveWrapsRoundTheRingAndGrowsTheGrid) {
  ASSERT_TRUE(session_->ReadCurrent(false));
  EXPECT_EQ(session_->DayPointerRecord(), 100);
  std::vector<int> shown;
  session_->ReadArchive(300, 100, [&](int n, const heat::TEM106_ARCH_RECORD& record) {
    shown.push_back(n);
    EXPECT_TRUE(heat::Tem106RecordSumOk(record));
    EXPECT_EQ(heat::Tem106RecordDate(record), Meter().RecordDay(n)) << n;
  });
  ASSERT_EQ(shown.size(), 100u);
  EXPECT_EQ(shown[67], 367);
  EXPECT_EQ(shown[68], 0);
  EXPECT_EQ(shown.back(), 31);
  EXPECT_EQ(host_.Count(" Archive record OK KS=OK"), 100);
  // A number outside the ring reads its one record, then stops.
  host_.lines.clear();
  int count = 0;
  session_->ReadArchive(400, 5, [&](int, const heat::TEM106_ARCH_RECORD&) { ++count; });
  EXPECT_EQ(count, 1);
  EXPECT_EQ(host_.lines.back(), "RecNum==-1 !!!");
}

TEST_F(Tem106Pty, SearchesByDate) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    meter_.day_pointer = 0;  // record 367 is today, the ring in date order
    meter_.Build();
  }
  ASSERT_TRUE(session_->ReadCurrent(false));
  const int in_second = Meter().RecordDay(300);
  int result = -1, range = 0;
  ASSERT_TRUE(session_->FindDayRecord1(in_second, &result, &range));
  EXPECT_EQ(result, 300);
  EXPECT_EQ(range, 2);
  EXPECT_EQ(host_.lines.back(), "Find 2=300");
  ASSERT_TRUE(session_->FindDayRecord1(Meter().RecordDay(17), &result, &range));
  EXPECT_EQ(host_.lines.back(), "Find 1=17");
  EXPECT_FALSE(session_->FindDayRecord1(heat::Tem106CalendarDate(2001, 1, 1), &result, &range));
  EXPECT_EQ(result, -1);

  // Search 2 starts at the record before the pointer for today's date.
  host_.lines.clear();
  ASSERT_TRUE(session_->FindDayRecord2(heat::Tem106CalendarDate(2026, 12, 13), &result));
  EXPECT_EQ(result, 367);
  EXPECT_NE(host_.lines.front().find("LastRecNum=367  CurDate=13.12.2026  SearchingDate=13.12.2026  DateDiff=0  "
                                     "RecNum=367  FoundDate=13.12.2026"),
            std::string::npos)
      << host_.lines.front();
  ASSERT_TRUE(session_->FindDayRecord2(Meter().RecordDay(200), &result));
  EXPECT_EQ(result, 200);
  // A date more than a ring before today: no record to start at.
  host_.lines.clear();
  ASSERT_TRUE(session_->FindDayRecord2(Meter().RecordDay(0) - 10, &result));
  EXPECT_EQ(result, -1);
  EXPECT_EQ(host_.lines.back(), "RecNum==-1");
}

}  // namespace
