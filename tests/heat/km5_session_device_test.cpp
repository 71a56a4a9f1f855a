// The KM-5 poll and searches against the simulated calculator on a
// pseudo-terminal, the address texts, the answer check texts, and the
// faults an exchange retries or gives up on.

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/program_globals.h"
#include "heat/km5_session.h"
#include "heat/meter_view.h"
#include "link/serial_log.h"
#include "sim/km5_meter_sim.h"
#include "support/meter_line_test.h"
#include "support/run_program.h"

namespace {

constexpr int kKm5Com = 90;

struct Km5RecordingView : heat::MeterView {
  void ReportError(const std::string& text) override { errors.push_back(text); }
  void SetStatus(int panel, const std::string& text) override { status[panel] = text; }
  void SetCaption(const std::string& text) override { caption = text; }
  void Refresh() override {}
  std::vector<std::string> errors;
  std::string status[3];
  std::string caption;
};

TEST(Km5Frames, AddressTextsAndCheckTexts) {
  EXPECT_EQ(heat::Km5AddressFromText("0x12AB"), 0x000012ABu);
  EXPECT_EQ(heat::Km5AddressFromText("12AB"), 0x12ABu);
  EXPECT_EQ(heat::Km5AddressFromText("54535251"), heat::kKm5Broadcast);
  EXPECT_EQ(heat::Km5AddressFromText(""), 0u);
  EXPECT_EQ(heat::Km5AddressFromText("FF12345678"), 0x12345678u) << "the last eight characters";
  std::array<uint8_t, kTbnRequestSize> request{};
  TbnMakeRequest(request, 0, 8);
  EXPECT_EQ(std::vector<uint8_t>(request.begin(), request.begin() + 4), (std::vector<uint8_t>{'Q', 'R', 'S', 'T'}));
  std::vector<uint8_t> answer(32, 0);
  answer[0] = 0xAB;
  answer[1] = 0x12;
  answer[4] = 8;
  const STbnChecks checks = TbnChecksums(std::span<const uint8_t>(answer).first(30));
  answer[30] = checks.xor_byte;
  answer[31] = checks.sum;
  EXPECT_EQ(heat::TbnAnswerErrorText(answer, 0x12AB, 8), "ОК...");
  EXPECT_EQ(heat::TbnAnswerErrorText(answer, 0x12AC, 8), "Ошибочный адрес в ответе...");
  EXPECT_EQ(heat::TbnAnswerErrorText(answer, 0x12AB, 9), "Ошибка номера команды в ответе...");
  answer[31] ^= 1;
  EXPECT_EQ(heat::TbnAnswerErrorText(answer, 0x12AB, 8), "Ошибка в контрольной сумме...");
}

class Km5Pty : public testsupport::MeterLineTest<sim::Km5Meter, kKm5Com> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(MeterLineTest::SetUp());
    DataFolder = dir_.path();
    log_.enable(true);
    session_ = std::make_unique<heat::Km5Session>(&connection_, &view_, &log_, kKm5Com, "12AB");
    session_->ExchangeTimeOut = 150;
  }
  void SetFault(sim::Km5Meter::Fault fault, int count) {
    std::lock_guard<std::mutex> lock(mutex_);
    meter_.fault = fault;
    meter_.fault_count = count;
  }
  std::string Journal() { return testsupport::ReadFileBytes(dir_.File("Km5.log")); }

  Km5RecordingView view_;
  SERIAL_LOG log_{dir_.File("Km5.log")};
  std::unique_ptr<heat::Km5Session> session_;
};

TEST_F(Km5Pty, WholePoll) {
  ASSERT_TRUE(session_->Poll());
  EXPECT_TRUE(view_.errors.empty());
  EXPECT_EQ(view_.caption.rfind("Тепловычислитель КМ-5  [", 0), 0u);
  EXPECT_NE(view_.caption.find("]  №000012AB"), std::string::npos);
  EXPECT_EQ(session_->Texts[1], "0.5");
  EXPECT_EQ(session_->Texts[2], "10.5");
  EXPECT_EQ(session_->Texts[17], "100.3") << "100.25 to one decimal, the half away from zero";
  EXPECT_EQ(session_->Texts[24], "1");
  EXPECT_EQ(session_->Texts[28], "КМ-5-3");
  EXPECT_EQ(session_->Texts[29], "09:05:00");
  EXPECT_EQ(session_->Texts[30], "15/12");
  EXPECT_NE(Journal().find("Данные получены...Сеанс завершен..."), std::string::npos);
}

TEST_F(Km5Pty, ShortAndBadAnswersAreRetried) {
  SetFault(sim::Km5Meter::Fault::kShort, 1);
  ASSERT_TRUE(session_->Poll());
  EXPECT_NE(Journal().find("Получено мало байтов в ответе: 31"), std::string::npos);
  EXPECT_NE(Journal().find("Повторная попытка номер: 1"), std::string::npos);
  SetFault(sim::Km5Meter::Fault::kWrongChecksum, 2);
  ASSERT_TRUE(session_->Poll());
  EXPECT_NE(Journal().find("Ошибка в полученном блоке ..."), std::string::npos);
  SetFault(sim::Km5Meter::Fault::kGarbled, -1);
  EXPECT_FALSE(session_->Poll());
  ASSERT_EQ(view_.errors.size(), 1u);
  EXPECT_EQ(view_.errors[0], "Закончились попытки обмена !");
}

TEST_F(Km5Pty, SixthSilentAttemptGivesUp) {
  SetFault(sim::Km5Meter::Fault::kSilent, -1);
  EXPECT_FALSE(session_->Poll());
  ASSERT_EQ(view_.errors.size(), 1u);
  EXPECT_EQ(view_.errors[0], "КМ-5 не отвечает !");
  EXPECT_NE(Journal().find("Повторная попытка номер: 5"), std::string::npos);
  EXPECT_EQ(Journal().find("Повторная попытка номер: 6"), std::string::npos);
}

TEST_F(Km5Pty, SearchesByBroadcastAndByAddress) {
  const std::optional<uint32_t> wide = session_->Identify(heat::kKm5Broadcast);
  ASSERT_TRUE(wide.has_value());
  EXPECT_EQ(*wide, 0x12ABu);
  const std::optional<uint32_t> zero = session_->Identify(0);
  ASSERT_TRUE(zero.has_value()) << "address 0 goes out as QRST";
  {
    std::lock_guard<std::mutex> lock(mutex_);
    EXPECT_EQ(meter_.addresses_heard.back(), heat::kKm5Broadcast);
  }
}

}  // namespace
