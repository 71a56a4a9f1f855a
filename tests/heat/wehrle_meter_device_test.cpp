// The Wehrle "Энергоучет-1" frames and texts, the poll, the writes and the
// answer-length faults against the simulated meter on a pseudo-terminal,
// the address search thread, and the registry instruments' address rules
// and link test.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "heat/meter_view.h"
#include "heat/wehrle_meter.h"
#include "registry_meter_line.h"
#include "sim/wehrle_meter_sim.h"
#include "support/meter_line_test.h"
#include "support/event_pump.h"

namespace {

// Exercises the Wehrle support from raw frames up to the registry instruments. Frame tests need no
// port; the WehrleLine fixture gives its tests a simulated meter, a recording view and a session,
// where OpenPort comes first, Poll turns answers into Texts, edits change the session's copy and a
// write call sends it. The search runs on its own thread over the same connection, and the link
// test builds a new line for each case. WehrleLine tests share the simulator with its responder
// and reach it under a lock.
constexpr int kWehrleCom = 94;

// Keeps what the session tells its window: errors pile up in order and a new caption replaces the
// last, while status and refresh calls are dropped. Tests clear the errors themselves between
// cases.
struct WehrleRecordingView : heat::MeterView {
  void ReportError(const std::string& text) override { errors.push_back(text); }
  void SetStatus(int, const std::string&) override {}
  void SetCaption(const std::string& text) override { caption = text; }
  void Refresh() override {}
  std::vector<std::string> errors;
  std::string caption;
};

// 1 + the sum of the given bytes, as the meter's manual counts it.
uint8_t WehrleManualSum(std::initializer_list<uint8_t> bytes) {
  // Summed wide and cut to the low byte at the end. For the clock request 0xAA + 2 + 0x1D + 1 is
  // 202, and the starting 1 makes 203 = 0xCB.
  unsigned sum = 1;
  for (uint8_t b : bytes) sum += b;
  return static_cast<uint8_t>(sum);
}

TEST(WehrleFrames, RequestsAndTexts) {
  const std::vector<uint8_t> clock = heat::WehrleRequest(2, 285);
  // 23 zero bytes lead the frame and stay out of the sum. Then come 0xAA, the command, the address
  // in three bytes low first (285 is 1D 01 00), the data length, the data, the sum and 0xE5.
  std::vector<uint8_t> expected(23, 0);
  for (uint8_t b : {0xAA, 0x02, 0x1D, 0x01, 0x00, 0x00}) expected.push_back(b);
  expected.push_back(WehrleManualSum({0xAA, 0x02, 0x1D, 0x01, 0x00, 0x00}));
  expected.push_back(0xE5);
  EXPECT_EQ(clock, expected);
  EXPECT_EQ(clock[29], 0xCB);

  // The clock of 2031: the year byte 31; 36 bytes in all.
  const std::array<uint8_t, 5> data = heat::WehrleClockData(2031, 12, 31, 23, 59);
  const std::vector<uint8_t> set = heat::WehrleRequest(0x81, 0x123456, data);
  // 23 leading bytes, 6 up to the length, 5 of data and 2 to close make 36, which puts the sum at
  // index 34.
  ASSERT_EQ(set.size(), 36u);
  EXPECT_EQ(set[25], 0x56);
  EXPECT_EQ(set[27], 0x12);
  EXPECT_EQ(set[28], 5);
  EXPECT_EQ(set[29], 31);
  EXPECT_EQ(set[34], WehrleManualSum({0xAA, 0x81, 0x56, 0x34, 0x12, 5, 31, 12, 31, 23, 59}));

  // The long write sums its last data byte too.
  std::vector<uint8_t> counters(32, 0);
  // With the rest of the data zero, a sum that stopped one byte early would come out 0x40 short.
  counters[31] = 0x40;
  const std::vector<uint8_t> write = heat::WehrleRequest(0x82, 1, counters);
  ASSERT_EQ(write.size(), 63u);
  EXPECT_EQ(write[61], WehrleManualSum({0xAA, 0x82, 1, 0, 0, 32, 0x40}));

  struct Case {
    uint8_t type;
    const char* text;
  };
  // The volume is in thousandths and is cut to one decimal without rounding. Type 1 gives 12345 *
  // 100 = 1234500 and "1234.5"; type 2 gives 123450 and "123.4", not "123.5"; type 7 ends in the
  // same text as type 0.
  for (const Case& c : {Case{1, "1234.5"}, Case{2, "123.4"}, Case{0, "12.3"}, Case{7, "12.3"}})
    EXPECT_EQ(heat::WehrleVolumeText(12345LL * heat::WehrlePulseFactor(c.type)), c.text) << int(c.type);
  EXPECT_EQ(heat::WehrleVolumeText(99), "0.0");
  // The largest 32-bit count times 100 needs 64 bits; a 32-bit product would wrap.
  EXPECT_EQ(heat::WehrleVolumeText(4294967295LL * 100), "429496729.5");
}

class WehrleLine : public testsupport::MeterLineTest<sim::WehrleMeter, kWehrleCom> {
 protected:
  void SetUp() override {
    // A fatal failure in the base returns from the base alone, so without this check the session
    // would be built on a line that is not ready.
    ASSERT_NO_FATAL_FAILURE(MeterLineTest::SetUp());
    session_ = std::make_unique<heat::WehrleSession>(&connection_, &view_, nullptr, kWehrleCom, "285");
    session_->ExchangeTimeOut = 1500;
  }
  // Runs f on the simulator under mutex_. The mutex is not recursive, so f must not call WithMeter
  // again, and an ASSERT inside f ends f, not the test.
  template <class F>
  void WithMeter(F f) {
    std::lock_guard<std::mutex> lock(mutex_);
    f(meter_);
  }

