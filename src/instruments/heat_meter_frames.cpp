/*
 * Builds and checks the frames of two heat calculators and runs one exchange for the second. The
 * TBN half only handles bytes: a request is built whole or given a new command, and the answer is
 * checked against the same address and command. The VKT-7 half also talks: Vkt7Exchange builds a
 * read request, sends it through devkit::ByteExchange with the protocol record defined here, and
 * turns each fault into a text. It returns the bytes unchecked, so Vkt7AnswerFault has to be
 * called before they are used.
 */
#include "instruments/heat_meter_frames.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>

#include "foundation/byte_reader.h"
#include "foundation/checksums.h"
#include "devkit/byte_exchange.h"

void TbnMakeRequest(std::span<uint8_t, kTbnRequestSize> request, uint32_t address, uint8_t command) {
  // The fill leaves bytes 5 to 13 zero; they are covered by both check bytes, so leftovers from an
  // earlier use would change the frame.
  std::fill(request.begin(), request.end(), uint8_t{0});
  if (address == 0) {
    std::memcpy(request.data(), "QRST", 4);
  } else {
    for (int i = 0; i < 4; ++i) request[i] = static_cast<uint8_t>(address >> (8 * i));
  }
  // Must come after the address is in place, because the check bytes cover it.
  TbnSetCommand(request, command);
}

void TbnSetCommand(std::span<uint8_t, kTbnRequestSize> request, uint8_t command) {
  // The command is stored before the checks are computed over it. For "QRST" and command 2 the XOR
  // is 0x06 and the sum 0x4C. The address bytes stay as they are, so one request can be reused for
  // several commands.
  request[4] = command;
  const STbnChecks checks = TbnChecksums(request.first(14));
  request[14] = checks.xor_byte;
  request[15] = checks.sum;
}

int TbnAnswerLength(uint8_t command) { return command >= 64 ? 72 : 32; }

STbnChecks TbnChecksums(std::span<const uint8_t> bytes) {
  STbnChecks checks;
  for (const uint8_t b : bytes) {
    checks.xor_byte = static_cast<uint8_t>(checks.xor_byte ^ b);
    // The sum wraps modulo 256; an empty span gives 0 for both checks.
    checks.sum = static_cast<uint8_t>(checks.sum + b);
  }
  return checks;
}

bool TbnCheckAnswer(std::span<const uint8_t> answer, uint32_t address, uint8_t command) {
  const size_t length = static_cast<size_t>(TbnAnswerLength(command));
  wire::ByteReader reader(answer.first(std::min(length, answer.size())));
  const uint32_t carried = reader.U32Le();
  const uint8_t answered = reader.U8();
  // Five bytes are read so far, so skipping length - 7 lands on the last two: for a 32-byte
  // answer, 25 are skipped and bytes 30 and 31 are read.
  reader.Skip(length - 7);
  const uint8_t xor_byte = reader.U8();
  const uint8_t sum = reader.U8();
  // This must stay ahead of the checksum step, whose first(length - 2) needs a full-length answer.
  // Bytes beyond the length are ignored.
  if (!reader.ok()) return false;
  if (address != 0 && carried != address) return false;
  if (answered != command) return false;
  const STbnChecks checks = TbnChecksums(answer.first(length - 2));
  return xor_byte == checks.xor_byte && sum == checks.sum;
}

uint16_t Vkt7Crc16(std::span<const uint8_t> bytes) {
  return bytes.empty() ? 0xFFFF : ModbusCrc16(bytes.data(), bytes.size());
}

