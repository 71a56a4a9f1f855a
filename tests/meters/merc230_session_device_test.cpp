// The Mercury 230 poll against a simulated meter on a pseudo-terminal
// reached through a raw serial connection: the requests in their order, the
// rows in their formats, and every failure path with its report.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "link/raw_serial_connection.h"
#include "link/serial_log.h"
#include "meters/merc230_session.h"
#include "meters/merc230_texts.h"
#include "sim/mercury230_meter_sim.h"
#include "support/pty_pair.h"
#include "support/temp_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr int kCom = 71;

// Stands in for the poll's window and keeps what the session reports. Errors accumulate across
// passes until a test clears them, while each status panel and the caption hold just the latest
// text.
struct RecordingView : meters::Merc230View {
  void ReportError(const std::string& text) override { errors.push_back(text); }
  void SetStatus(int panel, const std::string& text) override { status[panel] = text; }
  void SetCaption(const std::string& text) override { caption = text; }
  void HideSetTimeButton() override { set_time_hidden = true; }
  void Refresh() override { ++refreshes; }
  std::vector<std::string> errors;
  // Indexed by the panel number without a bounds check, so the session may pass 0 to 2.
  std::string status[3];
  std::string caption;
  bool set_time_hidden = false;
  int refreshes = 0;
};

// Connects a session to the simulated meter through the pseudo-terminal. The responder and the
// test body both touch meter_, so each access takes mutex_; tests go through Meter() or Requests()
// for that.
class Merc230Poll : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty_.ok());
    pty_.MapAsCom(kCom);
    auto pending = std::make_shared<Bytes>();
    // A request may arrive split over several chunks, so bytes collect in pending until the
    // simulator recognises a whole request. Growth of meter_.requests is the sign of that;
    // clearing earlier would lose the first half, and not clearing would put old bytes in front of
    // the next request.
    pty_.StartResponder([this, pending](const Bytes& chunk) {
      std::lock_guard<std::mutex> lock(mutex_);
      pending->insert(pending->end(), chunk.begin(), chunk.end());
      const size_t before = meter_.requests.size();
      Bytes out = meter_.Answer(*pending);
      if (meter_.requests.size() != before) pending->clear();
      return out;
    });
    log_ = std::make_unique<SERIAL_LOG>(dir_.File("Merc230.log"));
    log_->enable(true);
    session_ = std::make_unique<meters::Merc230Session>(&connection_, log_.get(), &view_, kCom);
    // The one text "17" yields both the address and the six password bytes that the session sends.
    const meters::SMerc230Address a = meters::ParseMerc230AddressText("17");
    session_->Request.Address = a.address;
    std::copy(a.password, a.password + 6, session_->Request.Password);
    session_->ExchangeTimeOut = 150;
  }
  // Runs f on the meter under the lock and returns its result by value. The mutex is not
  // recursive, so f must not call Meter() or Requests() itself.
  template <typename F>
  auto Meter(F f) {
    std::lock_guard<std::mutex> lock(mutex_);
    return f(meter_);
  }
  // Returns a copy, which stays valid after the lock is released.
  std::vector<Bytes> Requests() {
    return Meter([](sim::Mercury230Meter& m) { return m.requests; });
  }
  const std::string& Row(int row) { return session_->Values[static_cast<size_t>(row)]; }

  testsupport::TempDir dir_;
  testsupport::PtyPair pty_;
  std::mutex mutex_;
  sim::Mercury230Meter meter_;
  TRawRS232Connection connection_;
  RecordingView view_;
  std::unique_ptr<SERIAL_LOG> log_;
  // Declared last and so destroyed first, while the connection, log and view it was given pointers
  // to still exist.
  std::unique_ptr<meters::Merc230Session> session_;
};

TEST_F(Merc230Poll, FullPassFillsEveryRowInTheMetersOrder) {
  ASSERT_TRUE(session_->PollPass()) << (view_.errors.empty() ? "" : view_.errors[0]);
  EXPECT_TRUE(view_.errors.empty());
  EXPECT_TRUE(session_->DataFresh);
  EXPECT_EQ(view_.status[1], "Данные получены...");
  EXPECT_EQ(view_.status[0], "ОК");
  // rfind with position 0 is a prefix test; the text after the bracket is left open.
  EXPECT_EQ(view_.caption.rfind("Меркурий-230 адрес 17  [", 0), 0u) << view_.caption;

  const std::vector<Bytes> requests = Requests();
  ASSERT_EQ(requests.size(), 36u);  // the new protocol with a clock
  const std::vector<Bytes> first = {{0x00},
                                    {0x01, 0x02, 0x05, 0x09, 0x03, 0x07, 0x01, 0x04},
                                    {0x04, 0x00},
                                    {0x08, 0x00},
                                    {0x08, 0x02},
                                    {0x08, 0x03},
                                    {0x08, 0x05},
                                    {0x08, 0x12},
                                    {0x08, 0x11, 0x11}};
  EXPECT_EQ(std::vector<Bytes>(requests.begin(), requests.begin() + 9), first);
  // Indexes count from zero: 33 is the 34th request and 35 the last of the 36.
  EXPECT_EQ(requests[33], Bytes({0x05, 0x00, 0x00}));
  EXPECT_EQ(requests[35], Bytes({0x08, 0x14, 0xE0}));

  const struct {
    int row;
    const char* text;
  } rows[] = {
      {1, "12:30:45"},
      {2, "24/11/26 (день-3)"},
      {3, "12340567 "},
      {4, "15/06/21"},
      {5, "Кн=1  Кт=5"},
      {6, "09.01.02"},
      {7, "17"},
      {8, "Cl A - 0,5 %  Cl R - 0,5 %"},
      {9, "Uн = 220 В  Iн = 1 A"},
      {10, "1250 имп/квт ч"},
      {16, "A"},
      {19, "Модем PLM - ЕСТЬ  Модем GSM - ЕСТЬ  IRDA - НЕТ  RS485 - ЕСТЬ"},
      {27, "U1=229,05 В  U2=230,00 В  U3=229,99 В"},
      {28, "I1=5,007 A  I2=0,000 A  I3=0,000 A"},
      {34, "F=50,00 Гц"},
      {39, "Многотарифный"},
      {40, "2"},
      {41, "1234.567"},
      {44, "-0.005"},
      {45, "НЕТ"},
      {46, "08:20:10  01/11/26"},
  };
  for (const auto& r : rows) EXPECT_EQ(Row(r.row), r.text) << "row " << r.row;
  EXPECT_EQ(session_->Names[1], "Текущее время");
  EXPECT_EQ(session_->Names[46], "Дата и время фиксации");
}

