// The VIST poll and front panel against the simulated meter on a
// pseudo-terminal: a whole poll into the rows, the second poll without
// "VER" and "/SYS SPC 0", another meter's network number, a binary reply
// with a wrong checksum, a text reply without its prompt and one that runs
// on, and the display with a key press.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "heat/meter_view.h"
#include "heat/vist_session.h"
#include "sim/vist_meter_sim.h"
#include "support/meter_line_test.h"

namespace {

constexpr int kVistCom = 88;

struct VistRecordingView : heat::MeterView {
  void ReportError(const std::string& text) override { errors.push_back(text); }
  void SetStatus(int panel, const std::string& text) override { status[panel] = text; }
  void SetCaption(const std::string& text) override { caption = text; }
  void Refresh() override {}
  std::vector<std::string> errors;
  std::string status[3];
  std::string caption;
};

class VistPty : public testsupport::MeterLineTest<sim::VistMeter, kVistCom> {
 protected:
  std::unique_ptr<heat::VistSession> Open(const std::string& address) {
    auto session = std::make_unique<heat::VistSession>(&connection_, &view_, kVistCom, address);
    session->ExchangeTimeOut = 300;
    return session;
  }
  template <class F>
  void Change(F change) {
    std::lock_guard<std::mutex> lock(mutex_);
    change(meter_);
  }
  std::vector<std::string> Commands() {
    std::lock_guard<std::mutex> lock(mutex_);
    return meter_.commands;
  }

  VistRecordingView view_;
};

TEST_F(VistPty, WholePollAndTheSecondWithoutVersions) {
  auto session = Open("255:1");
  ASSERT_EQ(session->Poll(heat::kSpeed19200), heat::VistPollResult::kComplete);
  EXPECT_TRUE(view_.errors.empty());
  EXPECT_EQ(view_.status[1], "Данные получены...");
  EXPECT_EQ(view_.caption.rfind("Теплосчетчик ВИС.Т-НС     №255:1  [", 0), 0u);
  EXPECT_EQ(session->Texts[1], "1");
  EXPECT_EQ(session->Texts[2], "2.001");
  EXPECT_EQ(session->Texts[8], "8.01");
  EXPECT_EQ(session->Texts[18], "") << "an absent slot";
  EXPECT_EQ(session->Texts[19], "16");
  EXPECT_EQ(session->Texts[24], "13/12/2026");
  EXPECT_EQ(session->Texts[25], "12:34:56");
  EXPECT_EQ(session->Texts[26], "17");
  EXPECT_EQ(session->Texts[27], "123456");
  EXPECT_EQ(session->Texts[28], "2.05");
  const std::vector<std::string> first = Commands();
  EXPECT_NE(std::find(first.begin(), first.end(), "VDN 1"), first.end());
  EXPECT_NE(std::find(first.begin(), first.end(), "/SYS SPC 0"), first.end());

  ASSERT_EQ(session->Poll(heat::kSpeed19200), heat::VistPollResult::kComplete);
  const std::vector<std::string> all = Commands();
  const std::vector<std::string> second(all.begin() + static_cast<std::ptrdiff_t>(first.size()), all.end());
  EXPECT_EQ(std::count(second.begin(), second.end(), "VER"), 0);
  EXPECT_EQ(std::count(second.begin(), second.end(), "/SYS SPC 0"), 0);
  EXPECT_EQ(std::count(second.begin(), second.end(), "/MON G"), 1);
  // The session keeps the requests of its latest poll only: a window that
  // polls for days does not grow it.
  EXPECT_EQ(session->Sent, second);
}

TEST_F(VistPty, QuietEndsAndReportedFaults) {
  // Another meter's number: nobody answers the call, which is a text reply
  // that fails.
  auto other = Open("7");
  EXPECT_EQ(other->Poll(heat::kSpeed19200), heat::VistPollResult::kReported);
  ASSERT_EQ(view_.errors.size(), 1u);
  EXPECT_EQ(view_.errors[0], "Данные от теплосчетчика не получены...");

  // A wrong checksum ends the poll without a message.
  view_.errors.clear();
  Change([](sim::VistMeter& m) { m.fault = sim::VistMeter::Fault::kWrongChecksum; });
  auto session = Open("12:0");
  EXPECT_EQ(session->Poll(heat::kSpeed19200), heat::VistPollResult::kQuiet);
  EXPECT_TRUE(view_.errors.empty());
  EXPECT_EQ(view_.status[1], "Запрос параметров счетчика...");
  EXPECT_FALSE(session->DataFresh);

  Change([](sim::VistMeter& m) { m.fault = sim::VistMeter::Fault::kGarbled; });
  EXPECT_EQ(session->Poll(heat::kSpeed19200), heat::VistPollResult::kReported);
  ASSERT_EQ(view_.errors.size(), 1u);
  EXPECT_EQ(view_.errors[0], "Получены ошибочные данные...");
}

// Text replies that lose their prompt are cut short: the poll ends and
// no value of them is shown.
TEST_F(VistPty, RepliesCutShortShowNoValue) {
  Change([](sim::VistMeter& m) { m.fault = sim::VistMeter::Fault::kShort; });
  auto session = Open("12:0");
  EXPECT_NE(session->Poll(heat::kSpeed19200), heat::VistPollResult::kComplete);
  EXPECT_FALSE(session->DataFresh);
  for (size_t k = 0; k < session->Texts.size(); ++k) EXPECT_EQ(session->Texts[k], "") << k;
  Change([](sim::VistMeter& m) { m.fault = sim::VistMeter::Fault::kNone; });
  EXPECT_EQ(session->Poll(heat::kSpeed19200), heat::VistPollResult::kComplete);  // the same meter whole
  EXPECT_TRUE(session->DataFresh);
}

TEST_F(VistPty, FrontPanel) {
  auto session = Open("12:0");
  // The front panel uses the channel as the poll opened it.
  ASSERT_EQ(session->Channel.Open(heat::kSpeed19200, 0, heat::kParityNone), "");
  session->RenewDisplay();
  EXPECT_EQ(session->Display.lines[0], "ВИСТ 0");
  EXPECT_EQ(session->Display.lines[1], "t=70°C.<>");
  EXPECT_EQ(session->Display.lines[2], "END");
  EXPECT_TRUE(session->Display.checksum_ok);
  session->PressKey(72);
  EXPECT_EQ(session->Display.lines[0], "ВИСТ 1");
  EXPECT_EQ(Commands().back(), "/DU K 72");
  Change([](sim::VistMeter& m) { m.fault = sim::VistMeter::Fault::kWrongChecksum; });
  session->PressKey(15);
  EXPECT_FALSE(session->Display.checksum_ok) << "told on pink";
  // The reply's bytes are not shown as the meter's display.
  EXPECT_EQ(session->Display.lines, (std::array<std::string, 4>{"Ошибка...", "", "", ""}));
  EXPECT_EQ(Commands().back(), "/DU K 15");
  Change([](sim::VistMeter& m) { m.fault = sim::VistMeter::Fault::kNone; });
  session->PressKey(72);
  EXPECT_TRUE(session->Display.checksum_ok);
  EXPECT_EQ(session->Display.lines[0].rfind("ВИСТ ", 0), 0u) << session->Display.lines[0];
  auto missing = Open("12:5");
  missing->Channel.port_open = true;
  missing->RenewDisplay();
  EXPECT_EQ(missing->Display.lines[0], "Виртуальный прибор");
  EXPECT_EQ(missing->Display.lines[1], "не найден...");
}

}  // namespace
