// The logger's command exchange against the simulated logger on a
// pseudo-terminal: the frames on the wire, the configuration pieces, the
// repetition of short answers and the failures that end an exchange at once.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "logger/kvf_config.h"
#include "logger/kvf_frames.h"
#include "logger/kvf_link.h"
#include "link/raw_serial_connection.h"
#include "link/remote_com.h"
#include "sim/controller_sim.h"
#include "sim/kvf_logger_sim.h"
#include "support/fake_com.h"
#include "support/meter_line_test.h"

namespace {

constexpr int kKvfLinkCom = 83;

class KvfLinkPty : public testsupport::MeterLineTest<sim::KvfLogger, kKvfLinkCom> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(MeterLineTest::SetUp());
    ASSERT_TRUE(connection_.AdapterOpen(kKvfLinkCom, 11, 0, 0, 0));
    // The simulator's thread may be held up for a long time on a loaded
    // machine: every attempt waits long enough for its answer to start, so
    // that a late answer is never taken for a silent logger.
    link_.AnswerWait = static_cast<int>(sim::kLoadedMachineAnswerMs);
  }
  // The number of requests the simulator has taken. The tests use it to tell one attempt from a
  // repeated one.
  size_t Heard() {
    return WithMeter([](sim::KvfLogger& l) { return l.heard.size(); });
  }

  logger::KvfLink link_{&connection_, nullptr};
};

// The simulated logger answering on an in-memory line, inside the write of
// each request: its answer waits in the receiver before the program starts
// to wait for it, however loaded the machine. A short answer can never
// complete, so each attempt waits out its whole answer time; that time is
// kept short to ask eleven times quickly.
class KvfLinkInMemory : public ::testing::Test {
 protected:
  // The responder and WithLogger share one mutex, so a test never changes the simulated logger
  // while it is working out an answer.
  void SetUp() override {
    port_->SetResponder([this](const testsupport::FakeCom::Bytes& request) {
      std::lock_guard<std::mutex> lock(mutex_);
      return logger_.Take(request);
    });
    ASSERT_TRUE(connection_.AdapterOpen(kKvfLinkCom, 11, 0, 0, 0));
    // In milliseconds: eleven attempts of 150 wait about 1.7 seconds together.
    link_.AnswerWait = 150;
  }
  // Runs `f` on the logger under the lock and returns its result by value, so nothing refers to
  // the logger's state after the lock is released.
  template <class F>
  auto WithLogger(F f) {
    std::lock_guard<std::mutex> lock(mutex_);
    return f(logger_);
  }
  size_t Heard() {
    return WithLogger([](sim::KvfLogger& l) { return l.heard.size(); });
  }

  std::mutex mutex_;
  sim::KvfLogger logger_;
  // connection_ owns this port through its unique_ptr; the plain pointer is kept only to install
  // the responder and must not be deleted here. The mutex and the logger are declared earlier, so
  // they outlive the port whose responder uses them.
  testsupport::FakeCom* port_ = new testsupport::FakeCom;
  TRawRS232Connection connection_{kPortLocal, std::unique_ptr<COM>(port_)};
  logger::KvfLink link_{&connection_, nullptr};
};

TEST(KvfFrames, RequestsCarryTheirChecksum) {
  // The checksum makes all bytes add up to zero modulo 256: 0x43 + 0xBD is 0x100.
  EXPECT_EQ(logger::KvfBareRequest('C'), (std::vector<uint8_t>{0x43, 0xBD}));
  EXPECT_EQ(logger::KvfValueRequest(255), (std::vector<uint8_t>{'V', 255, static_cast<uint8_t>(0u - 'V' - 255)}));
  const std::vector<uint8_t> set = logger::KvfSetRequest(253, logger::kKvfSaveWord);
  // Command, index, four value bytes with the lowest first, and the checksum make seven bytes.
  ASSERT_EQ(set.size(), 7u);
  EXPECT_EQ(set[2], logger::kKvfSaveWord & 0xFF);
  EXPECT_EQ(set[4], 0);
  EXPECT_TRUE(logger::KvfChecksumValid(set));
  // The second byte holds the length of the whole frame: 252 text bytes with command, length and
  // checksum make 255, the most one byte can hold. One more character would need 256, so no frame
  // is built.
  const std::string text(252, 'A');
  const auto longest = logger::KvfFieldRequest('N', std::span(reinterpret_cast<const uint8_t*>(text.data()), 252));
  ASSERT_TRUE(longest);
  EXPECT_EQ(longest->size(), 255u);
  EXPECT_EQ((*longest)[1], 255);
  const std::string too_long(253, 'A');
  EXPECT_FALSE(logger::KvfFieldRequest('N', std::span(reinterpret_cast<const uint8_t*>(too_long.data()), 253)));
}

