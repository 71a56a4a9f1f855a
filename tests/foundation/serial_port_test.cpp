/*
 * Checks the COM port class and the translation of COM numbers into tty devices, without needing
 * serial hardware. The port tests begin with the lookup tables and an object that was never
 * opened, then move to FakeCom, where a test first sets up answers, input or errors and then makes
 * the ordinary Read, Write and Transaction calls. Results are judged by the return value together
 * with the port's byte counters, failed flag and last error. The device tests pass in name lists,
 * a temporary directory tree and a replacement COM map, which must be put back afterwards.
 */
#include "foundation/serial_port.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

#include "platform/serial_device.h"
#include "platform/ticks.h"
#include "platform/win_errors.h"
#include "support/fake_com.h"
#include "support/temp_dir.h"

using testsupport::FakeCom;
using Bytes = std::vector<uint8_t>;

TEST(SerialPortTables, BaudTablesAndFactors) {
  // Both arrays follow the same index: position 7 is 19200 baud with factor 2. From 38400 upwards
  // the factor stays at 1 and does not drop to 0.
  const int32_t rates[] = {110, 300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 56000, 57600, 115200};
  const uint32_t factors[] = {100, 35, 18, 9, 5, 3, 2, 2, 1, 1, 1, 1};
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(BaudRates[i], rates[i]);
    EXPECT_EQ(BaudIndexToRate(i), rates[i]);
    EXPECT_EQ(std::to_string(rates[i]), BaudRateNames[i]);
    EXPECT_EQ(foundation::BaudIndexByteFactor(i), factors[i]) << i;
  }
  // The name table ends in a null pointer, so it can be walked without a count, while the rate
  // lookup answers -1 on either side of 0 to 11.
  EXPECT_EQ(BaudRateNames[12], nullptr);
  EXPECT_EQ(BaudIndexToRate(-1), -1);
  EXPECT_EQ(BaudIndexToRate(12), -1);
  // The index is a position in the table, not a number of stop bits: 1 stands for one and a half.
  EXPECT_STREQ(StopBitNames[1], "1.5");
  EXPECT_EQ(StopBitNames[3], nullptr);
  EXPECT_STREQ(ParityNames[0], "нет");
  EXPECT_STREQ(ParityNames[4], "пробел (0)");
  EXPECT_EQ(ParityNames[5], nullptr);
}

TEST(SerialPort, NewObjectDefaultsAndNames) {
  COM port;
  EXPECT_EQ(port.GetPortNumber(), 1);
  EXPECT_EQ(port.GetPortName(), "COM1");
  // This is a table position, not a rate; index 7 selects 19200.
  EXPECT_EQ(port.baud_index, 7);
  EXPECT_EQ(port.parity, 0);
  EXPECT_EQ(port.stop_bits, 2);
  EXPECT_EQ(port.hardware_flow, 0);
  EXPECT_EQ(port.input_queue_size, 4096u);
  EXPECT_EQ(port.output_queue_size, 4096u);
  EXPECT_EQ(port.timeout, 100u);
  EXPECT_FALSE(port.IsOpen());
  // The index counts from zero and the port number from one, so 11 becomes COM12.
  port.SetPortIndex(11);
  EXPECT_EQ(port.GetPortNumber(), 12);
  EXPECT_EQ(port.GetPortName(), "COM12");
  EXPECT_EQ(port.GetPortName(), "COM12");  // the stored name keeps its prefix
}

