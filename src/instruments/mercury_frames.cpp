/*
 * Completes Mercury requests and judges answers by one CRC, started from 0xFFFF and carried high
 * byte first in both directions. A caller writes the data bytes, has the request finished last,
 * since a later change would no longer match the CRC, exchanges it and checks the answer. For the
 * 230 family the protocol record bundles the expected length with the same check.
 */
#include "instruments/mercury_frames.h"

#include <algorithm>
#include <cstring>

#include "foundation/byte_reader.h"
#include "foundation/checksums.h"

namespace {

// The CRC word over the bytes, from 0xFFFF.
uint16_t CrcWord(std::span<const uint8_t> bytes) {
  uint16_t crc = 0xFFFF;
  for (const uint8_t b : bytes) crc = MercCrc16Step(b, crc);
  return crc;
}

// Writes the word after the first n frame bytes, high byte first.
uint16_t AppendCrc(uint8_t* frame, int n) {
  const uint16_t crc = CrcWord(std::span<const uint8_t>(frame, static_cast<size_t>(n)));
  frame[n] = static_cast<uint8_t>(crc >> 8);
  frame[n + 1] = static_cast<uint8_t>(crc & 0xFF);
  return crc;
}

// Room for the CRC after n bytes of a 32-byte frame.
int FrameBytes(uint8_t n) { return std::min<int>(n, static_cast<int>(sizeof(MERC230_REQUEST::Frame)) - 2); }

}  // namespace

uint16_t Merc230FinishRequest(MERC230_REQUEST& request, uint8_t n) {
  request.Frame[0] = request.Address;
  // An n above 30 is cut to 30, which puts the CRC in bytes 30 and 31, the last two of the frame.
  return AppendCrc(request.Frame, FrameBytes(n));
}

uint16_t Merc200FinishRequest(MERC200_REQUEST& request, uint8_t command, uint8_t n) {
  std::memcpy(request.Frame, request.Address, 4);
  // With no data n is 5 and the CRC goes to bytes 5 and 6; a smaller n would put the CRC over the
  // header just written.
  request.Frame[4] = command;
  return AppendCrc(request.Frame, FrameBytes(n));
}

uint16_t Merc200ReplyCrc(const MERC200_REQUEST& request) {
  const int length = request.AnswerLength;
  if (length <= 2 || length > static_cast<int>(sizeof request.Answer)) return 0;
  return CrcWord(std::span<const uint8_t>(request.Answer, static_cast<size_t>(length - 2)));
}

bool Merc200CheckReply(const MERC200_REQUEST& request) {
  const size_t length = request.AnswerLength;
  // AnswerLength can reach 255 but the buffer holds 128 bytes, so the limit must be tested before
  // the span is made.
  if (length > sizeof request.Answer) return false;
  return MercAnswerCrcOk(std::span<const uint8_t>(request.Answer, length));
}

size_t Merc230AnswerLength(std::span<const uint8_t> request) {
  wire::ByteReader reader(request);
  reader.Skip(1);  // the address
  const uint8_t code = reader.U8();
  const uint8_t param = reader.U8();
  const uint8_t detail = reader.U8();
  if (reader.position() < 2) return 0;
  switch (code) {
    case 0x00:
    case 0x01:
    case 0x03:
      // Lengths include the address and the two CRC bytes: 4 leaves one byte between them, 19
      // leaves sixteen.
      return 4;
    case 0x04:
      return reader.position() >= 3 && param == 0x00 ? 11 : 0;
    case 0x05:
      return 19;
    case 0x08:
      if (reader.position() < 3) return 0;
      switch (param) {
        case 0x00: return 10;
        case 0x02: return 7;
        case 0x03: return 6;
        case 0x05: return 5;
        case 0x11: return 6;
        case 0x12: return 9;
        case 0x14:
          if (reader.position() < 4) return 0;
          return detail == 0xF0 ? 19 : detail == 0xE0 ? 11 : 0;
        case 0x17: return 5;
        default: return 0;
      }
    default:
      return 0;
  }
}

bool MercAnswerCrcOk(std::span<const uint8_t> answer) {
  // Below 3 bytes the CRC would cover nothing, and size() - 2 would wrap for 0 or 1.
  if (answer.size() < 3) return false;
  wire::ByteReader reader(answer);
  const std::span<const uint8_t> covered = reader.Take(answer.size() - 2);
  const uint16_t carried = reader.U16Be();
  return reader.ok() && carried == CrcWord(covered);
}

const devkit::ProtocolRecord kMerc230Protocol = {"Меркурий-230", Merc230AnswerLength, 4, MercAnswerCrcOk};

std::string Merc230ErrorText(const MERC230_REQUEST& request) {
  switch (request.AnswerError) {
    case 1: return "Недопустимая команда или параметр";
    case 2: return "Внутренняя ошибка счетчика";
    case 3: return "Не достаточен уровень доступа для удовлетворения запроса";
    case 4: return "Внутренние часы счетчика уже корректировались в течение текущих суток";
    case 5: return "Не открыт канал связи";
    case 16: return "Скорость установлена";
    default: return std::string();
  }
}
