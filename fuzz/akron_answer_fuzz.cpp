// Arbitrary bytes as an AKRON-01 answer to each of its functions (as the
// meter window checks it and as the logger window checks it), and as the
// logger's answers of the service work: a trial Modbus read's answer for
// a channel made of the first bytes, the loop test's bytes, a memory dump
// and a firmware file. Nothing is read past the bytes given, a check that
// passes has the length asked, and every text stays bounded.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "logger/akron_meter.h"
#include "logger/kvf_service.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  const std::span<const uint8_t> answer(bytes);
  const uint8_t slave = size > 0 ? bytes[0] : 0;
  for (uint8_t function : {logger::kAkronIdentity, logger::kAkronCurrent, logger::kAkronLimits,
                           logger::kAkronRegisters}) {
    const size_t expected = logger::AkronAnswerLength(function);
    if (logger::AkronLoggerCheck(answer, slave, function, expected).empty() && size != expected) std::abort();
    (void)logger::AkronWindowCheck(answer, slave, function);
    (void)logger::AkronErrorCode(answer, slave, function);
  }
  for (const auto& rows : {logger::AkronIdentityRows(answer), logger::AkronCurrentRows(answer, ','),
                           logger::AkronLimitsRows(answer), logger::AkronRegisterRows(answer)})
    for (const auto& [row, text] : rows)
      if (row < 1 || row >= logger::kAkronRows || text.size() > 400) std::abort();
  logger::AkronLoggerValues values;
  logger::AkronLoggerCurrent(answer, values);
  logger::AkronLoggerIdentity(answer, values);
  if (logger::AkronArchiveLines(answer, 1, 31).size() > (size >= 3 ? (size - 3) / 8 : 0)) std::abort();
  (void)logger::AkronCrcOk(answer);

  logger::KVF_CHANNEL channel{};
  if (size >= 2) {
    channel.RegSetup = bytes[0];
    channel.ChanSetup = bytes[1];
  }
  if (size >= 10) std::memcpy(&channel.Mul, &bytes[2], 8);
  const logger::KvfModbusResult result = logger::KvfModbusTrialDecode(answer, slave, channel);
  if (result.ok && size != logger::KvfModbusTrialRequest(slave, channel).expected) std::abort();
  if (result.reg_text.size() > 400 || result.chan_text.size() > 400) std::abort();
  (void)logger::KvfLoopVerdict(answer);
  uint32_t next = 0;
  if (const auto lines = logger::KvfDumpLines(answer, &next))
    if (lines->size() != 19 || size < 261) std::abort();
  std::string text(bytes.begin(), bytes.end());
  // A typed address taken is one the dump writes back the same.
  if (const std::optional<uint32_t> address = logger::KvfHexFieldValue(text))
    if (logger::KvfHexFieldValue(logger::KvfDumpAddressText(*address)) != address) std::abort();
  const logger::KvfFirmware firmware = logger::KvfReadFirmwareHead(answer);
  if (firmware.head == logger::KvfFirmwareHead::kGood) {
    for (uint32_t offset = 0; offset < firmware.length; offset += 128) {
      const auto block = logger::KvfFirmwareBlockRequest(answer, firmware.length, offset);
      if (!block) break;
      if (block->size() != 132 || 16 + offset >= size) std::abort();
    }
  }
  return 0;
}