void Vkt7MakeRequest(std::span<uint8_t, 10> frame, uint8_t address, uint16_t start_register, uint16_t count) {
  frame[0] = 0xFF;
  frame[1] = 0xFF;
  frame[2] = address;
  frame[3] = 0x03;
  frame[4] = static_cast<uint8_t>(start_register >> 8);
  frame[5] = static_cast<uint8_t>(start_register & 0xFF);
  frame[6] = static_cast<uint8_t>(count >> 8);
  frame[7] = static_cast<uint8_t>(count & 0xFF);
  const uint16_t crc = Vkt7Crc16(frame.subspan(2, 6));
  frame[8] = static_cast<uint8_t>(crc & 0xFF);
  frame[9] = static_cast<uint8_t>(crc >> 8);
}

size_t Vkt7AnswerLength(std::span<const uint8_t> request) {
  wire::ByteReader reader(request);
  reader.Skip(3);  // FF FF and the address
  const uint8_t function = reader.U8();
  // A request too short to hold a function byte gives 0, the same as a read.
  return reader.ok() && function == 0x10 ? 8 : 0;
}

bool Vkt7AnswerCrcOk(std::span<const uint8_t> answer) {
  // Keeps size() - 2 from wrapping around and leaves at least one byte for the CRC to cover.
  if (answer.size() < 3) return false;
  wire::ByteReader reader(answer);
  const std::span<const uint8_t> covered = reader.Take(answer.size() - 2);
  const uint16_t carried = reader.U16Le();
  return reader.ok() && carried == Vkt7Crc16(covered);
}

const devkit::ProtocolRecord kVkt7Protocol = {"ВКТ-7", Vkt7AnswerLength, 0, Vkt7AnswerCrcOk};

std::string Vkt7AnswerFault(std::span<const uint8_t> answer, uint8_t address) {
  // The CRC test also guarantees that answer[0] exists. Address 0 is compared like any other here,
  // unlike in TbnCheckAnswer.
  if (!Vkt7AnswerCrcOk(answer)) return "Ошибка CRC в полученном от ВКТ-7 блоке";
  if (answer[0] != address) return "Ответ не соответствует запросу";
  return {};
}

int Vkt7Exchange(TZVDConnection& connection, uint8_t address, uint16_t start_register, uint16_t count,
                 std::span<uint8_t> answer, std::string* error) {
  auto fail = [error](const std::string& text) {
    if (error) *error = text;
    return 0;
  };
  std::array<uint8_t, 10> frame{};
  Vkt7MakeRequest(frame, address, start_register, count);
  devkit::ExchangeOptions options;
  options.set_rts = true;
  options.set_dtr = true;
  options.purge = true;
  // Vkt7AnswerLength gives 0 for function 03, so the end of the answer can't be told by a length
  // and a fixed wait is used instead.
  options.fixed_wait_ms = 200;
  devkit::ByteExchange exchange(&connection, &kVkt7Protocol);
  const int received = exchange.Transact(frame, answer, 0, options);
  switch (exchange.fault()) {
    case devkit::ExchangeFault::None:
      break;
    case devkit::ExchangeFault::SetRts:
      return fail("Не удалось установить активный RTS");
    case devkit::ExchangeFault::SetDtr:
      return fail("Не удалось установить активный DTR");
    case devkit::ExchangeFault::OutQueue:
      return fail(exchange.NamingPort("Не удается определить количество байт в передатчике"));
    case devkit::ExchangeFault::Drain:
      return fail(exchange.NamingPort("Передатчику не удается послать байты"));
    case devkit::ExchangeFault::InQueue:
      return fail(exchange.NamingPort("Не удается определить количество принятых байт"));
    case devkit::ExchangeFault::NoAnswer:
      return fail("Нет ответа на посланную команду");
    case devkit::ExchangeFault::TooLong:
      return fail("Получено слишком много байтов в ответе");
    case devkit::ExchangeFault::Read:
      return fail("Не удается выбрать байты из буфера");
    case devkit::ExchangeFault::Write:
    case devkit::ExchangeFault::Cancelled:  // no cancel flag is given here
      return fail(exchange.NamingPort("Не удалось послать запрос"));
  }
  // Clears a text left by an earlier call, so an empty error goes with success.
  if (error) error->clear();
  return received;
}
