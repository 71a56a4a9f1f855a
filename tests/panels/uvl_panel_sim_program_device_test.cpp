// The standalone panel simulator (tests/sim/uvl_panel_sim) as a person runs
// it: started from this build tree, it prints "uvl <pty>"; the panel
// instrument on a COM port mapped to that terminal reads and writes the
// sample rows with the window's own transfer, and raw row requests over the
// terminal show each --fault word the program plays, for the COUNT answers
// it names.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "instruments/device.h"
#include "instruments/device_factory.h"
#include "instruments/device_transceiver.h"
#include "panels/uvl_exchange.h"
#include "panels/uvl_transfer.h"
#include "platform/codepage.h"
#include "platform/serial_device.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/event_pump.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kProgramPanelType = 12;
constexpr int kProgramCom = 93;

// The simulator program running with `args`, its pseudo-terminal's path
// taken from its first line.
class RunningPanelProgram {
 public:
  explicit RunningPanelProgram(const std::vector<std::string>& args) {
    const char* binary_dir = std::getenv("ORMIX_BINARY_DIR");
    if (binary_dir == nullptr) return;
    std::vector<std::string> argv = {std::string(binary_dir) + "/tests/sim/uvl_panel_sim"};
    argv.insert(argv.end(), args.begin(), args.end());
    if (!program_.Start(argv, program_.Dir().File("uvl.out"))) return;
    // Waits for the line that names the terminal, however slow the start.
    program_.WaitForOutput(
        [&](const std::string& output) {
          std::istringstream lines(output);
          for (std::string line; std::getline(lines, line);)
            if (line.rfind("uvl /dev/", 0) == 0) path_ = line.substr(4);
          return !path_.empty();
        },
        testsupport::kHungTestMs);
  }

  const std::string& path() const { return path_; }
  std::string Output() const { return program_.Output(); }

 private:
  testsupport::RunningProgram program_;
  std::string path_;
};

// The terminal's far end opened raw, as a program opens its COM port.
class RawPanelLine {
 public:
  explicit RawPanelLine(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY)) {
    termios raw{};
    if (fd_ >= 0 && ::tcgetattr(fd_, &raw) == 0) {
      ::cfmakeraw(&raw);
      ::tcsetattr(fd_, TCSANOW, &raw);
    }
  }
  ~RawPanelLine() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool ok() const { return fd_ >= 0; }
  bool Send(const Bytes& bytes) {
    return ::write(fd_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }
  // Exactly `count` bytes, or what came within a generous wait.
  Bytes Take(size_t count) {
    Bytes got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::kHungTestMs);
    while (got.size() < count && std::chrono::steady_clock::now() < deadline) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      uint8_t buf[256];
      const ssize_t n = ::read(fd_, buf, std::min(sizeof buf, count - got.size()));
      if (n > 0) got.insert(got.end(), buf, buf + n);
    }
    return got;
  }

 private:
  int fd_;
};

// The simulator's sample fire row `row` answered directly: the 8 record
// bytes and their sum.
Bytes SampleFireAnswer(uint8_t row) {
  Bytes a{1, row, 0x0F, 2, row, 9, 0x7C, 0};
  uint8_t sum = 0;
  for (uint8_t b : a) sum = static_cast<uint8_t>(sum + b);
  a.push_back(sum);
  return a;
}

Bytes InvertedBytes(Bytes bytes) {
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(~b);
  return bytes;
}

struct ProgramTransferRecord : panels::UvlTransferSink {
  void Status(const std::string& text) override { statuses.push_back(text); }
  void Progress(int) override {}
  void RowRead(int row, const std::vector<uint8_t>& bytes) override { rows.emplace_back(row, bytes); }
  std::vector<std::string> statuses;
  std::vector<std::pair<int, Bytes>> rows;
};

// The panel instrument on COM<kProgramCom>, mapped to the simulator's terminal
// while it lives; transfers run as the window runs them.
class PanelInstrumentOnProgram {
 public:
  explicit PanelInstrumentOnProgram(const std::string& path) : before_(sys::GetComPortMap()) {
    std::map<int, std::string> map = before_;
    map[kProgramCom] = path;
    sys::SetComPortMap(map);
    device_->set_conn("com" + std::to_string(kProgramCom));
  }
  ~PanelInstrumentOnProgram() { sys::SetComPortMap(before_); }
  bool ok() const { return device_ != nullptr && device_->is_valid(); }
  ProgramTransferRecord Run(panels::UvlTransferJob job) {
    job.variant = panels::UvlVariant::kDirect;
    job.genitive = "списка пожарных датчиков";
    rs_device* instrument = device_.get();
    const panels::TransceiverMaker make = [instrument](std::string* text) {
      return std::unique_ptr<device_transceiver>(instrument->create_transceiver(text));
    };
    ProgramTransferRecord recorder;
    const std::atomic<bool> stop{false};
    panels::RunUvlTransfer(job, make, recorder, stop);
    return recorder;
  }

 private:
  std::map<int, std::string> before_;
  std::unique_ptr<rs_device> device_{CreateDevice(kProgramPanelType)};
};

