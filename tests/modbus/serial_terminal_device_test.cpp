// The serial terminal's core on a pseudo-terminal pair with an echo peer:
// the bytes of the text and hex modes with their line ends, the chunks in
// which a burst is listed, the history and the exchange log.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/fast_ini_file.h"
#include "link/raw_serial_connection.h"
#include "modbus/serial_terminal.h"
#include "platform/ticks.h"
#include "support/pty_pair.h"
#include "support/temp_dir.h"
#include "support/event_pump.h"

namespace {

using modbus::SerialTerminal;

constexpr int kTerminalCom = 44;

class TerminalOnPty : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty_.ok());
    pty_.MapAsCom(kTerminalCom);
    terminal_ = std::make_unique<SerialTerminal>(kTerminalCom, dir_.File("SerTerm.log"));
    terminal_->connection = &connection_;
    terminal_->on_line = [this](const std::string& line) { lines_.push_back(line); };
    terminal_->on_status = [this](int32_t panel, const std::string& text) { panels_[panel] = text; };
  }

  // Polls every 50 ms until `n` lines were listed.
  void PollUntilLines(size_t n) {
    testsupport::WaitUntil([&] {
      if (lines_.size() >= n) return true;
      terminal_->Poll();
      sys::Sleep(50);
      return false;
    });
  }

  testsupport::TempDir dir_;
  testsupport::PtyPair pty_;
  TRawRS232Connection connection_;
  std::unique_ptr<SerialTerminal> terminal_;
  std::vector<std::string> lines_;
  std::string panels_[4];
};

TEST_F(TerminalOnPty, HexModeSendsTheBytesWithTheLineEnd) {
  pty_.StartEcho();
  terminal_->hex_mode = true;
  terminal_->add_cr = true;
  terminal_->Send("5A FF 02");
  ASSERT_TRUE(pty_.WaitReceived(4, testsupport::kHungTestMs));
  EXPECT_EQ(pty_.Received(), (std::vector<uint8_t>{0x5A, 0xFF, 0x02, 0x0D}));
  PollUntilLines(2);
  ASSERT_EQ(lines_.size(), 2u);
  EXPECT_EQ(lines_[0], " > 5A FF 02");
  EXPECT_EQ(lines_[1], " < 5A FF 02 0D ");
  EXPECT_EQ(panels_[3], "Получено: 4");
  EXPECT_TRUE(terminal_->configured);
  EXPECT_EQ(panels_[1], "COM44") << "the channel's description";

  // Text mode: 253 characters and both line ends.
  pty_.ClearReceived();
  terminal_->hex_mode = false;
  terminal_->add_lf = true;
  terminal_->Send(std::string(253, 'a'));
  ASSERT_TRUE(pty_.WaitReceived(255, testsupport::kHungTestMs));
  std::vector<uint8_t> expected(253, 'a');
  expected.push_back(13);
  expected.push_back(10);
  EXPECT_EQ(pty_.Received(), expected);
}

// A text longer than the line takes is refused whole, never cut to its
// first 254 bytes or 253 characters: nothing goes out, the history keeps
// nothing of it and on_refused names the limit. The line's next text is the
// first to reach the peer.
TEST_F(TerminalOnPty, ATextLongerThanTheLineTakesIsRefused) {
  pty_.StartSilent();
  std::vector<std::string> refusals;
  terminal_->on_refused = [&refusals](const std::string& text) { refusals.push_back(text); };
  terminal_->add_cr = true;
  const auto hex_bytes = [](int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += "5A,";
    return text;
  };
  const struct {
    bool hex;
    std::string text;
    size_t bytes;  // on the line with the CR; 0 when refused
    std::string refusal;
  } cases[] = {
      {true, hex_bytes(254), 255, ""},
      {true, hex_bytes(255), 0, "HEX данные: не более 254 байтов"},
      {true, std::string(509, '1'), 0, "HEX данные: не более 254 байтов"},  // a lone last digit is byte 255
      {false, std::string(253, 'b'), 254, ""},
      {false, std::string(254, 'b'), 0, "Текст: не более 253 символов"},
      {false, std::string(253, 'b') + "ы", 0, "Текст: не более 253 символов"},  // one character, one byte
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.refusal + " " + c.text.substr(0, 12));
    terminal_->hex_mode = c.hex;
    pty_.ClearReceived();
    refusals.clear();
    const std::vector<std::string> history = terminal_->history;
    EXPECT_EQ(terminal_->SendRefusal(c.text), c.refusal);
    EXPECT_EQ(terminal_->BytesToSend(c.text).has_value(), c.refusal.empty());
    terminal_->Send(c.text);
    if (c.refusal.empty()) {
      EXPECT_TRUE(refusals.empty());
      ASSERT_TRUE(pty_.WaitReceived(c.bytes, testsupport::kHungTestMs));
      EXPECT_EQ(pty_.Received().size(), c.bytes);
      continue;
    }
    EXPECT_EQ(refusals, std::vector<std::string>{c.refusal});
    EXPECT_EQ(terminal_->history, history);
    // The next text is the first thing on the line.
    terminal_->hex_mode = true;
    terminal_->Send("77");
    ASSERT_TRUE(pty_.WaitReceived(2, testsupport::kHungTestMs));
    EXPECT_EQ(pty_.Received(), (std::vector<uint8_t>{0x77, 0x0D}));
  }
}