// Both passes use one session, so the second also shows that the protocol is worked out again: 30
// requests under the old one, then 33 under the new one without a clock.
TEST_F(Merc230Poll, OldProtocolAndMeterWithoutClockSkipTheirRows) {
  Meter([](sim::Mercury230Meter& m) { m.old_protocol = true; return 0; });
  ASSERT_TRUE(session_->PollPass());
  EXPECT_TRUE(view_.errors.empty());
  EXPECT_EQ(Requests().size(), 30u);
  for (int row : {19, 26, 33, 41, 46}) EXPECT_EQ(Row(row), "") << row;
  // The captions of rows 41 to 46 must be empty too, not just their values.
  for (int row = 41; row <= 46; ++row) EXPECT_EQ(session_->Names[static_cast<size_t>(row)], "") << row;
  EXPECT_EQ(Row(8), "Cl A - 0,5 %  Cl R - 0,5 %");

  Meter([](sim::Mercury230Meter& m) {
    m.old_protocol = false;
    m.has_clock = false;
    // Without this the second count would include the first pass, 30 + 33 = 63.
    m.requests.clear();
    return 0;
  });
  ASSERT_TRUE(session_->PollPass());
  EXPECT_TRUE(view_.errors.empty());  // the silent clock is no error
  EXPECT_TRUE(view_.set_time_hidden);
  EXPECT_TRUE(session_->NoClock);
  EXPECT_EQ(Row(1), "-");
  EXPECT_EQ(Row(2), "-");
  EXPECT_EQ(Requests().size(), 33u);
  EXPECT_EQ(session_->Names[41], "");
}

// Each row of the table spoils one answer and expects the pass to stop there, with exactly the
// listed reports in that order.
TEST_F(Merc230Poll, FailuresEndThePassWithTheirReport) {
  const struct {
    const char* name;
    // Matched by its leading bytes: {0x01} stands for the eight-byte request of the full pass.
    Bytes request;  // which request misbehaves
    int error_code;
    int wrong_length;
    bool silent;
    std::vector<std::string> reports;
    // Includes the failing request itself. {0x08, 0x00} is fourth in the poll order, so a bad
    // length there gives 4; a silent meter gives 1, which also shows that the request is not
    // repeated.
    size_t requests;  // requests sent before the pass ended
  } cases[] = {
      {"wrong password", {0x01}, 5, 0, false, {"Канал связи не открыт - получен ответ: Не открыт канал связи"}, 2},
      {"short answer", {0x08, 0x00}, 0, 7, false, {"Получено байт: 7 вместо 10"}, 4},
      {"long answer", {0x08, 0x00}, 0, 12, false, {"Получено байт: 12 вместо 10", "Получено слишком много байтов..."}, 4},
      {"silent meter", {}, 0, 0, true, {"Меркурий-230 не отвечает..."}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Sets all the fault fields each time, so no fault carries over from the previous case; an
    // empty request turns a fault off.
    Meter([&](sim::Mercury230Meter& m) {
      m.requests.clear();
      m.error_for = c.error_code ? c.request : Bytes{};
      m.error_code = static_cast<uint8_t>(c.error_code);
      m.wrong_length_for = c.wrong_length ? c.request : Bytes{};
      m.wrong_length = c.wrong_length;
      m.silent = c.silent;
      return 0;
    });
    view_.errors.clear();
    EXPECT_FALSE(session_->PollPass());
    EXPECT_FALSE(session_->DataFresh);
    EXPECT_EQ(view_.errors, c.reports);
    EXPECT_EQ(Requests().size(), c.requests);
    // After a short answer the session keeps the number of bytes received, 7, not the 10 expected.
    if (c.wrong_length == 7) EXPECT_EQ(session_->Request.AnswerLength, 7);
  }
  // Errors while a search runs go only to the journal.
  Meter([](sim::Mercury230Meter& m) { m.silent = true; return 0; });
  view_.errors.clear();
  // Send still fails here because the meter is silent; the flag changes just where the error goes.
  session_->Searching = true;
  EXPECT_FALSE(session_->Send({0x00}, 4));
  EXPECT_TRUE(view_.errors.empty());
}

}  // namespace
