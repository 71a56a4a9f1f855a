// A serial adapter pulled out under the port: every operation that meets the
// hang-up fails at once as a device failure naming the port, spends no
// processor on the rest of its time-out, and the port shuts itself so that
// opening it by its name works once the device is back.

#include "foundation/serial_port.h"

#include <gtest/gtest.h>
#include <time.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/ticks.h"
#include "platform/win_errors.h"
#include "support/pluggable_pty.h"
#include "support/temp_dir.h"
#include "support/event_pump.h"

namespace serial_hangup {

constexpr int kCom = 211;  // far above any system device
constexpr uint32_t kTimeoutMs = 3000;
// "At once": far below the time-out, with room for a loaded machine.
constexpr uint64_t kAtOnceMs = 600;
constexpr double kIdleCpuMs = 100;

double ProcessCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1.0e6;
}

std::vector<uint8_t> Echo(const std::vector<uint8_t>& chunk) { return chunk; }

struct HangUpCase {
  const char* name;
  // Pulled while the request waits for its answer (else before the call).
  bool cut_mid_exchange;
  // The operation; true when it reported success.
  std::function<bool(COM&)> run;
};

const uint8_t kRequest[4] = {0x01, 0x03, 0x00, 0x10};

std::vector<HangUpCase> Cases() {
  return {
      {"Transaction", true,
       [](COM& p) {
         uint8_t answer[4] = {};
         return p.Transaction(kRequest, 4, answer, 4, kTimeoutMs, true);
       }},
      {"WriteThenRead", true,
       [](COM& p) {
         uint8_t answer[4] = {};
         return p.Write(kRequest, 4) && p.Read(answer, 4);
       }},
      {"ReadByte", false,
       [](COM& p) {
         uint8_t b = 0;
         return p.ReadByte(&b);
       }},
      {"WaitInput", false, [](COM& p) { return p.WaitInput(kTimeoutMs); }},
      {"InQueue", false, [](COM& p) { return p.ClearErrors(); }},
      {"Write", false, [](COM& p) { return p.Write(kRequest, 4); }},
  };
}

TEST(SerialHangUp, EveryOperationFailsAtOnceWithoutSpinningAndThePortOpensAgainByName) {
  for (const HangUpCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    testsupport::PluggablePty line(dir.File("ttyUSB0"), Echo);
    ASSERT_TRUE(line.plugged());
    line.MapAsCom(kCom);
    COM port;
    port.SetPortIndex(kCom - 1);
    port.timeout = kTimeoutMs;
    ASSERT_TRUE(port.OpenByName()) << port.GetErrorText();

    if (c.cut_mid_exchange) {
      line.PullOnNextRequest();
    } else {
      line.Pull();
    }
    const uint64_t start = sys::GetTickCount64();
    const double cpu_before = ProcessCpuMs();
    EXPECT_FALSE(c.run(port));
    const double cpu_ms = ProcessCpuMs() - cpu_before;
    const uint64_t wall_ms = sys::GetTickCount64() - start;
    EXPECT_LT(wall_ms, kAtOnceMs);
    EXPECT_LT(cpu_ms, kIdleCpuMs);
    if (c.cut_mid_exchange) {
      EXPECT_TRUE(line.WaitPulled(testsupport::kHungTestMs));
    }

    // The dead descriptor is gone and the failure names the port.
    EXPECT_FALSE(port.IsOpen());
    EXPECT_TRUE(port.DeviceLost());
    EXPECT_EQ(port.GetLastError(), win::ERROR_IO_DEVICE);
    EXPECT_NE(port.GetErrorText().find("COM" + std::to_string(kCom)), std::string::npos) << port.GetErrorText();

    // Gone from the system: opening by name says so.
    EXPECT_FALSE(port.OpenByName());
    EXPECT_EQ(port.GetLastError(), win::ERROR_FILE_NOT_FOUND);

    // Back under the same name: the same port object reaches it.
    ASSERT_TRUE(line.PlugBack());
    ASSERT_TRUE(port.OpenByName()) << port.GetErrorText();
    EXPECT_FALSE(port.DeviceLost());
    uint8_t answer[4] = {};
    ASSERT_TRUE(port.Transaction(kRequest, 4, answer, 4, kTimeoutMs, true));
    EXPECT_EQ(std::vector<uint8_t>(answer, answer + 4), std::vector<uint8_t>(kRequest, kRequest + 4));
    port.Close();
  }
}

// A pulled adapter while a read waits: the old loop took the hang-up for a
// quiet line and spun poll/read for the whole time-out.
TEST(SerialHangUp, AReadWaitingWhenTheAdapterIsPulledEndsAtOnce) {
  testsupport::TempDir dir;
  testsupport::PluggablePty line(dir.File("ttyUSB1"), [](const std::vector<uint8_t>&) {
    return std::vector<uint8_t>{};
  });
  ASSERT_TRUE(line.plugged());
  line.MapAsCom(kCom);
  COM port;
  port.SetPortIndex(kCom - 1);
  port.timeout = kTimeoutMs;
  ASSERT_TRUE(port.OpenByName()) << port.GetErrorText();
  ASSERT_TRUE(port.Write(kRequest, 4));
  testsupport::WaitUntil([&] { return line.Chunks() > 0; });
  ASSERT_GT(line.Chunks(), 0u);

  std::thread puller([&line] {
    sys::Sleep(100);
    line.Pull();
  });
  const uint64_t start = sys::GetTickCount64();
  const double cpu_before = ProcessCpuMs();
  uint8_t answer[4] = {};
  EXPECT_FALSE(port.Read(answer, 4));
  const double cpu_ms = ProcessCpuMs() - cpu_before;
  const uint64_t wall_ms = sys::GetTickCount64() - start;
  puller.join();
  EXPECT_LT(wall_ms, 100 + kAtOnceMs);
  EXPECT_LT(cpu_ms, kIdleCpuMs);
  EXPECT_EQ(port.bytes_read, 0u);
  EXPECT_FALSE(port.IsOpen());
}

}  // namespace serial_hangup
