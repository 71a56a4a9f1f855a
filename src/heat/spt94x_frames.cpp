/*
 * Builds the nine-byte requests of the SPT94x meters, checks their answers and decodes the data in
 * them. The request builders go through BuildSptRequest, and whatever changes a request afterwards
 * must seal it again, since the checksum covers the number, the command and the parameters. For an
 * exchange, kSpt94xProtocol supplies the expected answer length, worked out from the request, and
 * the frame check; SptAnswerOk then ties the answer to one meter and command. The decoders at the
 * end check only that enough bytes are there.
 */
#include "heat/spt94x_frames.h"

#include <cstdio>
#include <cstring>

#include "foundation/byte_reader.h"
#include "foundation/checksums.h"

namespace heat {

// The complement of the byte sum: 01 02 add up to 03 and give FC.
uint8_t Spt94xChecksum(std::span<const uint8_t> bytes) { return static_cast<uint8_t>(~Sum8(bytes)); }

void SealSptRequest(SptRequest& request) {
  // Bytes 1..6 only: the start byte, the checksum's own place and the end byte stay out of the
  // sum.
  request[7] = Spt94xChecksum(std::span<const uint8_t>(request).subspan(1, 6));
}

SptRequest BuildSptRequest(uint8_t number, uint8_t command, uint8_t p0, uint8_t p1, uint8_t p2, uint8_t p3) {
  SptRequest r{kSptStart, number, command, p0, p1, p2, p3, 0, kSptEnd};
  SealSptRequest(r);
  return r;
}

SptRequest SptIdentRequest(uint8_t number) { return BuildSptRequest(number, kSptIdent); }

SptRequest SptSpeedRequest(uint8_t number, uint8_t speed_code) {
  return BuildSptRequest(number, kSptSetSpeed, speed_code);
}

SptRequest SptRamRequest(uint8_t number, uint16_t address, uint8_t count) {
  // The address goes low byte first: 0x0123 is sent as 23 01.
  return BuildSptRequest(number, kSptReadRam, static_cast<uint8_t>(address), static_cast<uint8_t>(address >> 8), count);
}

SptRequest SptFlashRequest(uint8_t number, uint16_t byte_address) {
  // Flash is read in pages of 64 bytes, and the low six bits of the address are dropped. Address
  // 0x1234 asks for page 0x48, where the wanted byte is at offset 0x34.
  const uint16_t page = static_cast<uint16_t>(byte_address >> 6);
  return BuildSptRequest(number, kSptReadFlash, static_cast<uint8_t>(page), static_cast<uint8_t>(page >> 8), 1);
}

void SetSptArchiveDate(SptRequest& request, int year, int month, int day, int hour, uint8_t type_letter) {
  // The year is sent as an offset from 1900 in one byte: 2024 becomes 124. An impossible month or
  // day falls back to 1 and an impossible hour to 0, while day 0 is let through.
  request[3] = static_cast<uint8_t>(year - 1900);
  request[4] = static_cast<uint8_t>(month >= 1 && month <= 12 ? month : 1);
  request[5] = static_cast<uint8_t>(day >= 0 && day <= 31 ? day : 1);
  request[6] = static_cast<uint8_t>(hour >= 0 && hour <= 23 ? hour : 0);
  SetSptArchiveType(request, type_letter);
}

void SetSptArchiveType(SptRequest& request, uint8_t type_letter) {
  request[2] = type_letter;
  // A monthly record has neither day nor hour, and a daily one no hour, so those bytes are zeroed.
  // This is not undone by a later change of type: going from monthly to daily leaves day 0 until
  // SetSptArchiveDate sets the date again.
  if (type_letter == kSptMonthly) request[5] = 0;
  if (type_letter == kSptMonthly || type_letter == kSptDaily) request[6] = 0;
  SealSptRequest(request);
}

size_t SptAnswerLength(std::span<const uint8_t> request) {
  wire::ByteReader reader(request);
  reader.Skip(2);
  const uint8_t command = reader.U8();
  reader.Skip(2);
  // Byte 5 is the third parameter, where SptRamRequest puts its count.
  const uint8_t count = reader.U8();
  if (!reader.ok()) return 0;
  switch (command) {
    case kSptIdent:
      return kSptIdentLength;
    case kSptSetSpeed:
      return kSptSpeedLength;
    case kSptReadRam:
      // The data is framed by five bytes: start, number, command, checksum and end. A count of 16
      // makes 21.
      return 5u + count;
    case kSptReadFlash:
    case kSptHourly:
    case kSptDaily:
    case kSptMonthly:
      return kSptPageLength;
    default:
      return 0;
  }
}

namespace {

// The frame and its checksum, whatever number and command it carries.
bool SptFrameOk(std::span<const uint8_t> answer) {
  // Keeps n - 2 and n - 3 below from wrapping around on a short answer.
  if (answer.size() < 5) return false;
  const size_t n = answer.size();
  return answer[0] == kSptStart && answer[n - 1] == kSptEnd &&
         answer[n - 2] == Spt94xChecksum(answer.subspan(1, n - 3));
}

}  // namespace

bool SptAnswerOk(std::span<const uint8_t> answer, uint8_t number, uint8_t command) {
  wire::ByteReader reader(answer);
  reader.Skip(1);
  const uint8_t from = reader.U8();
  const uint8_t echo = reader.U8();
  // The number and command must match too, or a sound frame from another meter or an earlier
  // request would pass.
  return reader.ok() && SptFrameOk(answer) && from == number && echo == command;
}

bool SptIdentOk(std::span<const uint8_t> answer, uint8_t number, uint8_t model_high, uint8_t model_low) {
  return answer.size() == kSptIdentLength && SptAnswerOk(answer, number, kSptIdent) && answer[3] == model_high &&
         answer[4] == model_low;
}

bool IsSptErrorAnswer(std::span<const uint8_t> answer, uint8_t number) {
  return answer.size() == kSptErrorLength && SptAnswerOk(answer, number, kSptError);
}

std::string SptErrorText(std::span<const uint8_t> answer) {
  // An answer without a code byte takes 0xFF and so ends in the unknown error text.
  switch (answer.size() > 3 ? answer[3] : 0xFF) {
    case 0:
      return "Ответ СПТ94x: Нарушение структуры запроса...";
    case 1:
      return "Ответ СПТ94x: Защита от ввода параметра...";
    case 2:
      return "Ответ СПТ94x: Недопустимые значения параметров запроса...";
    case 3:
      return "Ответ СПТ94x: Нет данных...";
    default:
      return "Неизвестная ошибка...";
  }
}

namespace {

bool SptAnswerIntegrity(std::span<const uint8_t> answer) { return SptFrameOk(answer); }

}  // namespace

const devkit::ProtocolRecord kSpt94xProtocol = {"СПТ94x", SptAnswerLength, kSptErrorLength, SptAnswerIntegrity};

double SptFloat(std::span<const uint8_t> bytes) {
  wire::ByteReader reader(bytes);
  const uint8_t b0 = reader.U8();
  const uint8_t b1 = reader.U8();
  const uint8_t b2 = reader.U8();
  const uint8_t b3 = reader.U8();
  if (!reader.ok()) return 0.0;
  // The bytes come lowest first, with the exponent in the last one and the sign in the top bit of
  // the third. The exponent has the IEEE bias already and is only shifted into place: 00 00 20 80
  // is 2.5, and 00 00 A0 80 is -2.5.
  const uint32_t bits = (static_cast<uint32_t>(b2 & 0x80) << 24) | (static_cast<uint32_t>(b3) << 23) |
                        (static_cast<uint32_t>(b2 & 0x7F) << 16) | (static_cast<uint32_t>(b1) << 8) | b0;
  float value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return static_cast<double>(value);
}

double SptTotal(std::span<const uint8_t> bytes) {
  wire::ByteReader reader(bytes);
  // The whole part is a signed integer, low byte first, and the fraction a separate float: 05 00
  // 00 00 followed by 00 00 00 7E is 5 + 0.5 = 5.5.
  const int32_t whole = static_cast<int32_t>(reader.U32Le());
  const std::span<const uint8_t> fraction = reader.Take(4);
  if (!reader.ok()) return 0.0;
  return static_cast<double>(whole) + SptFloat(fraction);
}

std::string SptParamText(std::span<const uint8_t> record) {
  wire::ByteReader reader(record);
  reader.Skip(4);
  const std::span<const uint8_t> text = reader.Take(8);
  std::string out;
  for (const uint8_t c : text) {
    // A shorter text ends at its first zero byte; one that fills all eight bytes has no
    // terminator. The bytes are copied without any recoding.
    if (c == 0) break;
    out.push_back(static_cast<char>(c));
  }
  return out;
}

namespace {

// Year - 2000, month, day, hour, minute, second from the clock answer's
// data; false when it is short.
bool SptClockFields(std::span<const uint8_t> answer, int fields[6]) {
  wire::ByteReader reader(answer);
  // Skips the start byte, the number and the command.
  reader.Skip(3);
  for (int i = 0; i < 6; ++i) fields[i] = reader.U8();
  return reader.ok();
}

}  // namespace

std::string SptTimeText(std::span<const uint8_t> answer) {
  int f[6];
  if (!SptClockFields(answer, f)) return std::string();
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", f[3], f[4], f[5]);
  return text;
}

std::string SptDateText(std::span<const uint8_t> answer) {
  int f[6];
  if (!SptClockFields(answer, f)) return std::string();
  char text[32];
  // The fields are plain binary in the order year, month, day, so 18 05 07 prints as 07/05/2024.
  // No range is checked here, and a month of 13 would be printed as it is.
  std::snprintf(text, sizeof text, "%02d/%02d/%04d", f[2], f[1], f[0] + 2000);
  return text;
}

}  // namespace heat
