// The KM-5 poll and searches against the simulated calculator on a
// pseudo-terminal, the address texts, the answer check texts, and the
// faults an exchange retries or gives up on.

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <mutex>
#include <optional>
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

// The fixture's line and the session have to use the same port number, or the session would not
// reach the simulated calculator.
constexpr int kKm5Com = 90;

// Keeps what the session reports so that a test can read it back. Errors pile up in order, while
// the status and caption hold only their last text.
struct Km5RecordingView : heat::MeterView {
  void ReportError(const std::string& text) override { errors.push_back(text); }
  // The panel number indexes a three-element array directly, so it has to be 0, 1 or 2.
  void SetStatus(int panel, const std::string& text) override { status[panel] = text; }
  void SetCaption(const std::string& text) override { caption = text; }
  void Refresh() override {}
  std::vector<std::string> errors;
  std::string status[3];
  std::string caption;
};

// A typed address is 1 to 8 hexadecimal digits taken whole (blanks around
// and "0x" in front may stand); anything else is refused, never cut to its
// last eight characters or read with a slip as 0.
TEST(Km5Frames, AddressTexts) {
  // An empty optional stands for refusal, which keeps it apart from address 0: an empty or blank
  // text reads as 0, but "0x" with no digits after it is refused.
  const struct {
    const char* text;
    std::optional<uint32_t> address;
  } cases[] = {
      {"0x12AB", 0x000012ABu},
      {"12AB", 0x12ABu},
      {"12ab", 0x12ABu},
      {"54535251", heat::kKm5Broadcast},
      {"FFFFFFFF", 0xFFFFFFFFu},
      {"ffffffff", 0xFFFFFFFFu},
      {" 0X0000abcd ", 0xABCDu},
      {"0", 0u},
      {"", 0u},
      {"   ", 0u},
      {"0x", std::nullopt},
      {"FF12345678", std::nullopt},
      {"123456789", std::nullopt},
      {"0x123456789", std::nullopt},
      {"12G4", std::nullopt},
      {"x12AB", std::nullopt},
      {"12 AB", std::nullopt},
      {"-1", std::nullopt},
      {"+12", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(heat::Km5AddressFromText(c.text), c.address);
  }
  // The refusal quotes the text with its outer blanks removed.
  EXPECT_EQ(heat::Km5AddressRefusal(" 12G4 "),
            "Значение «12G4» не принято: введите от 1 до 8 шестнадцатеричных цифр (0..9, A..F)");
}

TEST(Km5Frames, CheckTexts) {
  std::array<uint8_t, kTbnRequestSize> request{};
  // Address 0 is replaced by the broadcast address 0x54535251, which goes out low byte first as
  // the letters QRST.
  TbnMakeRequest(request, 0, 8);
  EXPECT_EQ(std::vector<uint8_t>(request.begin(), request.begin() + 4), (std::vector<uint8_t>{'Q', 'R', 'S', 'T'}));
  // A 32-byte answer starts with the address, low byte first, so AB 12 00 00 is 0x12AB, and has
  // the command number at index 4.
  std::vector<uint8_t> answer(32, 0);
  answer[0] = 0xAB;
  answer[1] = 0x12;
  answer[4] = 8;
  // Both checks cover the first 30 bytes only, so they have to be computed after the address and
  // command are in place and stored behind them, the XOR before the sum.
  const STbnChecks checks = TbnChecksums(std::span<const uint8_t>(answer).first(30));
  answer[30] = checks.xor_byte;
  answer[31] = checks.sum;
  EXPECT_EQ(heat::TbnAnswerErrorText(answer, 0x12AB, 8), "ОК...");
  // The answer stays the same here and only the expected address or command changes, so its checks
  // are right and cannot be the cause of the refusal.
  EXPECT_EQ(heat::TbnAnswerErrorText(answer, 0x12AC, 8), "Ошибочный адрес в ответе...");
  EXPECT_EQ(heat::TbnAnswerErrorText(answer, 0x12AB, 9), "Ошибка номера команды в ответе...");
  answer[31] ^= 1;
  EXPECT_EQ(heat::TbnAnswerErrorText(answer, 0x12AB, 8), "Ошибка в контрольной сумме...");
}

// Joins a session to the simulated calculator over the fixture's line. The meter is shared with
// the simulation, so tests touch it only while holding mutex_.
class Km5Pty : public testsupport::MeterLineTest<sim::Km5Meter, kKm5Com> {
 protected:
  void SetUp() override {
    // The base sets up the line the session is built on, so a fatal failure there has to end this
    // SetUp too.
    ASSERT_NO_FATAL_FAILURE(MeterLineTest::SetUp());
    DataFolder = dir_.path();
    log_.enable(true);
    session_ = std::make_unique<heat::Km5Session>(&connection_, &view_, &log_, kKm5Com, "12AB");
    // A short timeout keeps the silent cases quick, since each of their attempts waits it out in
    // full.
    session_->ExchangeTimeOut = 150;
  }
  // A positive count spoils that many answers and then lets good ones through; -1 keeps the fault
  // on.
  void SetFault(sim::Km5Meter::Fault fault, int count) {
    std::lock_guard<std::mutex> lock(mutex_);
    meter_.fault = fault;
    meter_.fault_count = count;
  }
  std::string Journal() { return testsupport::ReadFileBytes(dir_.File("Km5.log")); }

  Km5RecordingView view_;
  SERIAL_LOG log_{dir_.File("Km5.log")};
  // The session holds pointers to the view and the log. It is declared after them and so destroyed
  // first, while both still exist.
  std::unique_ptr<heat::Km5Session> session_;
};

TEST_F(Km5Pty, WholePoll) {
  ASSERT_TRUE(session_->Poll());
  EXPECT_TRUE(view_.errors.empty());
  // rfind with position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(view_.caption.rfind("Тепловычислитель КМ-5  [", 0), 0u);
  EXPECT_NE(view_.caption.find("]  №000012AB"), std::string::npos);
  EXPECT_EQ(session_->Texts[1], "0.5");
  EXPECT_EQ(session_->Texts[2], "10.5");
  // 100.25 is exact in binary, so this is a true tie; rounding half to even would give 100.2.
  EXPECT_EQ(session_->Texts[17], "100.3") << "100.25 to one decimal, the half away from zero";
  EXPECT_EQ(session_->Texts[24], "1");
  EXPECT_EQ(session_->Texts[28], "КМ-5-3");
  EXPECT_EQ(session_->Texts[29], "09:05:00");
  EXPECT_EQ(session_->Texts[30], "15/12");
  EXPECT_NE(Journal().find("Данные получены...Сеанс завершен..."), std::string::npos);
}

TEST_F(Km5Pty, ShortAndBadAnswersAreRetried) {
  // One answer arrives a byte short, 31 instead of 32, and the first retry already succeeds.
  SetFault(sim::Km5Meter::Fault::kShort, 1);
  ASSERT_TRUE(session_->Poll());
  EXPECT_NE(Journal().find("Получено мало байтов в ответе: 31"), std::string::npos);
  EXPECT_NE(Journal().find("Повторная попытка номер: 1"), std::string::npos);
  SetFault(sim::Km5Meter::Fault::kWrongChecksum, 2);
  ASSERT_TRUE(session_->Poll());
  EXPECT_NE(Journal().find("Ошибка в полученном блоке ..."), std::string::npos);
  SetFault(sim::Km5Meter::Fault::kGarbled, -1);
  EXPECT_FALSE(session_->Poll());
  // The two polls that recovered reported nothing to the view; the single error comes from the one
  // that ran out of attempts.
  ASSERT_EQ(view_.errors.size(), 1u);
  EXPECT_EQ(view_.errors[0], "Закончились попытки обмена !");
}

TEST_F(Km5Pty, SixthSilentAttemptGivesUp) {
  SetFault(sim::Km5Meter::Fault::kSilent, -1);
  EXPECT_FALSE(session_->Poll());
  ASSERT_EQ(view_.errors.size(), 1u);
  EXPECT_EQ(view_.errors[0], "КМ-5 не отвечает !");
  EXPECT_NE(Journal().find("Повторная попытка номер: 5"), std::string::npos);
  // Retries are numbered from 1 after the first attempt, so five retries make six attempts.
  EXPECT_EQ(Journal().find("Повторная попытка номер: 6"), std::string::npos);
  // Five silent attempts go on with the short-answer line; the sixth gives
  // up without it.
  const std::string journal = Journal();
  const std::string short_line = "Получено мало байтов в ответе: 0";
  int short_lines = 0;
  for (size_t at = journal.find(short_line); at != std::string::npos; at = journal.find(short_line, at + 1))
    ++short_lines;
  EXPECT_EQ(short_lines, 5);
}

// A window opened with a text that is no serial number calls no
// calculator: the poll reports the refusal and sends nothing.
TEST_F(Km5Pty, RefusedAddressTextSendsNothing) {
  for (const char* text : {"12G4", "123456789", "0x"}) {
    SCOPED_TRACE(text);
    view_.errors.clear();
    // A separate session shares the fixture's connection, view and log, because the address text
    // is taken when a session is constructed.
    heat::Km5Session session(&connection_, &view_, &log_, kKm5Com, text);
    session.ExchangeTimeOut = 150;
    EXPECT_FALSE(session.Poll());
    ASSERT_EQ(view_.errors.size(), 1u);
    EXPECT_EQ(view_.errors[0], "Серийный номер: Значение «" + std::string(text) +
                                   "» не принято: введите от 1 до 8 шестнадцатеричных цифр (0..9, A..F)");
    std::lock_guard<std::mutex> lock(mutex_);
    // The meter counts requests from the start of the test, so zero after each text shows that
    // none of the sessions so far sent anything.
    EXPECT_EQ(meter_.requests, 0);
  }
}

TEST_F(Km5Pty, SearchesByBroadcastAndByAddress) {
  // The broadcast address matches whichever calculator is on the line, and the result is the
  // address that one gives in its answer.
  const std::optional<uint32_t> wide = session_->Identify(heat::kKm5Broadcast);
  ASSERT_TRUE(wide.has_value());
  EXPECT_EQ(*wide, 0x12ABu);
  const std::optional<uint32_t> zero = session_->Identify(0);
  ASSERT_TRUE(zero.has_value()) << "address 0 goes out as QRST";
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The meter's own record is checked, since the identified address alone would not show what
    // went out on the line.
    EXPECT_EQ(meter_.addresses_heard.back(), heat::kKm5Broadcast);
  }
}

}  // namespace
