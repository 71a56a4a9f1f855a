// The TDV-K block on a raw serial line (a pseudo-terminal at 19200 8N1) to
// the simulated block: the status byte and a broken complement, the EPROM
// read in two halves with its requests, a byte written, the restart that
// needs 'Y' 0xA6 exactly, a TRC101 word, and the faults: a silent block, a
// late answer thrown away, a short one, a wrong address echo and a wrong
// check byte; a read of more than 253 bytes sends nothing.

#include "radio/bench/tdvk_serial.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>
#include <sstream>

#include "link/serial_log.h"
#include "sim/tdvk_block_sim.h"
#include "support/board_line_test.h"

namespace {

constexpr int kTdvkCom = 67;

class TdvkOnPty : public testsupport::BoardLineTest<sim::TdvkBlockSim, kTdvkCom> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(BoardLineTest::SetUp());
    block_ = std::make_unique<radio::TdvkSerialBlock>(&connection_, kTdvkCom, folder_.path() + "GPNR.log");
    block_->on_error = [this](const std::string& text) { errors_.push_back(text); };
    block_->journal().enable(true);
  }
  std::vector<std::vector<uint8_t>> Requests() {
    std::lock_guard<std::mutex> lock(sim_.mutex);
    return sim_.requests;
  }
  void SetFault(sim::TdvkBlockSim::Fault fault, int count = -1) {
    std::lock_guard<std::mutex> lock(sim_.mutex);
    sim_.fault = fault;
    sim_.fault_count = count;
  }
  std::string Journal() {
    std::ifstream in(folder_.path() + "GPNR.log", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::unique_ptr<radio::TdvkSerialBlock> block_;
  std::vector<std::string> errors_;
};

TEST_F(TdvkOnPty, TheLineRunsAt19200EightNoneOne) {
  ASSERT_TRUE(block_->OpenPort()) << (errors_.empty() ? "" : errors_[0]);
  termios tio{};
  const int fd = ::open(pty_.SlavePath().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::tcgetattr(fd, &tio), 0);
  ::close(fd);
  EXPECT_EQ(::cfgetospeed(&tio), B19200);
  EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB), 0u);
  EXPECT_NE(Journal().find("Установка скорости обмена: 19200"), std::string::npos);
}

TEST_F(TdvkOnPty, StatusByteAndABrokenComplement) {
  bool answered = false;
  EXPECT_EQ(block_->ReadStatus(&answered), std::optional<uint8_t>(0x12));
  EXPECT_TRUE(answered);
  {
    std::lock_guard<std::mutex> lock(sim_.mutex);
    sim_.status_answer = std::array<uint8_t, 2>{0x12, 0x12};
  }
  EXPECT_FALSE(block_->ReadStatus(&answered));
  EXPECT_TRUE(answered) << "an answer came whole, its complement fails";
  EXPECT_EQ(Requests().back(), (std::vector<uint8_t>{0x53, 0xAC}));
}

TEST_F(TdvkOnPty, TheEpromIsReadInTwoHalvesAndAByteWritten) {
  std::array<uint8_t, 256> image{};
  ASSERT_TRUE(block_->ReadEprom(0, 128, std::span<uint8_t>(image).first(128)));
  ASSERT_TRUE(block_->ReadEprom(128, 128, std::span<uint8_t>(image).subspan(128)));
  EXPECT_EQ(image, sim::TdvkFactoryEprom());
  const auto requests = Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0], (std::vector<uint8_t>{0x45, 0x00, 0x80, 0x3A}));
  EXPECT_EQ(requests[1], (std::vector<uint8_t>{0x45, 0x80, 0x80, 0xBA}));
  EXPECT_TRUE(block_->WriteEpromByte(27, 0x09));
  EXPECT_EQ(Requests().back(), (std::vector<uint8_t>{0x57, 27, 0x09, static_cast<uint8_t>(~(0x57 + 27 + 9))}));
  std::lock_guard<std::mutex> lock(sim_.mutex);
  EXPECT_EQ(sim_.eprom[27], 0x09);
}

TEST_F(TdvkOnPty, RestartSucceedsOnlyOnYesA6) {
  struct Case {
    std::optional<std::array<uint8_t, 2>> answer;
    bool ok;
  };
  const Case cases[] = {
      {std::nullopt, true},
      {std::array<uint8_t, 2>{0x59, 0xA5}, false},
      {std::array<uint8_t, 2>{0x4E, 0xB1}, false},
  };
  for (const Case& c : cases) {
    {
      std::lock_guard<std::mutex> lock(sim_.mutex);
      sim_.restart_answer = c.answer;
    }
    EXPECT_EQ(block_->ResetBlock(), c.ok);
    EXPECT_EQ(Requests().back(), (std::vector<uint8_t>{0x52, 0xAD}));
  }
}

// A write's and a restart's "yes" (Y A6), the block's "no" (N B1) and a
// transceiver word each carry a check byte: damaged, none is taken.
TEST_F(TdvkOnPty, AGarbledYesNoOrWordIsNotTaken) {
  struct Case {
    const char* what;
    sim::TdvkBlockSim::Fault fault;
    bool refusal;  // the block answers the restart with its "no"
  };
  const Case cases[] = {
      {"garbled", sim::TdvkBlockSim::Fault::kGarbled, false},
      {"wrong check", sim::TdvkBlockSim::Fault::kWrongChecksum, false},
      {"garbled no", sim::TdvkBlockSim::Fault::kGarbled, true},
  };
  block_->answer_wait_ms = 300;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      std::lock_guard<std::mutex> lock(sim_.mutex);
      if (c.refusal) sim_.restart_answer = std::array<uint8_t, 2>{0x4E, 0xB1};
    }
    SetFault(c.fault);
    EXPECT_FALSE(block_->ResetBlock());
    if (c.refusal) continue;
    EXPECT_FALSE(block_->WriteEpromByte(27, 0x09));
    uint16_t result = 0x5555;
    EXPECT_FALSE(block_->TrcCommand(0xCA81, &result));
    EXPECT_EQ(result, 0x5555);
  }
}