TEST(SerialPort, ClosedPortFailsQuietly) {
  COM port;
  uint8_t buf[4] = {1, 2, 3, 4};
  EXPECT_FALSE(port.Write(buf, 4));
  EXPECT_EQ(port.failed, 1);
  EXPECT_FALSE(port.Read(buf, 4));
  EXPECT_FALSE(port.ReadByte(buf));
  EXPECT_EQ(port.GetByte(), 0);
  EXPECT_FALSE(port.Transaction(buf, 1, buf, 1, 100, true));
  EXPECT_EQ(port.GetInQueue(), 0u);
  EXPECT_EQ(port.GetOutQueue(), 0u);
  EXPECT_EQ(port.GetModemStatus(), 0u);
  EXPECT_FALSE(port.ClearErrors());
  EXPECT_FALSE(port.EscapeFunction(SETDTR));
  EXPECT_FALSE(port.Purge(PURGE_RXCLEAR));
  // There is no open device to apply the time limit to, hence false, but the value is stored all
  // the same.
  EXPECT_FALSE(port.SetTimeout(250));
  EXPECT_EQ(port.timeout, 250u);
  port.SetDTR(true);
  EXPECT_EQ(port.dtr_state, 0);  // only while open
  // Closing a port that was never opened counts as success.
  EXPECT_TRUE(port.Close());
  uint16_t a = 0, b = 0;
  EXPECT_EQ(port.ReadWordPair(&a, &b), 0);
  EXPECT_EQ(port.ExchangeWordPair(&a, &b), 0);
  EXPECT_EQ(port.SendCode(1), 0);
  // None of the refusals above leaves an error code behind, so a last error of 0 does not prove
  // that a call worked.
  EXPECT_EQ(port.GetLastError(), 0u);
}

TEST(SerialPort, HasLineErrorsUsesTheErrorMask) {
  COM port;
  // Only bits inside the mask count. 0x20 and 0x200 alone give false, while the value with all
  // bits set gives true because it contains the masked ones.
  const struct {
    uint32_t bits;
    bool expected;
  } cases[] = {{0, false}, {CE_RXOVER, true}, {CE_FRAME, true}, {CE_IOE, true},
               {0x20, false}, {0x200, false}, {0xFFFFFFFFu, true}};
  for (const auto& c : cases) {
    port.line_errors = c.bits;
    EXPECT_EQ(port.HasLineErrors(), c.expected) << std::hex << c.bits;
  }
}

TEST(SerialPort, ErrorTextsByCode) {
  const struct {
    uint32_t code;
    std::string text;
  } cases[] = {
      {win::ERROR_ACCESS_DENIED, "Указанный порт занят другим приложением"},
      {win::ERROR_FILE_NOT_FOUND, "Указанный порт отствует в системе"},
      {win::ERROR_INVALID_NAME, "Неверное имя COM порта"},
      {win::ERROR_INVALID_PARAMETER, "Параметр задан неверно."},
      {win::ERROR_NOT_SUPPORTED, "Запрос не поддерживается."},
  };
  for (const auto& c : cases) {
    // A new port for each case keeps the code of one failed open from showing up in the next.
    FakeCom port;
    port.FailOpen(c.code);
    EXPECT_FALSE(port.OpenByName());
    EXPECT_EQ(port.GetLastError(), c.code);
    EXPECT_EQ(port.GetErrorText(), c.text);
  }
}

// --- COM number to device -------------------------------------------------------

TEST(SerialDeviceMap, SystemDevicesAreNumberedInAFixedOrderAroundTheMap) {
  // The names are shuffled on purpose: the numbering must not depend on input order. Numbers
  // inside a name compare as numbers, so ttyUSB2 comes before ttyUSB10, which plain text order
  // would reverse.
  const std::vector<std::string> names = {"ttyUSB10", "ttyACM0", "ttyS1", "ttyUSB2", "ttyS0", "ttyAMA0"};
  const auto none = sys::NumberSystemSerialDevices({}, names);
  const std::vector<std::pair<int, std::string>> expected_none = {
      {1, "/dev/ttyS0"}, {2, "/dev/ttyS1"}, {3, "/dev/ttyUSB2"}, {4, "/dev/ttyUSB10"},
      {5, "/dev/ttyACM0"}, {6, "/dev/ttyAMA0"}};
  EXPECT_EQ(none, expected_none);

  // COM2 is taken by the map and ttyUSB2 is named by it: numbering skips both.
  const std::map<int, std::string> map = {{2, "/dev/ttyUSB2"}, {4, "/dev/pts/9"}};
  // COM4 is reserved too, although its device is not in the name list. The free numbers are
  // therefore 1, 3, 5, 6 and 7, and the mapped ports themselves do not appear in the result.
  const auto mapped = sys::NumberSystemSerialDevices(map, names);
  const std::vector<std::pair<int, std::string>> expected_mapped = {
      {1, "/dev/ttyS0"}, {3, "/dev/ttyS1"}, {5, "/dev/ttyUSB10"}, {6, "/dev/ttyACM0"}, {7, "/dev/ttyAMA0"}};
  EXPECT_EQ(mapped, expected_mapped);
}

