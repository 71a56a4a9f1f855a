#pragma once
// The CE318 meter's frames for the GSM data logger's electricity group:
// a frame of 6, the meter address (4 bytes, least significant first),
// flags, a status byte, the payload and CRC-16/UMTS (most significant byte
// first), stuffed as in RFC 1055 between 0xC0 bytes; the command request
// and the answer's checks, and the meter's variable-length numbers (DFF
// values: little-endian base 128, bit 7 set while more bytes follow). No
// input or output of its own; its texts go to the owner's journal only.

#include <cstddef>
#include <cstdint>
#include <string>

class SERIAL_LOG;

class CE318 {
 public:
  CE318(uint32_t address, uint32_t option);

  // The command payload 0x0A 0x00 p1 p2 [p3 when not 0], framed into
  // RequestFrame; the frame's length.
  size_t SendCommand(uint8_t p1, uint8_t p2, uint8_t p3);
  // The payload framed into RequestFrame; the frame's length (0 for a
  // payload longer than the frame holds).
  size_t BuildRequest(const uint8_t* payload, size_t n);
  // The answer's payload into `payload` (room for 128 bytes); its length,
  // 0 on any failure. Sets Address from the answer when it was 0.
  size_t ParseAnswer(const uint8_t* bytes, size_t count, uint8_t* payload);
  // Up to seven numbers into values[0..7] (all eight cleared), each times
  // `scale`; their count, 0 when there are more than seven.
  int DecodeDffValues(const uint8_t* bytes, size_t count, double values[8], double scale, bool is_signed);

  static uint16_t Crc16(const uint8_t* bytes, size_t count);
  // RFC 1055 stuffing with the opening and closing 0xC0; the output's
  // length (at most 2 * count + 2).
  static size_t EncodeFrame(const uint8_t* bytes, uint8_t* output, size_t count);
  // From just after an opening 0xC0 up to the closing one: the bytes
  // unstuffed into `output` (room for `room` bytes; more is cut), their
  // count; 0 for a bad escape or an input ending inside one.
  static size_t DecodeFrame(const uint8_t* bytes, size_t count, uint8_t* output, size_t room);
  void Log(const std::string& text);

  static constexpr size_t kWorkSize = 128;
  static constexpr size_t kRequestSize = 131;
  static constexpr size_t kPayloadMax = (kRequestSize - 2) / 2 - 9;  // 55

  uint32_t Address = 0;
  uint32_t Option = 600;
  SERIAL_LOG* LogFile = nullptr;
  uint8_t RequestFrame[kRequestSize] = {};
};