  WehrleRecordingView view_;
  std::unique_ptr<heat::WehrleSession> session_;
};

TEST_F(WehrleLine, PollFillsTheRows) {
  ASSERT_TRUE(session_->OpenPort(heat::kSpeed4800));
  EXPECT_NE(view_.caption.find("Прибор Wehrle №285  ["), std::string::npos);
  ASSERT_TRUE(session_->Poll()) << (view_.errors.empty() ? "" : view_.errors[0]);
  const std::vector<std::string>& t = session_->Texts;
  EXPECT_EQ(t[1], "12:34");
  EXPECT_EQ(t[2], "07/03/2024");
  EXPECT_EQ(t[3], "1234.5 м3 (12345 имп)");
  EXPECT_EQ(t[10], "0.8 м3 (8 имп)");
  EXPECT_EQ(t[11], "10");
  EXPECT_EQ(t[26], "7");
  EXPECT_EQ(t[27], "1");
  EXPECT_EQ(t[28], "А");
  EXPECT_TRUE(session_->DataFresh);
  EXPECT_TRUE(view_.errors.empty());

  // Pulse type 2, class 0; then a class byte of 7 leaves the row alone.
  WithMeter([](sim::WehrleMeter& m) {
    m.pulse_types[0] = 2;
    m.class_byte = 0;
  });
  ASSERT_TRUE(session_->Poll());
  EXPECT_EQ(t[3], "123.4 м3 (12345 имп)");
  EXPECT_EQ(t[28], "B");
  WithMeter([](sim::WehrleMeter& m) { m.class_byte = 7; });
  ASSERT_TRUE(session_->Poll());
  EXPECT_EQ(t[28], "B");
}

TEST_F(WehrleLine, AnswerLengthFaults) {
  ASSERT_TRUE(session_->OpenPort(heat::kSpeed4800));
  session_->ExchangeTimeOut = 400;
  // One byte too many: the count is reported, then no answer.
  WithMeter([](sim::WehrleMeter& m) { m.extra_bytes = 1; });
  EXPECT_FALSE(session_->Poll());
  ASSERT_EQ(view_.errors.size(), 2u);
  EXPECT_EQ(view_.errors[0], "Получено байт: 14 вместо 13");
  EXPECT_EQ(view_.errors[1], "Нет ответа от прибора...");
  // One byte short, and silence: only "no answer".
  for (sim::WehrleMeter::Fault fault : {sim::WehrleMeter::Fault::kShort, sim::WehrleMeter::Fault::kSilent}) {
    view_.errors.clear();
    // Drops bytes left from the last answer, which could otherwise be counted into the next one.
    session_->Channel.Purge();
    WithMeter([fault](sim::WehrleMeter& m) {
      m.extra_bytes = 0;
      m.fault = fault;
      m.fault_count = 1;
    });
    EXPECT_FALSE(session_->Poll());
    ASSERT_EQ(view_.errors.size(), 1u);
    EXPECT_EQ(view_.errors[0], "Нет ответа от прибора...");
  }
  // An answer under a wrong checksum, of another address or with its data
  // spoilt is no answer: no value of it is taken, and neither is the
  // clock set answered so.
  session_->ExchangeTimeOut = 1500;
  for (sim::WehrleMeter::Fault fault : {sim::WehrleMeter::Fault::kWrongChecksum,
                                        sim::WehrleMeter::Fault::kWrongAddress, sim::WehrleMeter::Fault::kGarbled}) {
    SCOPED_TRACE(static_cast<int>(fault));
    view_.errors.clear();
    session_->Channel.Purge();
    WithMeter([fault](sim::WehrleMeter& m) {
      m.fault = fault;
      m.fault_count = -1;
    });
    EXPECT_FALSE(session_->Poll());
    EXPECT_EQ(view_.errors, std::vector<std::string>{"Нет ответа от прибора..."});
    EXPECT_FALSE(session_->DataFresh);
    // Empty because no good answer has yet reached this session, so the good poll must stay after
    // the loop.
    EXPECT_EQ(session_->Texts[1], "");
    EXPECT_EQ(session_->Texts[3], "");
    EXPECT_FALSE(session_->SetClock(2031, 1, 2, 3, 4));
    EXPECT_EQ(session_->Texts[1], "");
    EXPECT_EQ(session_->Texts[2], "");
  }
  WithMeter([](sim::WehrleMeter& m) { m.fault = sim::WehrleMeter::Fault::kNone; });
  session_->Channel.Purge();
  EXPECT_TRUE(session_->Poll());  // the same meter whole
  // The meter had carried out the clock sets above and only its answers were spoilt, so its clock
  // now reads 03:04.
  EXPECT_EQ(session_->Texts[1], "03:04");
}

TEST_F(WehrleLine, WritesReachTheMeter) {
  ASSERT_TRUE(session_->OpenPort(heat::kSpeed4800));
  ASSERT_TRUE(session_->Poll());
  // Counter 1, counted from 0, shows in row 3 + 1. An edit changes the session's copy and marks
  // the row; the volume returns once the write succeeds.
  session_->EditCounter(1, 777);
  EXPECT_EQ(session_->Texts[4], "777 имп ( изменено )");
  ASSERT_TRUE(session_->WriteCounters());
  EXPECT_EQ(session_->Texts[4], "77.7 м3 (777 имп)");
  session_->ClearCounters();
  EXPECT_EQ(session_->Texts[3], "0 имп ( изменено )");
  ASSERT_TRUE(session_->WriteCounters());
  WithMeter([](sim::WehrleMeter& m) {
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(m.counters[i], 0u) << i;
  });

  // Correction 7 shows in row 11 + 7. The four bytes of 0x01020304 = 16909060 all differ, so a
  // byte order slip in one direction would show after the round trip.
  session_->EditCorrection(7, 0x01020304);
  EXPECT_EQ(session_->Texts[18], "16909060 ( изменено )");
  session_->ToggleClass();
  EXPECT_EQ(session_->Texts[28], "B (Изменено)");
  // The class has no write call of its own here; it goes out with the corrections.
  ASSERT_TRUE(session_->WriteCorrections());
  // No answer is awaited: the next poll shows what the meter took.
  ASSERT_TRUE(session_->Poll());
  EXPECT_EQ(session_->Texts[18], "16909060");
  EXPECT_EQ(session_->Texts[28], "B");

  ASSERT_TRUE(session_->SetClock(2031, 1, 2, 3, 4));
  EXPECT_EQ(session_->Texts[1], "03:04");
  EXPECT_EQ(session_->Texts[2], "02/01/2031");
  WithMeter([](sim::WehrleMeter& m) {
    ASSERT_FALSE(m.heard.empty());
    const sim::WehrleMeter::Heard& last = m.heard.back();
    EXPECT_EQ(last.command, 0x81);
    EXPECT_EQ(last.data, (std::vector<uint8_t>{31, 1, 2, 3, 4}));
  });
}

TEST_F(WehrleLine, SearchFindsTheMeterAndBreaks) {
  ASSERT_TRUE(session_->OpenPort(heat::kSpeed4800));
  heat::WehrleSearch search(&connection_);
  // Found runs on the search thread while this one polls, so the list needs its own lock.
  std::mutex found_mutex;
  std::vector<uint32_t> found;
  search.Found = [&](uint32_t address) {
    std::lock_guard<std::mutex> lock(found_mutex);
    found.push_back(address);
  };
  // Three silent addresses come before 285, so the hit must be the fourth request heard.
  search.Start = 282;
  search.End = 282 + 5000;
  search.TimeOut = 1000;
  search.Resume();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::kHungTestMs);
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(found_mutex);
      if (!found.empty()) break;
    }
    ASSERT_LT(std::chrono::steady_clock::now(), deadline);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  search.SetBreak();
  while (!search.Done.load()) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Once the thread has ended, found can be read without its lock, and the locals captured by
  // Found may go out of scope.
  search.TerminateAndWait();
  EXPECT_EQ(found, (std::vector<uint32_t>{285}));
  // The probe in progress ended at the break, long before its time-out
  // would have passed for all 5001 addresses.
  EXPECT_LT(search.Current.load(), 282u + 5000u);
  WithMeter([](sim::WehrleMeter& m) {
    ASSERT_GE(m.heard.size(), 4u);
    EXPECT_EQ(m.heard[0].address, 282u);
    EXPECT_EQ(m.heard[3].address, 285u);
    EXPECT_EQ(m.heard[3].command, 2);
  });
}