TEST(SerialDeviceMap, ScanFindsPortsWithADeviceAndAUart) {
  testsupport::TempDir dir;
  const std::string root = dir.path() + "tty";
  // Builds one directory entry; a null type leaves the type file out. ttyUSB0 shows that a missing
  // type file is accepted as long as the device folder exists, whereas a type of 0 rules the port
  // out.
  auto make = [&](const std::string& name, bool device, const char* type) {
    const std::string d = root + "/" + name;
    std::filesystem::create_directories(device ? d + "/device" : d);
    if (type != nullptr) testsupport::WriteFileBytes(d + "/type", type);
  };
  make("ttyS0", true, "4\n");
  make("ttyS1", true, "0\n");  // no UART behind it
  make("ttyUSB0", true, nullptr);
  make("tty0", false, nullptr);
  make("console", false, nullptr);
  std::vector<std::string> names;
  ASSERT_TRUE(sys::ScanSystemSerialDevices(&names, root));
  // Directory order is unspecified, so the names are sorted before the comparison.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"ttyS0", "ttyUSB0"}));
  EXPECT_FALSE(sys::ScanSystemSerialDevices(&names, root + "/missing"));
  // The entry put in beforehand shows that a failed listing leaves the caller's vector as it was.
  std::vector<std::pair<int, std::string>> ports = {{9, "untouched"}};
  EXPECT_FALSE(sys::ListComPorts(&ports, root + "/missing"));
  EXPECT_EQ(ports.size(), 1u);
}

TEST(SerialDeviceMap, ResolvesDeviceNames) {
  // The map is shared by the sys functions, so it is saved here and restored at the end. The
  // checks in between are EXPECTs, which let the test run on to the restore after a mismatch.
  const auto saved = sys::GetComPortMap();
  sys::SetComPortMap({{3, "/dev/ttyMapped3"}});
  const struct {
    const char* name;
    uint32_t error;
    const char* path;
  } cases[] = {
      {"\\\\.\\COM3", 0, "/dev/ttyMapped3"},
      {"com3", 0, "/dev/ttyMapped3"},
      {"/dev/ttyS7", 0, "/dev/ttyS7"},
      {"\\\\.\\/dev/ttyS7", 0, "/dev/ttyS7"},
      {"", win::ERROR_INVALID_NAME, ""},
      {"\\\\.\\", win::ERROR_INVALID_NAME, ""},
      {"LPT1", win::ERROR_INVALID_NAME, ""},
      {"COMx", win::ERROR_INVALID_NAME, ""},
      {"COM0", win::ERROR_FILE_NOT_FOUND, ""},
      {"\\\\.\\COM250", win::ERROR_FILE_NOT_FOUND, ""},
  };
  for (const auto& c : cases) {
    std::string path;
    EXPECT_EQ(sys::ResolveSerialDeviceName(c.name, &path), c.error) << c.name;
    EXPECT_EQ(path, c.path) << c.name;
  }
  sys::SetComPortMap(saved);
}

// --- The fake transport that protocol tests use ------------------------------------

