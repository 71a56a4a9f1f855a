#include "instruments/mercury_frames.h"

#include <algorithm>
#include <cstring>

#include "foundation/checksums.h"

namespace {

// The CRC word over the first n bytes, from 0xFFFF.
uint16_t CrcWord(const uint8_t* bytes, int n) {
  uint16_t crc = 0xFFFF;
  for (int i = 0; i < n; ++i) crc = MercCrc16Step(bytes[i], crc);
  return crc;
}

// Writes the word after the first n frame bytes, high byte first.
uint16_t AppendCrc(uint8_t* frame, int n) {
  const uint16_t crc = CrcWord(frame, n);
  frame[n] = static_cast<uint8_t>(crc >> 8);
  frame[n + 1] = static_cast<uint8_t>(crc & 0xFF);
  return crc;
}

// Room for the CRC after n bytes of a 32-byte frame.
int FrameBytes(uint8_t n) { return std::min<int>(n, static_cast<int>(sizeof(MERC230_REQUEST::Frame)) - 2); }

}  // namespace

uint16_t Merc230FinishRequest(MERC230_REQUEST& request, uint8_t n) {
  request.Frame[0] = request.Address;
  return AppendCrc(request.Frame, FrameBytes(n));
}

uint16_t Merc200FinishRequest(MERC200_REQUEST& request, uint8_t command, uint8_t n) {
  std::memcpy(request.Frame, request.Address, 4);
  request.Frame[4] = command;
  return AppendCrc(request.Frame, FrameBytes(n));
}

uint16_t Merc200ReplyCrc(const MERC200_REQUEST& request) {
  const int length = request.AnswerLength;
  if (length <= 2 || length > static_cast<int>(sizeof request.Answer)) return 0;
  return CrcWord(request.Answer, length - 2);
}

bool Merc200CheckReply(const MERC200_REQUEST& request) {
  const int length = request.AnswerLength;
  if (length <= 2 || length > static_cast<int>(sizeof request.Answer)) return false;
  const uint16_t crc = CrcWord(request.Answer, length - 2);
  return request.Answer[length - 2] == static_cast<uint8_t>(crc >> 8) &&
         request.Answer[length - 1] == static_cast<uint8_t>(crc & 0xFF);
}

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