TEST_F(KvfLinkPty, ReadsTheWholeConfigurationAndTheVersion) {
  logger::KVF_CONFIG config{};
  std::string error;
  // The size of the answer vector tells the exchange how many bytes to expect, so it has to be set
  // anew before each piece of a different length.
  std::vector<uint8_t> answer(logger::kKvfMainAnswerLength);
  ASSERT_TRUE(link_.Exchange(logger::KvfBareRequest('C'), answer, error)) << error;
  // The command letter in front and the checksum behind are not part of the block and are left out
  // of the copy.
  std::copy(answer.begin() + 1, answer.end() - 1, config.MainBlock().begin());
  answer.assign(logger::kKvfInterfaceAnswerLength, 0);
  ASSERT_TRUE(link_.Exchange(logger::KvfBareRequest('E'), answer, error)) << error;
  std::copy(answer.begin() + 1, answer.end() - 1, config.InterfaceBlock().begin());
  answer.assign(logger::kKvfChannelAnswerLength, 0);
  ASSERT_TRUE(link_.Exchange(logger::KvfChannelReadRequest(0), answer, error)) << error;
  // A channel's answer has two bytes before its data, not one, so the copy starts one byte later
  // than for the two blocks above.
  std::copy(answer.begin() + 2, answer.end() - 1, config.ChannelBytes(0).begin());
  EXPECT_EQ(config.SerNum, 100234u);
  EXPECT_EQ(config.GetSrvName(), "gks.example.org");
  EXPECT_EQ(config.Type[0], logger::kKvfAnalog);
  EXPECT_FLOAT_EQ(config.AnDiv[0], 1241.0f);
  EXPECT_EQ(config.BaudRate, 19200u);
  EXPECT_EQ(config.Channels[0].GetName(), "Temp1");
  EXPECT_DOUBLE_EQ(config.Channels[0].Mul, 0.1);
  uint32_t version = 0;
  ASSERT_TRUE(link_.ReadValue(logger::kKvfVersionValue, version, error)) << error;
  EXPECT_EQ(version, 0x00070103u);
  EXPECT_EQ(link_.Repeats, 0);
}

TEST_F(KvfLinkInMemory, ShortAnswersAreAskedElevenTimesThenFail) {
  WithLogger([](sim::KvfLogger& l) { return l.fault = sim::KvfLogger::Fault::kShort; });
  std::string error = "before";
  std::vector<uint8_t> answer(logger::kKvfMainAnswerLength);
  EXPECT_FALSE(link_.Exchange(logger::KvfBareRequest('C'), answer, error));
  // The text left in `error` is replaced by that of the last attempt. All eleven short answers
  // count as repeats, the final one included.
  EXPECT_EQ(error, "Получено байт: 241 вместо 242");
  EXPECT_EQ(Heard(), 11u);
  EXPECT_EQ(link_.Repeats, 11);
}

TEST_F(KvfLinkInMemory, ShortAnswersThatRecoverCountTheirRepetitions) {
  WithLogger([](sim::KvfLogger& l) {
    // Only the first two answers are short. The third attempt succeeds, so the logger hears three
    // requests and two of them count as repeats.
    l.fault_count = 2;
    return l.fault = sim::KvfLogger::Fault::kShort;
  });
  std::string error;
  uint32_t value = 0;
  ASSERT_TRUE(link_.ReadValue(logger::kKvfVersionValue, value, error)) << error;
  EXPECT_EQ(value, 0x00070103u);
  EXPECT_EQ(Heard(), 3u);
  EXPECT_EQ(link_.Repeats, 2);
}

TEST_F(KvfLinkPty, FailuresThatEndAtOnce) {
  struct Case {
    sim::KvfLogger::Fault fault;
    std::string error;
  };
  for (const Case& c : {Case{sim::KvfLogger::Fault::kWrongChecksum, "Ошибка контрольной суммы (команда C)..."},
                        Case{sim::KvfLogger::Fault::kSilent, "Устройство ЕЗМ-GSM не отвечает..."}}) {
    WithMeter([&](sim::KvfLogger& l) {
      // The list of requests is cleared for each case, so a count of one means that neither a
      // wrong checksum nor silence is asked again.
      l.heard.clear();
      l.fault_count = 1;
      return l.fault = c.fault;
    });
    std::string error;
    std::vector<uint8_t> answer(logger::kKvfMainAnswerLength);
    EXPECT_FALSE(link_.Exchange(logger::KvfBareRequest('C'), answer, error));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(Heard(), 1u) << c.error;
  }
}

