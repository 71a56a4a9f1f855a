// Arbitrary Modbus TCP answers: the first input byte picks the function and
// the second the item count of the read they answer; the rest is the answer
// as collected from the connection. Decoding must stay inside the answer
// and give every item or nothing; the checks get a padded copy of the
// length they read.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "modbus/modbus_tcp_frames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t function = static_cast<uint8_t>(1 + data[0] % 4);
  const uint16_t n = static_cast<uint16_t>(1 + data[1] * 8);
  const std::span<const uint8_t> answer(data + 2, size - 2);
  std::vector<uint16_t> values(n, 0xFFFF);
  const modbus::TcpReadResult result = modbus::ParseTcpReadAnswer(answer, function, n, values.data());
  if (result == modbus::TcpReadResult::kOk) {
    if (answer.size() < modbus::TcpReadAnswerLength(function, n)) std::abort();
    if (function <= 2) {
      for (uint16_t k = 0; k < n; ++k) {
        if (values[k] > 1 || (values[k] != 0) != ModbusTcpAnswerBit(answer.data(), k)) std::abort();
      }
    }
  }
  std::vector<uint8_t> padded(answer.begin(), answer.end());
  padded.resize(16);
  (void)CheckModbusTcpAnswer(padded.data(), function);
  (void)CheckModbusTcpWriteAnswer(padded.data(), 0x0100, 10);
  uint8_t write[12];
  BuildModbusTcpWriteRegister(write, 0x0100, 0x1234);
  if (CheckModbusTcpEchoAnswer(padded.data(), write, sizeof write) &&
      !std::equal(write + 7, write + sizeof write, padded.begin() + 7))
    std::abort();
  (void)CheckModbusTcpFileRecordAnswer(padded.data());
  (void)CheckModbusTcpTextRecordAnswer(padded.data(), 3, 4);
  return 0;
}
