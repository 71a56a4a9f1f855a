#include "instruments/heat_meter_frames.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "foundation/byte_reader.h"
#include "foundation/checksums.h"
#include "devkit/byte_exchange.h"

void TbnMakeRequest(uint8_t* request, uint32_t address, uint8_t command) {
  std::memset(request, 0, kTbnRequestSize);
  if (address == 0) {
    std::memcpy(request, "QRST", 4);
  } else {
    for (int i = 0; i < 4; ++i) request[i] = static_cast<uint8_t>(address >> (8 * i));
  }
  TbnSetCommand(request, command);
}

void TbnSetCommand(uint8_t* request, uint8_t command) {
  request[4] = command;
  const STbnChecks checks = TbnChecksums(request, 14);
  request[14] = checks.xor_byte;
  request[15] = checks.sum;
}

int TbnAnswerLength(uint8_t command) { return command >= 64 ? 72 : 32; }

STbnChecks TbnChecksums(const uint8_t* bytes, int count) {
  STbnChecks checks;
  for (int i = 0; i < count; ++i) {
    checks.xor_byte = static_cast<uint8_t>(checks.xor_byte ^ bytes[i]);
    checks.sum = static_cast<uint8_t>(checks.sum + bytes[i]);
  }
  return checks;
}

bool TbnCheckAnswer(std::span<const uint8_t> answer, uint32_t address, uint8_t command) {
  const size_t length = static_cast<size_t>(TbnAnswerLength(command));
  wire::ByteReader reader(answer.first(std::min(length, answer.size())));
  const uint32_t carried = reader.U32Le();
  const uint8_t answered = reader.U8();
  reader.Skip(length - 7);
  const uint8_t xor_byte = reader.U8();
  const uint8_t sum = reader.U8();
  if (!reader.ok()) return false;
  if (address != 0 && carried != address) return false;
  if (answered != command) return false;
  const STbnChecks checks = TbnChecksums(answer.data(), static_cast<int>(length - 2));
  return xor_byte == checks.xor_byte && sum == checks.sum;
}

uint16_t Vkt7Crc16(const uint8_t* bytes, int count) {
  return count > 0 ? ModbusCrc16(bytes, static_cast<size_t>(count)) : 0xFFFF;
}

void Vkt7MakeRequest(uint8_t* frame, uint8_t address, uint16_t start_register, uint16_t count) {
  frame[0] = 0xFF;
  frame[1] = 0xFF;
  frame[2] = address;
  frame[3] = 0x03;
  frame[4] = static_cast<uint8_t>(start_register >> 8);
  frame[5] = static_cast<uint8_t>(start_register & 0xFF);
  frame[6] = static_cast<uint8_t>(count >> 8);
  frame[7] = static_cast<uint8_t>(count & 0xFF);
  const uint16_t crc = Vkt7Crc16(frame + 2, 6);
  frame[8] = static_cast<uint8_t>(crc & 0xFF);
  frame[9] = static_cast<uint8_t>(crc >> 8);
}

int Vkt7Exchange(TZVDConnection& connection, uint8_t address, uint16_t start_register, uint16_t count,
                 uint8_t* answer, int answer_size, std::string* error) {
  auto fail = [error](const char* text) {
    if (error) *error = text;
    return 0;
  };
  uint8_t frame[10];
  Vkt7MakeRequest(frame, address, start_register, count);
  devkit::ExchangeOptions options;
  options.set_rts = true;
  options.set_dtr = true;
  options.purge = true;
  options.fixed_wait_ms = 200;
  devkit::ByteExchange exchange(&connection);
  const int received = exchange.Transact(frame, std::span<uint8_t>(answer, static_cast<size_t>(std::max(answer_size, 0))),
                                         0, options);
  switch (exchange.fault()) {
    case devkit::ExchangeFault::None:
      break;
    case devkit::ExchangeFault::SetRts:
      return fail("Не удалось установить активный RTS");
    case devkit::ExchangeFault::SetDtr:
      return fail("Не удалось установить активный DTR");
    case devkit::ExchangeFault::OutQueue:
      return fail("Не удается определить количество байт в передатчике");
    case devkit::ExchangeFault::Drain:
      return fail("Передатчику не удается послать байты");
    case devkit::ExchangeFault::InQueue:
      return fail("Не удается определить количество принятых байт");
    case devkit::ExchangeFault::NoAnswer:
      return fail("Нет ответа на посланную команду");
    case devkit::ExchangeFault::TooLong:
      return fail("Получено слишком много байтов в ответе");
    case devkit::ExchangeFault::Read:
      return fail("Не удается выбрать байты из буфера");
    case devkit::ExchangeFault::Write:
      return fail("Не удалось послать запрос");
  }
  if (error) error->clear();
  return received;
}