// A set, or a block write, acknowledged under a wrong checksum is not done.
TEST_F(KvfLinkPty, AcknowledgementUnderAWrongChecksumFailsTheWrite) {
  WithMeter([](sim::KvfLogger& l) {
    // The fault is not used up by the first write: it lasts through both until it is taken away
    // below.
    l.fault_count = -1;
    return l.fault = sim::KvfLogger::Fault::kWrongChecksum;
  });
  std::string error;
  EXPECT_FALSE(link_.SetValue(4, 0x12345678, error));
  EXPECT_EQ(error, "Ошибка контрольной суммы (команда Z)...");
  // The block is the main answer without its command letter and checksum, 242 - 2 = 240 bytes. The
  // acknowledgement expected for it has two bytes.
  const std::vector<uint8_t> block(logger::kKvfMainAnswerLength - 2, 0);
  std::vector<uint8_t> answer(2);
  // Clearing the text makes sure that the next comparison sees the message of the block write and
  // not one left by the set.
  error.clear();
  EXPECT_FALSE(link_.Exchange(logger::KvfBlockRequest('W', block), answer, error));
  EXPECT_EQ(error, "Ошибка контрольной суммы (команда W)...");
  WithMeter([](sim::KvfLogger& l) { return l.fault = sim::KvfLogger::Fault::kNone; });
  error.clear();
  EXPECT_TRUE(link_.SetValue(4, 0x12345678, error)) << error;  // the same acknowledgement whole
}

TEST_F(KvfLinkPty, BytesLeftInTheLineMakeALongAnswerThatIsDrained) {
  // Three stray bytes stand before the real answer and make it longer than expected. The exchange
  // fails without a text and without a repeat, but it empties the line, so the same request
  // succeeds straight after.
  ASSERT_TRUE(pty_.SendFromPeer({1, 2, 3}));
  std::string error = "kept";
  uint32_t value = 0;
  EXPECT_FALSE(link_.ReadValue(logger::kKvfVersionValue, value, error));
  EXPECT_EQ(error, "kept");
  EXPECT_EQ(Heard(), 1u);
  ASSERT_TRUE(link_.ReadValue(logger::kKvfVersionValue, value, error)) << error;
}

TEST_F(KvfLinkPty, ValueOfAnotherIndexFailsWithoutText) {
  // The answer is well formed but belongs to another value. It is refused, and the caller's error
  // text stays untouched, so a caller cannot rely on a message for every failure.
  WithMeter([](sim::KvfLogger& l) { return l.fault = sim::KvfLogger::Fault::kWrongAddress; });
  std::string error = "kept";
  uint32_t value = 0;
  EXPECT_FALSE(link_.ReadValue(logger::kKvfClockValue, value, error));
  EXPECT_EQ(error, "kept");
}

TEST_F(KvfLinkPty, VariableAnswers) {
  // A length of 1024 does not fit in one byte, so this answer must be read by a wider length than
  // the request frames use.
  std::string error;
  // The longest answer, beyond the first 255 bytes.
  WithMeter([](sim::KvfLogger& l) { return l.tcp_waiting = std::string(1024, 'x'); });
  std::vector<uint8_t> data;
  ASSERT_TRUE(link_.ReadTcpData(data, error)) << error;
  EXPECT_EQ(data.size(), 1024u);
  // One that announces 1029 bytes.
  WithMeter([](sim::KvfLogger& l) { return l.fault = sim::KvfLogger::Fault::kGarbled; });
  std::string text;
  EXPECT_FALSE(link_.ReadModemAnswer(text, error));
  EXPECT_EQ(error, "Ошибка длины...");
}

TEST_F(KvfLinkPty, ModemCommandsAndValues) {
  std::string error;
  ASSERT_TRUE(link_.SendModemCommand("AT+CPIN?\r", error)) << error;
  std::string text;
  ASSERT_TRUE(link_.ReadModemAnswer(text, error)) << error;
  EXPECT_NE(text.find("READY"), std::string::npos);
  ASSERT_TRUE(link_.SetModemPower(false, error)) << error;
  // Starting from true makes the later false a value that was really read, and it must follow from
  // the power-off just before it.
  bool ready = true;
  ASSERT_TRUE(link_.ReadModemStatus(ready, error)) << error;
  EXPECT_FALSE(ready);
  // At 253 characters the command is one over the limit of a frame. It is refused before anything
  // is sent, as the unchanged count of requests shows, and no text is given.
  const std::string too_long(253, 'A');
  error = "kept";
  const size_t before = Heard();
  EXPECT_FALSE(link_.SendModemCommand(too_long, error));
  EXPECT_EQ(error, "kept");
  EXPECT_EQ(Heard(), before);
  // Neither the status read nor the refused command sets a value, so the last one is still the
  // power-off: index 2, value 0.
  EXPECT_EQ(WithMeter([](sim::KvfLogger& l) { return l.sets.back(); }), (std::pair<uint8_t, uint32_t>{2, 0}));
}

}  // namespace
