// The R-DMX exchange against simulated controllers on a pseudo-terminal at
// 19200 baud: the parameter block and its rows, the DMX timing writes, the
// address search and change, frames written in blocks and read back, the
// FADER, and the line faults.

#include <gtest/gtest.h>

#include <array>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/typed_number.h"
#include "lighting/rdmx_session.h"
#include "link/serial_modbus.h"
#include "sim/rdmx_sim.h"
#include "support/meter_window_test.h"

namespace {

using lighting::RdmxSession;
using sim::RdmxLine;

constexpr int kRdmxCom = 97;

class RdmxPty : public testsupport::MeterWindowTest<RdmxLine, kRdmxCom> {
 protected:
  void SetUp() override {
    MeterWindowTest::SetUp();
    session_.connection = &connection_;
    session_.port = kRdmxCom;
    session_.timeout = 1000;
    session_.on_message = [this](const std::string& text) { messages_.push_back(text); };
    session_.on_status = [this](int panel, const std::string& text) { status_[panel] = text; };
  }
  std::vector<RdmxLine::Request> Requests(uint8_t function) {
    std::vector<RdmxLine::Request> out;
    for (const auto& r : meter_.Requests())
      if (r.function == function) out.push_back(r);
    return out;
  }
  RdmxSession session_;
  std::vector<std::string> messages_;
  std::string status_[3];
};

TEST_F(RdmxPty, ParametersAndTiming) {
  meter_.AddController(5);
  session_.address = 5;
  ASSERT_TRUE(session_.ReadParameters());
  EXPECT_TRUE(session_.data_valid);
  EXPECT_EQ(status_[0], "Чтение номер 1");
  EXPECT_EQ(status_[1], "Данные получены...");
  const std::vector<std::string> expected = {"5", "512", "176", "12", "0", "160", "2.3", "BEEF", "0D12", "12.8"};
  for (int row = 1; row <= lighting::kRdmxRows; ++row)
    EXPECT_EQ(lighting::RdmxRowValue(row, session_.block), expected[static_cast<size_t>(row - 1)]) << row;
  EXPECT_EQ(std::string(lighting::RdmxRowName(10)), "U питания, В");
  // The volts recomputed: 22000 x 11 x 3.475 / 65536 = 12.83...
  EXPECT_NEAR(22000 * 11 * 3.475 / 65536, 12.83, 0.01);

  meter_.ClearRequests();
  // BREAK 87 and a channel pause of 1001 are refused; 100 us between
  // packets goes out as 6 and reads back as 96; MaB as shown is not sent.
  EXPECT_TRUE(session_.WriteTiming({"87", "12", "1001", "100"}));
  const auto writes = Requests(6);
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].start, 1032);
  EXPECT_EQ(writes[0].count, 6);
  ASSERT_TRUE(session_.ReadParameters());
  EXPECT_EQ(lighting::RdmxRowValue(6, session_.block), "96");
  EXPECT_FALSE(session_.WriteTiming({"176", "12", "0", "96"}));
}

// A box changed to what is not written tells the message line so, with the
// box's range; a negative pause between packets is not sent as 0; the boxes
// as shown say nothing.
TEST_F(RdmxPty, TimingRefusalsNameTheirRange) {
  meter_.AddController(5);
  session_.address = 5;
  ASSERT_TRUE(session_.ReadParameters());
  const struct {
    std::array<std::string, 4> typed;
    std::string message;
  } cases[] = {
      {{"87", "12", "0", "160"}, foundation::FieldRangeMessage("87", 88, 65535 + 88)},
      {{"176", "7", "0", "160"}, foundation::FieldRangeMessage("7", 8, 65535 + 8)},
      {{"176", "12", "1001", "160"}, foundation::FieldRangeMessage("1001", 0, 1000)},
      {{"176", "12", "0", "-15"}, foundation::FieldRangeMessage("-15", 0, 62500 * 16 + 15)},
      {{"176", "12", "0", "1000016"}, foundation::FieldRangeMessage("1000016", 0, 62500 * 16 + 15)},
      {{"17x", "12", "0", "160"}, foundation::FieldRangeMessage("17x", 88, 65535 + 88)},
  };
  for (const auto& c : cases) {
    meter_.ClearRequests();
    messages_.clear();
    EXPECT_FALSE(session_.WriteTiming(c.typed)) << c.message;
    EXPECT_TRUE(Requests(6).empty()) << c.message;
    EXPECT_EQ(messages_, std::vector<std::string>{c.message});
  }
  messages_.clear();
  EXPECT_FALSE(session_.WriteTiming({"176", "12", "0", "160"}));
  EXPECT_TRUE(messages_.empty());
}