TEST_F(TdvkOnPty, ATrcWordIsAnswered) {
  uint16_t result = 0;
  ASSERT_TRUE(block_->TrcCommand(0xCA81, &result));
  EXPECT_EQ(result, 0x0123);
  EXPECT_EQ(Requests().back(), (std::vector<uint8_t>{0x31, 0xCA, 0x81, static_cast<uint8_t>(~(0x31 + 0xCA + 0x81))}));
}

// Faults: each command fails and the journal tells why; nothing is taken as
// an answer.
TEST_F(TdvkOnPty, FaultsFailTheCommandWithTheirJournalLines) {
  struct Case {
    sim::TdvkBlockSim::Fault fault;
    const char* journal;
  };
  const Case cases[] = {
      {sim::TdvkBlockSim::Fault::kSilent, "ГПН-Р не отвечает..."},
      {sim::TdvkBlockSim::Fault::kShort, "Полученные данные отброшены ..."},
      {sim::TdvkBlockSim::Fault::kWrongAddress, "Ошибка байта адреса..."},
      {sim::TdvkBlockSim::Fault::kWrongChecksum, "Ошибка KS..."},
      {sim::TdvkBlockSim::Fault::kGarbled, "Ошибка байта адреса..."},
  };
  block_->answer_wait_ms = 300;
  for (const Case& c : cases) {
    SetFault(c.fault, 1);
    std::array<uint8_t, 128> half{};
    EXPECT_FALSE(block_->ReadEprom(0, 128, half)) << c.journal;
    EXPECT_NE(Journal().find(c.journal), std::string::npos) << c.journal;
    block_->journal().clear();
    block_->journal().enable(true);
  }
  EXPECT_TRUE(errors_.empty()) << "device faults open no box";
}

// The whole answer arrives after the 600 ms: it is taken, logged as thrown
// away, and the command fails.
TEST_F(TdvkOnPty, AnAnswerAfter600MsIsDiscarded) {
  {
    std::lock_guard<std::mutex> lock(sim_.mutex);
    sim_.late_ms = 900;
  }
  SetFault(sim::TdvkBlockSim::Fault::kLate, 1);
  block_->answer_wait_ms = radio::kTdvkAnswerWaitMs;
  EXPECT_FALSE(block_->ResetBlock());
  EXPECT_NE(Journal().find("ГПН-Р не отвечает..."), std::string::npos);
  // Once it has come it waits in the receiver until the next command's
  // purge throws it away: the status that follows is the block's own.
  int32_t waiting = 0;
  for (int i = 0; i < 5000 && waiting < 2; ++i) {
    ASSERT_TRUE(connection_.AdapterGetInQueue(&waiting));
    if (waiting < 2) connection_.AdapterWaitInput(1);
  }
  ASSERT_EQ(waiting, 2);
  bool answered = false;
  EXPECT_EQ(block_->ReadStatus(&answered), std::optional<uint8_t>(0x12));
}

// The answer starts within the 600 ms and ends after them: what came is
// logged by count, taken and thrown away, and the command fails.
TEST_F(TdvkOnPty, AnAnswerEndingAfter600MsIsLoggedAsDiscarded) {
  pty_.StopPeer();
  pty_.StartResponder([this](const std::vector<uint8_t>& chunk) {
    std::vector<uint8_t> out = sim_.Feed(chunk);
    if (out.size() < 2) return out;
    pty_.SendFromPeer({out.front()});
    std::this_thread::sleep_for(std::chrono::milliseconds(900));
    return std::vector<uint8_t>(out.begin() + 1, out.end());
  });
  EXPECT_FALSE(block_->ResetBlock());
  const std::string journal = Journal();
  EXPECT_NE(journal.find("Получено байт: 1"), std::string::npos) << journal;
  EXPECT_NE(journal.find("Полученные данные отброшены ..."), std::string::npos) << journal;
  EXPECT_EQ(block_->answer().size(), 1u);
}

TEST_F(TdvkOnPty, APartAnswerIsLoggedByCountAndDiscarded) {
  SetFault(sim::TdvkBlockSim::Fault::kShort, 1);
  std::array<uint8_t, 16> data{};
  EXPECT_FALSE(block_->ReadEprom(16, 16, data));
  const std::string journal = Journal();
  EXPECT_NE(journal.find("Получено байт: 9"), std::string::npos) << journal;
  EXPECT_NE(journal.find("Полученные данные отброшены ..."), std::string::npos);
  EXPECT_EQ(block_->answer().size(), 9u);
}

TEST_F(TdvkOnPty, AReadOfMoreThan253BytesSendsNothing) {
  std::array<uint8_t, 256> image{};
  EXPECT_FALSE(block_->ReadEprom(0, 254, image));
  EXPECT_TRUE(Requests().empty());
}

TEST_F(TdvkOnPty, AMissingPortFailsWithItsText) {
  radio::TdvkSerialBlock missing(&connection_, 250, folder_.path() + "GPNR.log");
  std::string error;
  missing.on_error = [&](const std::string& text) { error = text; };
  EXPECT_FALSE(missing.EnsurePort());
  EXPECT_EQ(error.rfind("Не удалось инициализировать последовательный порт: ", 0), 0u) << error;
}

}  // namespace