TEST_F(WehrleLine, SearchProbesTheWholeRange) {
  ASSERT_TRUE(session_->OpenPort(heat::kSpeed9600));
  // 99 lies just below the range, so no probe is answered and the search has to run to its end.
  WithMeter([](sim::WehrleMeter& m) { m.address = 99; });
  heat::WehrleSearch search(&connection_);
  search.Start = 100;
  search.End = 5100;
  search.TimeOut = 1;
  search.Resume();
  // For 5001 probes this leaves about 48 ms each, far above the 1 ms time-out.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(240);
  while (!search.Done.load()) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  search.TerminateAndWait();
  EXPECT_EQ(search.Current.load(), 5101u);
  // Every address once, in order (the simulator sees all requests).
  const auto heard_all = [this] {
    std::lock_guard<std::mutex> lock(mutex_);
    return meter_.heard.size() >= 5001;
  };
  // The last requests may still be on their way through the pseudo-terminal when the search is
  // done, so the count is awaited before it is compared.
  testsupport::WaitUntil(heard_all);
  WithMeter([](sim::WehrleMeter& m) {
    ASSERT_EQ(m.heard.size(), 5001u);
    for (size_t i = 0; i < m.heard.size(); ++i) ASSERT_EQ(m.heard[i].address, 100 + i);
  });
}