TEST(UvlPanelSimProgram, TheWindowsTransfersReadAndWriteItsSampleRows) {
  RunningPanelProgram program({});
  ASSERT_FALSE(program.path().empty()) << program.Output();
  PanelInstrumentOnProgram panel(program.path());
  ASSERT_TRUE(panel.ok());

  panels::UvlTransferJob fire;
  fire.rows = {0, 7, 255};
  ProgramTransferRecord read = panel.Run(fire);
  ASSERT_EQ(read.rows.size(), 3u) << read.statuses.back();
  EXPECT_EQ(read.rows[1].second, (Bytes{1, 7, 0x0F, 2, 7, 9, 0x7C}));
  EXPECT_EQ(read.statuses.back(), "Успешно считаны 3 строки");

  // The sample messages, one of them above row 255, in the panel's code page.
  panels::UvlTransferJob messages;
  messages.page = panels::UvlPage::kMessages;
  messages.rows = {0, 300};
  read = panel.Run(messages);
  ASSERT_EQ(read.rows.size(), 2u) << read.statuses.back();
  std::string line1, line2;
  panels::DecodeMessageRow(read.rows[0].second, &line1, &line2);
  EXPECT_EQ(cp::Cp1251ToUtf8(line1), "Пожар");
  EXPECT_EQ(cp::Cp1251ToUtf8(line2), "Этаж 1");
  panels::DecodeMessageRow(read.rows[1].second, &line1, &line2);
  EXPECT_EQ(cp::Cp1251ToUtf8(line1), "Тревога");

  // A guard row written reads back.
  panels::UvlTransferJob write;
  write.write = true;
  write.page = panels::UvlPage::kGuard;
  write.rows = {9};
  write.store.assign(256 * 7, 0);
  const Bytes row9{2, 99, 0x28, 5, 0x41, 3, 8};
  std::copy(row9.begin(), row9.end(), write.store.begin() + 9 * 7);
  const ProgramTransferRecord written = panel.Run(write);
  EXPECT_EQ(written.statuses.back(), "Успешно записана 1 строка");
  panels::UvlTransferJob guard;
  guard.page = panels::UvlPage::kGuard;
  guard.rows = {9};
  read = panel.Run(guard);
  ASSERT_EQ(read.rows.size(), 1u) << read.statuses.back();
  EXPECT_EQ(read.rows[0].second, row9);
}

// With every answer's sum spoilt, the window's read gives the row up after
// its tries, with the text of a bad sum.
TEST(UvlPanelSimProgram, WrongChecksumEndsTheWindowsReadWithItsText) {
  RunningPanelProgram program({"--fault", "wrong-checksum"});
  ASSERT_FALSE(program.path().empty()) << program.Output();
  PanelInstrumentOnProgram panel(program.path());
  ASSERT_TRUE(panel.ok());
  panels::UvlTransferJob fire;
  fire.rows = {5};
  const ProgramTransferRecord read = panel.Run(fire);
  EXPECT_TRUE(read.rows.empty());
  EXPECT_EQ(read.statuses.back(), "Слишком много ошибок при чтении записи 5: неверная контрольная сумма");
}

// Each fault word spoils the first answer only (":1"); the answer to the
// next request, for another row, is whole. Counted in bytes, so no wait
// stands for a missing byte.
TEST(UvlPanelSimProgram, EachFaultWordSpoilsTheAnswersItCounts) {
  const Bytes good = SampleFireAnswer(3);
  Bytes bad_sum = good;
  bad_sum.back() = static_cast<uint8_t>(bad_sum.back() + 1);
  const struct {
    const char* word;
    Bytes first;  // what comes for row 3
  } cases[] = {
      {"wrong-checksum:1", bad_sum},
      {"short:1", Bytes(good.begin(), good.end() - 1)},
      {"silent:1", {}},
      {"garbled:1", InvertedBytes(good)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    RunningPanelProgram program({"--fault", c.word});
    ASSERT_FALSE(program.path().empty()) << program.Output();
    RawPanelLine line(program.path());
    ASSERT_TRUE(line.ok());
    ASSERT_TRUE(line.Send({0x81, 3, 0}));
    ASSERT_TRUE(line.Send({0x81, 4, 0}));
    Bytes expected = c.first;
    const Bytes whole = SampleFireAnswer(4);
    expected.insert(expected.end(), whole.begin(), whole.end());
    EXPECT_EQ(line.Take(expected.size()), expected);
  }
}

// A late answer is whole, and comes no sooner than --late-ms after the
// request.
TEST(UvlPanelSimProgram, LateAnswersWaitTheirDelay) {
  RunningPanelProgram program({"--late-ms", "1200", "--fault", "late:1"});
  ASSERT_FALSE(program.path().empty()) << program.Output();
  RawPanelLine line(program.path());
  ASSERT_TRUE(line.ok());
  const auto sent = std::chrono::steady_clock::now();
  ASSERT_TRUE(line.Send({0x81, 3, 0}));
  EXPECT_EQ(line.Take(9), SampleFireAnswer(3));
  EXPECT_GE(std::chrono::steady_clock::now() - sent, std::chrono::milliseconds(1200));
}

// The program refuses what it cannot play, with its usage line: the direct
// answers carry no row number to get wrong.
TEST(UvlPanelSimProgram, RefusesWrongAddressAndBadSwitches) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--fault", "wrong-address"}, {"--fault", "short:x"}, {"--late-ms", "-1"}, {"--rows"}}) {
    SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
    const char* binary_dir = std::getenv("ORMIX_BINARY_DIR");
    ASSERT_NE(binary_dir, nullptr);
    testsupport::TempDir dir;
    std::vector<std::string> argv = {std::string(binary_dir) + "/tests/sim/uvl_panel_sim"};
    argv.insert(argv.end(), args.begin(), args.end());
    const pid_t pid = testsupport::SpawnProgram(argv, dir.File("out"));
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
    EXPECT_NE(testsupport::ReadFileBytes(dir.File("out"))
                  .find("usage: uvl_panel_sim [--late-ms N] [--fault silent|late|wrong-checksum|short|garbled[:COUNT]]"),
              std::string::npos);
  }
}

}  // namespace