TEST(FakeComTransport, TransactionAgainstAScriptedResponder) {
  FakeCom port;
  // The first answer byte depends on the request, 0x10 giving 0x11, which proves that the
  // responder saw the bytes written.
  port.SetResponder([](const Bytes& req) { return Bytes{static_cast<uint8_t>(req[0] + 1), 0x55, 0xAA}; });
  ASSERT_TRUE(port.OpenByName());
  const uint8_t req[] = {0x10, 0x20};
  uint8_t ans[3] = {};
  EXPECT_TRUE(port.Transaction(req, 2, ans, 3, 500, true));
  EXPECT_EQ(Bytes(ans, ans + 3), (Bytes{0x11, 0x55, 0xAA}));
  EXPECT_EQ(port.bytes_written, 2u);
  EXPECT_EQ(port.bytes_read, 3u);
  EXPECT_EQ(port.Written(), (Bytes{0x10, 0x20}));
  EXPECT_EQ(port.PurgeCalls(), (std::vector<uint32_t>{15}));
}

TEST(FakeComTransport, LateAnswerMissesTheTimeLimit) {
  FakeCom port;
  port.timeout = 20;
  // The answer is due after 400 ms but the transaction allows 100. The elapsed time must reach
  // 100, so the limit is waited out, and stay below 390, so the call did not wait for the answer.
  port.SetResponder([](const Bytes&) { return Bytes{1}; }, 400);
  ASSERT_TRUE(port.OpenByName());
  const uint8_t req = 0x42;
  uint8_t ans = 0;
  const uint64_t t0 = sys::GetTickCount64();
  EXPECT_FALSE(port.Transaction(&req, 1, &ans, 1, 100, false));
  const uint64_t elapsed = sys::GetTickCount64() - t0;
  EXPECT_GE(elapsed, 100u);
  EXPECT_LT(elapsed, 390u);
  EXPECT_EQ(port.bytes_read, 0u);
}

TEST(FakeComTransport, ShortReadsCutWritesAndInjectedErrors) {
  FakeCom port;
  ASSERT_TRUE(port.OpenByName());
  port.Feed({1, 2, 3});
  uint8_t buf[5] = {};
  // Three of five bytes arrive: the read counts as failed, yet bytes_read tells how many were
  // received.
  EXPECT_FALSE(port.Read(buf, 5));
  EXPECT_EQ(port.bytes_read, 3u);
  EXPECT_EQ(port.failed, 1);

  port.CutWritesTo(2);
  const uint8_t out[4] = {9, 8, 7, 6};
  // A write that is cut short still returns true. Only bytes_written, here 2 of 4, reveals the
  // loss.
  EXPECT_TRUE(port.Write(out, 4));
  EXPECT_EQ(port.bytes_written, 2u);
  port.CutWritesTo(0);

  port.FailNextWrite(win::ERROR_IO_DEVICE);
  EXPECT_FALSE(port.Write(out, 1));
  EXPECT_EQ(port.GetLastError(), win::ERROR_IO_DEVICE);
  port.FailNextRead(win::ERROR_GEN_FAILURE);
  EXPECT_FALSE(port.Read(buf, 1));
  EXPECT_EQ(port.GetLastError(), win::ERROR_GEN_FAILURE);

  port.SetLineErrors(0xFFFFFFFFu);
  // The first call reports the pending errors by returning false and keeps them in the port. The
  // second finds nothing new, returns true and clears the stored bits.
  EXPECT_FALSE(port.ClearErrors());
  EXPECT_TRUE(port.HasLineErrors());
  EXPECT_TRUE(port.ClearErrors());
  EXPECT_FALSE(port.HasLineErrors());
}

TEST(FakeComTransport, TransactionWithoutLengthsWritesNothing) {
  FakeCom port;
  ASSERT_TRUE(port.OpenByName());
  const uint8_t req = 1;
  uint8_t ans = 0;
  // The port is open, so each refusal comes from a zero length or a null buffer. It happens before
  // the purge, leaving both logs empty.
  EXPECT_FALSE(port.Transaction(&req, 1, &ans, 0, 100, true));
  EXPECT_FALSE(port.Transaction(&req, 0, &ans, 1, 100, true));
  EXPECT_FALSE(port.Transaction(&req, 1, nullptr, 1, 100, true));
  EXPECT_FALSE(port.Transaction(nullptr, 1, &ans, 1, 100, true));
  EXPECT_TRUE(port.Written().empty());
  EXPECT_TRUE(port.PurgeCalls().empty());
}