TEST(WehrleInstruments, AddressRules) {
  device_WEHRLE one;
  one.set_addr("285");
  EXPECT_TRUE(one.get_addr().valid);
  EXPECT_EQ(one.number, 285);
  for (const char* bad : {"0", "16777217", "12a", "-5"}) {
    device_WEHRLE d;
    d.set_addr(bad);
    EXPECT_FALSE(d.get_addr().valid) << bad;
    EXPECT_EQ(d.get_addr().error, "Адрес должен быть десятичным числом от 1 до 16777216\r\n") << bad;
  }
  one.step_addr(3);
  EXPECT_EQ(one.number, 288);
  device_WEHRLE2 two;
  two.set_addr("284");
  EXPECT_TRUE(two.get_addr().valid);
  // One step is two numbers here, 284 to 286, because addresses must be even.
  two.step_addr(1);
  EXPECT_EQ(two.number, 286);
  two.set_addr("287");
  EXPECT_FALSE(two.get_addr().valid);
  EXPECT_EQ(two.get_addr().error, "Адрес должен быть десятичным четным числом от 2 до 16777216\r\n");
  EXPECT_EQ(two.number, 286) << "the refused text keeps the last valid number";
  std::string first, last;
  two.addr_range(&first, &last);
  EXPECT_EQ(first, "2");
  EXPECT_EQ(last, "16777216");
}

// The registry's link test takes the meter's own whole clock answer only:
// one under a wrong checksum, of another address or with its data spoilt
// is no answer, however long it is.
TEST(WehrleInstruments, LinkTestTakesOnlyTheMetersOwnWholeAnswer) {
  using Fault = sim::WehrleMeter::Fault;
  const struct {
    const char* name;
    Fault fault;
    int32_t status;
  } cases[] = {
      {"whole", Fault::kNone, kStatusAnswered},
      {"wrong checksum", Fault::kWrongChecksum, kStatusNoAnswer},
      {"another address", Fault::kWrongAddress, kStatusNoAnswer},
      {"data spoilt", Fault::kGarbled, kStatusNoAnswer},
  };
  for (const bool two : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(two ? "Энергоучет-2, " : "Энергоучет-1, ") + c.name);
      // Start values that give away a link test which leaves the status, or on no answer the text,
      // unwritten.
      std::string text = "old";
      int32_t status = kStatusInvalid;
      // Generic, since the two instruments make lines of different types. An ASSERT in it leaves
      // just the lambda; status then stays kStatusInvalid and the check below fails too.
      auto run = [&](auto& line) {
        ASSERT_TRUE(line.ok()) << line.error;
        // Set before the first request: the responder reads it only then.
        line.sim.two = two;
        line.sim.address = 284;
        line.sim.fault = c.fault;
        status = line.device->test_link(line.transceiver.get(), &text);
      };
      if (two) {
        heattest::RegistryMeterLine<device_WEHRLE2, sim::WehrleMeter> line(kWehrleCom, "284");
        run(line);
      } else {
        heattest::RegistryMeterLine<device_WEHRLE, sim::WehrleMeter> line(kWehrleCom, "284");
        run(line);
      }
      EXPECT_EQ(status, c.status);
      if (c.status == kStatusNoAnswer) EXPECT_FALSE(text.empty() || text == "old") << text;
    }
  }
}

}  // namespace