TEST_F(TerminalOnPty, ABurstIsListedInChunksOfTheBuffer) {
  pty_.StartSilent();
  terminal_->text_view = false;
  ASSERT_TRUE(terminal_->SetupLine());
  ASSERT_TRUE(pty_.SendFromPeer(std::vector<uint8_t>(1500, 0x41)));
  PollUntilLines(2);
  ASSERT_EQ(lines_.size(), 2u);
  EXPECT_EQ(lines_[0].size(), 3 + 3 * 1024u);
  EXPECT_EQ(lines_[1].size(), 3 + 3 * 476u);

  // Text view: a later reply shows only its own bytes, up to a zero byte.
  terminal_->text_view = true;
  ASSERT_TRUE(pty_.SendFromPeer({'h', 'e', 'l', 'l', 'o', 'w', 'o', 'r', 'l', 'd'}));
  PollUntilLines(3);
  ASSERT_TRUE(pty_.SendFromPeer({'a', 'b', 0, 'c'}));
  PollUntilLines(4);
  ASSERT_EQ(lines_.size(), 4u);
  EXPECT_EQ(lines_[2], " < helloworld");
  EXPECT_EQ(lines_[3], " < ab");
  EXPECT_EQ(panels_[3], "Получено: 4");
}

TEST_F(TerminalOnPty, HistoryKeepsNineteenDistinctLines) {
  pty_.StartSilent();
  for (int k = 0; k < 25; ++k) terminal_->Send("line " + std::to_string(k));
  terminal_->Send("line 24");
  terminal_->Send("   ");
  ASSERT_EQ(terminal_->history.size(), 19u);
  EXPECT_EQ(terminal_->history.front(), "line 24");
  EXPECT_EQ(terminal_->history.back(), "line 6");

  testsupport::TempDir dir;
  const std::string path = dir.File("params.ini");
  {
    TFastIniFile ini(path);
    terminal_->SaveSettings(ini, "FormSerTerm", true);
    ASSERT_TRUE(ini.Save());
  }
  TFastIniFile ini(path);
  SerialTerminal other(kTerminalCom, "");
  bool log_on = false;
  other.LoadSettings(ini, "FormSerTerm", &log_on);
  EXPECT_TRUE(log_on);
  EXPECT_EQ(other.history, terminal_->history);
}

TEST_F(TerminalOnPty, TheLogHoldsTheBytesAndParityReachesTheLine) {
  pty_.StartEcho();
  ASSERT_TRUE(terminal_->log.open());
  terminal_->SetParity(1);  // EVEN
  terminal_->SetSpeed(9);   // 115200
  terminal_->hex_mode = true;
  terminal_->Send("31 32");
  PollUntilLines(2);
  terminal_->log.close();
  const std::string log = testsupport::ReadFileBytes(dir_.File("SerTerm.log"));
  EXPECT_NE(log.find("Установка посл.интерфейса: скорость=115200 Четность: EVEN"), std::string::npos) << log;
  EXPECT_NE(log.find(SERIAL_LOG::OutByteItem(0x31, true)), std::string::npos) << log;
  EXPECT_NE(log.find(SERIAL_LOG::InByteItem(0x32, true)), std::string::npos) << log;

  const int fd = ::open(pty_.SlavePath().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  termios tio{};
  ASSERT_EQ(tcgetattr(fd, &tio), 0);
  ::close(fd);
  EXPECT_EQ(cfgetospeed(&tio), B115200);
  // A pseudo-terminal clears PARENB whatever is asked: the port's own
  // setting shows that EVEN was asked for.
  EXPECT_EQ(connection_.port()->parity, 2);
}

TEST(TerminalWithoutLine, AFailedSetUpIsReportedAndNothingIsSent) {
  TRawRS232Connection connection;  // COM45 does not exist
  SerialTerminal terminal(45, "");
  terminal.connection = &connection;
  std::string box;
  std::string panel2;
  terminal.on_setup_error = [&box](const std::string& text) { box = text; };
  terminal.on_status = [&panel2](int32_t panel, const std::string& text) {
    if (panel == 2) panel2 = text;
  };
  terminal.Send("x");
  EXPECT_EQ(box.rfind("Ошибка подключения: ", 0), 0u) << box;
  EXPECT_EQ(panel2, box);
  EXPECT_FALSE(terminal.configured);
  EXPECT_EQ(terminal.history, (std::vector<std::string>{"x"}));
}

TEST(HexTextToBytes, DigitsInPairsAndLoneDigits) {
  EXPECT_EQ(HexTextToBytes("5A,FF,02", 254), (std::vector<uint8_t>{0x5A, 0xFF, 0x02}));
  EXPECT_EQ(HexTextToBytes("5aff0", 254), (std::vector<uint8_t>{0x5A, 0xFF, 0x00}));
  EXPECT_EQ(HexTextToBytes("1 2  3", 254), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(HexTextToBytes("zz", 254), (std::vector<uint8_t>{}));
  EXPECT_EQ(HexTextToBytes("010203", 3), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(HexTextToBytes("0102030405", 3), std::nullopt) << "refused, not cut";
}

}  // namespace
