// The SA-94/2M poll against the simulated meter on a pseudo-terminal: the
// whole read at 2400 baud with even parity, the bytes the meter hears, and
// the report of each fault the poll must survive.

#include <gtest/gtest.h>

#include <termios.h>
#include <unistd.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "heat/meter_view.h"
#include "heat/sa94_session.h"
#include "sim/sa94_meter_sim.h"
#include "support/meter_line_test.h"
#include "support/event_pump.h"

namespace {

constexpr int kSa94Com = 81;

struct Sa94RecordingView : heat::MeterView {
  void ReportError(const std::string& text) override { errors.push_back(text); }
  void SetStatus(int panel, const std::string& text) override { status[panel] = text; }
  void SetCaption(const std::string& text) override { caption = text; }
  void Refresh() override { ++refreshes; }
  std::vector<std::string> errors;
  std::string status[3];
  std::string caption;
  int refreshes = 0;
};

class Sa94Pty : public testsupport::MeterLineTest<sim::Sa94Meter, kSa94Com> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(MeterLineTest::SetUp());
    session_ = std::make_unique<heat::Sa94Session>(&connection_, &view_, kSa94Com, "123456");
    session_->ExchangeTimeOut = 300;
  }
  sim::Sa94Meter Meter() {
    std::lock_guard<std::mutex> lock(mutex_);
    return meter_;
  }
  void SetFault(sim::Sa94Meter::Fault fault) {
    std::lock_guard<std::mutex> lock(mutex_);
    meter_.fault = fault;
  }
  // Waits until the meter heard `n` bytes while awake.
  bool HeardAtLeast(size_t n) {
    return testsupport::WaitUntil([&] { return Meter().heard.size() >= n; });
  }

  Sa94RecordingView view_;
  std::unique_ptr<heat::Sa94Session> session_;
};

TEST_F(Sa94Pty, WholeReadAtTwentyFourHundredEvenParity) {
  EXPECT_EQ(session_->Number, 123456u);
  ASSERT_TRUE(session_->Poll(heat::kSpeed2400));
  EXPECT_TRUE(view_.errors.empty()) << view_.errors[0];
  EXPECT_TRUE(session_->DataFresh);
  EXPECT_EQ(view_.status[0], "Чтение номер 1");
  EXPECT_EQ(view_.status[1], "Данные получены...");
  EXPECT_EQ(view_.caption.rfind("Теплосчетчик SA-94/2M №123456  [", 0), 0u) << view_.caption;
  termios line{};
  ASSERT_EQ(::tcgetattr(pty_.MasterFd(), &line), 0);
  EXPECT_EQ(cfgetospeed(&line), static_cast<speed_t>(B2400));
  // A pseudo-terminal drops the parity bits; the channel's settings keep
  // them.
  int32_t port = 0, speed = 0, stop = 0, parity = 0;
  ASSERT_TRUE(connection_.AdapterGetSettings(&port, &speed, &stop, &parity));
  EXPECT_EQ(speed, heat::kSpeed2400);
  EXPECT_EQ(parity, 2) << "even";
  EXPECT_EQ(stop, 0);

  const struct {
    int row;
    const char* value;
  } rows[] = {{1, "36"},   {2, "34.2"},     {3, "70.5"},     {4, "45.25"},    {6, "25.25"},
              {7, "123.4567"}, {8, "4567.125"}, {9, "1000.5"}, {11, "12:34:56"}, {12, "05/03/24"},
              {13, "86400.5"}, {14, ""},        {15, "0.6"},   {16, "-0.25"}};
  for (const auto& r : rows) EXPECT_EQ(session_->Values[static_cast<size_t>(r.row)], r.value) << r.row;

  // 0x80..0x8F without 0x8D, then the end byte.
  ASSERT_TRUE(HeardAtLeast(16));
  std::vector<uint8_t> expected;
  for (int code = 0x80; code <= 0x8F; ++code)
    if (code != 0x8D) expected.push_back(static_cast<uint8_t>(code));
  expected.push_back(0xFF);
  EXPECT_EQ(Meter().heard, expected);
  EXPECT_FALSE(Meter().awake);

  // The next poll keeps the channel and wakes the meter again.
  ASSERT_TRUE(session_->Poll(heat::kSpeed2400));
  EXPECT_EQ(view_.status[0], "Чтение номер 2");
  EXPECT_EQ(Meter().wake_ups, 2);
}

TEST_F(Sa94Pty, FaultsEndThePollWithTheirTexts) {
  using Fault = sim::Sa94Meter::Fault;
  const struct {
    Fault fault;
    const char* text;
  } cases[] = {
      {Fault::kSilent, "SA-94/2M не найден..."},
      {Fault::kGarbled, "Получено слишком много данных - SA-94/2M не найден..."},
      {Fault::kShort, "Не получены данные от SA-94/2M.."},
  };
  session_->ExchangeTimeOut = 100;
  for (const auto& c : cases) {
    SetFault(c.fault);
    view_.errors.clear();
    EXPECT_FALSE(session_->Poll(heat::kSpeed2400)) << c.text;
    ASSERT_EQ(view_.errors.size(), 1u) << c.text;
    EXPECT_EQ(view_.errors[0], c.text);
    EXPECT_FALSE(session_->DataFresh);
    // The meter may still be awake after a failure: put it to sleep.
    std::lock_guard<std::mutex> lock(mutex_);
    meter_.awake = false;
  }
}

// The table's address text is the meter number taken whole: a text that
// is none wakes no meter (not the one its leading digits or its low 32
// bits would name) and the poll names the range.
TEST_F(Sa94Pty, AnAddressThatIsNoMeterNumberSendsNothingAndNamesTheRange) {
  for (const char* text : {"12x", "abc", "", "1048576", "4294967297", "-1"}) {
    SCOPED_TRACE(text);
    view_.errors.clear();
    heat::Sa94Session session(&connection_, &view_, kSa94Com, text);
    EXPECT_FALSE(session.Poll(heat::kSpeed2400));
    ASSERT_EQ(view_.errors.size(), 1u);
    EXPECT_NE(view_.errors[0].find("от 0 до 1048575"), std::string::npos) << view_.errors[0];
    EXPECT_FALSE(session.Channel.port_open);
  }
  EXPECT_TRUE(Meter().heard.empty());
  heat::Sa94Session highest(&connection_, &view_, kSa94Com, "1048575");
  EXPECT_EQ(highest.Number, 1048575u);
}

TEST_F(Sa94Pty, ChannelThatCannotOpenIsReported) {
  heat::Sa94Session session(&connection_, &view_, 250, "1");
  EXPECT_FALSE(session.Poll(heat::kSpeed2400));
  ASSERT_EQ(view_.errors.size(), 1u);
  EXPECT_EQ(view_.errors[0].rfind("Не удалось инициализировать последовательный порт: ", 0), 0u);
  EXPECT_FALSE(session.Channel.port_open);
}

}  // namespace
