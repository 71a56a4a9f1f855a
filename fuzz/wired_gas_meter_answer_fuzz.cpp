// Arbitrary bytes as a wired gas meter's answer to each command, as the
// wired gas-meter window checks and reads it, and as the serial text an
// operator types for a new address. Nothing is read past the bytes given,
// a passed check has a right checksum over the bytes it states, and the
// readings stay bounded.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "gasverify/wired_gas_meter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  const std::span<const uint8_t> answer(bytes);
  using gasverify::GazCommand;
  const uint32_t address = size >= 6 ? (bytes[2] | (bytes[3] << 8) | (bytes[4] << 16) | (uint32_t{bytes[5]} << 24)) : 0;
  for (GazCommand c : {GazCommand::Current, GazCommand::Serial, GazCommand::EpromRead, GazCommand::EpromWrite,
                       GazCommand::SetClock, GazCommand::Initialise, GazCommand::RamBank, GazCommand::RamRead,
                       GazCommand::Valve}) {
    const size_t expected = gasverify::GazAnswerLength(c, 8);
    if (gasverify::CheckGazAnswer(answer, c, address, expected)) {
      if (bytes[0] > size || gasverify::GazByteSum(answer.first(bytes[0])) != 0) std::abort();
    }
  }
  if (const auto current = gasverify::ReadGazCurrent(answer)) {
    if (current->reading.size() != 11) std::abort();
    const auto rows = gasverify::GazRowsOf(*current, ',');
    if (rows.correction.size() > 80) std::abort();
  }
  if (const auto serial = gasverify::ReadGazSerial(answer)) {
    if (gasverify::GazSerialText(*serial).size() > 9) std::abort();
  }
  const std::string text(bytes.begin(), bytes.end());
  if (const auto writes = gasverify::GazAddressWrites(text)) {
    if (writes->size() != 15) std::abort();
  }
  return 0;
}