TEST_F(RdmxPty, SearchAndAddressChange) {
  // The search asks each address once: the fixture's time-out, which a
  // loaded machine does not outrun, so that a found controller's answer
  // is never taken for silence.
  meter_.AddController(3);
  meter_.AddController(5);
  session_.address = 9;
  // The window has set the port up with its first read.
  ASSERT_TRUE(connection_.AdapterOpen(kRdmxCom, lighting::RdmxSpeedIndex(-1), 0, 0, 0));
  session_.port_ready = true;
  ASSERT_TRUE(session_.StartSearch(247));
  EXPECT_TRUE(session_.SearchTick());
  EXPECT_EQ(meter_.Requests().size(), 1u);
  EXPECT_EQ(messages_.back(), "Модули не найдены...");
  for (int start = 248; start <= 255; start += 7) {
    meter_.ClearRequests();
    ASSERT_TRUE(session_.StartSearch(static_cast<uint8_t>(start)));
    EXPECT_TRUE(session_.SearchTick());
    EXPECT_TRUE(meter_.Requests().empty());
    EXPECT_EQ(messages_.back(), "Модули не найдены...");
  }
  ASSERT_TRUE(session_.StartSearch(2));
  EXPECT_FALSE(session_.StartSearch(1));  // one search at a time
  int ticks = 0;
  while (!session_.SearchTick() && ++ticks < 10) {
    if (session_.search_address == 7) session_.StopSearch();
  }
  EXPECT_EQ(session_.found, 2);
  EXPECT_EQ(messages_.back(), "Найдены адреса: 3,5");
  EXPECT_EQ(session_.address, 9);  // kept
  EXPECT_EQ(session_.master().slave_address, 9);

  // Exactly one find adopts its address.
  ASSERT_TRUE(session_.StartSearch(4));
  ticks = 0;
  while (!session_.SearchTick() && ++ticks < 10) {
    if (session_.search_address == 7) session_.StopSearch();
  }
  EXPECT_EQ(session_.found, 1);
  EXPECT_EQ(session_.address, 5);
  EXPECT_EQ(messages_.back(), "Найден адрес A=5");

  meter_.ClearRequests();
  EXPECT_EQ(session_.ChangeAddress(5), RdmxSession::AddressChange::kSame);
  for (long bad : {0L, 248L, 300L}) EXPECT_EQ(session_.ChangeAddress(bad), RdmxSession::AddressChange::kBadAddress);
  EXPECT_TRUE(meter_.Requests().empty());
  session_.attempts = 1;
  meter_.fault = RdmxLine::Fault::kSilent;
  EXPECT_EQ(session_.ChangeAddress(7), RdmxSession::AddressChange::kFailed);
  EXPECT_EQ(session_.address, 5);
  meter_.fault = RdmxLine::Fault::kNone;
  EXPECT_EQ(session_.ChangeAddress(7), RdmxSession::AddressChange::kOk);
  EXPECT_TRUE(meter_.Has(7));
  EXPECT_FALSE(meter_.Has(5));
  EXPECT_EQ(session_.address, 7);
  EXPECT_FALSE(session_.port_ready);
  EXPECT_TRUE(session_.ReadParameters());
}

TEST_F(RdmxPty, FramesGoOutInBlocks) {
  meter_.AddController(1);
  session_.address = 1;
  ASSERT_TRUE(session_.ReadParameters());
  lighting::DMX512FRAME frame;
  frame.Len = 201;
  for (int c = 0; c < 201; ++c) frame.Value[static_cast<size_t>(c)] = static_cast<uint8_t>(c + 1);
  meter_.ClearRequests();
  ASSERT_TRUE(session_.WriteFrame(frame));
  const auto requests = meter_.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].function, 16);
  EXPECT_EQ(requests[0].start, 0);
  EXPECT_EQ(requests[0].count, 100);
  EXPECT_EQ(requests[0].values[0], 0x0201);  // channel 1 low, channel 2 high
  EXPECT_EQ(requests[1].start, 100);
  EXPECT_EQ(requests[1].count, 1);
  EXPECT_EQ(requests[1].values[0], 201);
  EXPECT_EQ(requests[2].function, 6);
  EXPECT_EQ(requests[2].start, 1029);
  EXPECT_EQ(requests[2].count, 201);

  lighting::DMX512FRAME back;
  ASSERT_TRUE(session_.ReadFrame(back));
  EXPECT_EQ(back.Len, 201);
  EXPECT_EQ(back.Value[0], 1);
  EXPECT_EQ(back.Value[200], 201);

  meter_.ClearRequests();
  for (uint16_t len : {0, 513}) {
    frame.Len = len;
    EXPECT_FALSE(session_.WriteFrame(frame));
  }
  EXPECT_TRUE(meter_.Requests().empty());
  frame.Len = 512;
  ASSERT_TRUE(session_.StartFader(frame, 2000));
  EXPECT_EQ(meter_.Register(1, 1042), 2000);
  EXPECT_EQ(meter_.Register(1, 256), 0x0201);
}

// A write's answer names only its start and count (function 16) or its
// register and value (function 6). One answer held back comes out over the
// request after the repeat of its write, which is lost in the collision:
// taken for that request's answer, a block of the frame (or the FADER time)
// would never reach the controller while the write says it is done.
TEST_F(RdmxPty, ALateWriteAnswerDoesNotPassForTheNextWrites) {
  meter_.AddController(1);
  session_.address = 1;
  ASSERT_TRUE(session_.ReadParameters());
  // The held answer is given up sooner; one late on a loaded machine is
  // one more late answer for the write to take in its stride.
  session_.timeout = 200;
  lighting::DMX512FRAME frame;
  frame.Len = 512;
  for (int c = 0; c < 512; ++c) frame.Value[static_cast<size_t>(c)] = static_cast<uint8_t>(c * 7 + 1);
  const struct {
    int late;  // the write whose answer comes late
    const char* lost;
  } cases[] = {{1, "registers 356..455 (the block after the first)"},
               {2, "registers 456..511 (the last block)"},
               {4, "the FADER time after the channel count"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lost);
    for (uint16_t r = 256; r < 512; ++r) meter_.SetRegister(1, r, 0);
    meter_.SetRegister(1, 1042, 0);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      meter_.HoldWriteAnswer(c.late);
    }
    ASSERT_TRUE(session_.StartFader(frame, 2000));
    for (int k = 0; k < 256; ++k)
      ASSERT_EQ(meter_.Register(1, static_cast<uint16_t>(256 + k)), frame.Value[static_cast<size_t>(2 * k)] |
                                                                         frame.Value[static_cast<size_t>(2 * k + 1)] << 8)
          << "register " << 256 + k;
    EXPECT_EQ(meter_.Register(1, 1029), 512);
    EXPECT_EQ(meter_.Register(1, 1042), 2000);
  }
}

TEST_F(RdmxPty, LineFaultsLeaveTheGridEmpty) {
  meter_.AddController(1);
  session_.address = 1;
  session_.timeout = 200;
  session_.attempts = 2;
  for (RdmxLine::Fault fault : {RdmxLine::Fault::kSilent, RdmxLine::Fault::kWrongChecksum, RdmxLine::Fault::kWrongAddress,
                                RdmxLine::Fault::kShort, RdmxLine::Fault::kGarbled}) {
    meter_.fault = fault;
    meter_.ClearRequests();
    EXPECT_FALSE(session_.ReadParameters());
    EXPECT_FALSE(session_.data_valid);
    EXPECT_EQ(status_[1], "Не удалось прочитать регистры");
    EXPECT_EQ(meter_.Requests().size(), 2u);  // the attempts setting
  }
  meter_.fault = RdmxLine::Fault::kNone;
  session_.attempts = 0;  // outside 1..50: five
  EXPECT_EQ(session_.Attempts(), 5);
  EXPECT_TRUE(session_.ReadParameters());
}

}  // namespace
