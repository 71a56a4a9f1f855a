/*
 * Wraps commands for a CE318 meter into byte-stuffed, checksummed frames and takes its answers
 * apart again. SendCommand passes a short payload to BuildRequest, which leaves the finished frame
 * in RequestFrame for the owner; each new request overwrites it. ParseAnswer goes the other way,
 * from received bytes to a bare payload, which DecodeDffValues can turn into numbers. Address
 * serves both directions: requests carry it, and an answer fills it in while it is 0.
 */
#include "electricity/ce318.h"

#include <algorithm>
#include <span>

#include "foundation/byte_reader.h"
#include "link/serial_log.h"

namespace {

constexpr uint8_t kCe318End = 0xC0;
constexpr uint8_t kCe318Esc = 0xDB;
constexpr uint8_t kCe318EscEnd = 0xDC;
constexpr uint8_t kCe318EscEsc = 0xDD;

// The bytes received (none for a null pointer).
std::span<const uint8_t> Ce318Bytes(const uint8_t* bytes, size_t count) {
  return bytes ? std::span<const uint8_t>(bytes, count) : std::span<const uint8_t>();
}

}  // namespace

CE318::CE318(uint32_t address, uint32_t option) : Address(address) {
  // An option of 0 selects the default 600; other values are held to 50..5000, so 10 becomes 50
  // and 9000 becomes 5000.
  Option = option == 0 ? 600 : std::clamp<uint32_t>(option, 50, 5000);
}

void CE318::Log(const std::string& text) {
  if (LogFile) LogFile->write_text(text);
}

uint16_t CE318::Crc16(const uint8_t* bytes, size_t count) {
  // Starting from 0 with no final inversion makes the CRC of data followed by its own CRC, high
  // byte first, come out as 0. ParseAnswer depends on this.
  uint16_t crc = 0;
  for (size_t i = 0; i < count; ++i) {
    crc ^= static_cast<uint16_t>(bytes[i] << 8);
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc & 0x8000) ? static_cast<uint16_t>(crc << 1 ^ 0x8005) : static_cast<uint16_t>(crc << 1);
  }
  return crc;
}

size_t CE318::EncodeFrame(const uint8_t* bytes, uint8_t* output, size_t count) {
  size_t n = 0;
  output[n++] = kCe318End;
  for (size_t i = 0; i < count; ++i) {
    // Both special values are escaped so that 0xC0 can only mean a frame edge: C0 01 DB goes out
    // as C0 DB DC 01 DB DD C0.
    if (bytes[i] == kCe318End) {
      output[n++] = kCe318Esc;
      output[n++] = kCe318EscEnd;
    } else if (bytes[i] == kCe318Esc) {
      output[n++] = kCe318Esc;
      output[n++] = kCe318EscEsc;
    } else {
      output[n++] = bytes[i];
    }
  }
  output[n++] = kCe318End;
  return n;
}

size_t CE318::DecodeFrame(const uint8_t* bytes, size_t count, uint8_t* output, size_t room) {
  size_t n = 0;
  bool escape = false;
  for (wire::ByteReader reader(Ce318Bytes(bytes, count)); reader.remaining() > 0;) {
    uint8_t b = reader.U8();
    if (escape) {
      if (b == kCe318EscEnd) {
        b = kCe318End;
      } else if (b == kCe318EscEsc) {
        b = kCe318Esc;
      } else {
        return 0;
      }
      escape = false;
    } else if (b == kCe318End) {
      break;
    } else if (b == kCe318Esc) {
      escape = true;
      continue;
    }
    // A frame longer than the work area is cut there.
    if (n < room) output[n++] = b;
  }
  return escape ? 0 : n;
}

size_t CE318::BuildRequest(const uint8_t* payload, size_t n) {
  // At 55 payload bytes the frame is 64 long, and stuffing can double it to 128 plus two end
  // marks, 130 in all, which fits the 131 of RequestFrame.
  if (n > kPayloadMax) return 0;
  uint8_t frame[kWorkSize];
  frame[0] = 6;
  for (int i = 0; i < 4; ++i) frame[1 + i] = static_cast<uint8_t>(Address >> (8 * i));
  frame[5] = 0;
  frame[6] = 6;
  std::copy(payload, payload + n, frame + 7);
  const uint16_t crc = Crc16(frame, 7 + n);
  frame[7 + n] = static_cast<uint8_t>(crc >> 8);
  frame[8 + n] = static_cast<uint8_t>(crc);
  return EncodeFrame(frame, RequestFrame, 9 + n);
}

size_t CE318::SendCommand(uint8_t p1, uint8_t p2, uint8_t p3) {
  const uint8_t payload[5] = {0x0A, 0x00, p1, p2, p3};
  return BuildRequest(payload, p3 != 0 ? 5 : 4);
}

size_t CE318::ParseAnswer(const uint8_t* bytes, size_t count, uint8_t* payload) {
  const std::span<const uint8_t> received = Ce318Bytes(bytes, count);
  const auto start = std::find(received.begin(), received.end(), kCe318End);
  if (start == received.end() || start + 1 == received.end()) return 0;
  const std::span<const uint8_t> body = received.subspan(static_cast<size_t>(start - received.begin()) + 1);
  uint8_t frame[kWorkSize];
  const size_t m = DecodeFrame(body.data(), body.size(), frame, sizeof frame);
  // Nine bytes are a frame with an empty payload: 7 of header and 2 of CRC. The check also keeps m
  // - 9 below from wrapping around.
  if (m < 9) {
    Log("Answer too short " + std::to_string(m));
    return 0;
  }
  if (Crc16(frame, m) != 0) {
    Log("Bad checksum !");
    return 0;
  }
  // The unstuffed frame: its kind, the meter address, the flags, the
  // status, the payload and the CRC.
  wire::ByteReader reader(std::span<const uint8_t>(frame, m));
  reader.Skip(1);
  const uint32_t address = reader.U32Le();
  const uint8_t flags = reader.U8();
  const uint8_t status = reader.U8();
  const std::span<const uint8_t> data = reader.Take(m - 9);
  if (!(flags & 0x80)) {
    Log("Invalid flag value!");
    return 0;
  }
  // The address is taken over before the status is looked at, so an answer with an error code sets
  // it too.
  if (Address == 0) Address = address;
  if (status != 6) {
    Log("Answer with error code");
    return 0;
  }
  std::copy(data.begin(), data.end(), payload);
  return data.size();
}

int CE318::DecodeDffValues(const uint8_t* bytes, size_t count, double values[8], double scale, bool is_signed) {
  std::fill(values, values + 8, 0.0);
  int found = 0;
  const std::span<const uint8_t> all = Ce318Bytes(bytes, count);
  size_t begin = 0;
  wire::ByteReader reader(all);
  for (size_t i = 0; reader.remaining() > 0; ++i) {
    const uint8_t last = reader.U8();
    // A set bit 7 means the number goes on; bytes at the end with no closing byte yield no value.
    if (last & 0x80) continue;
    // The number's bytes, least significant first; the last one's bit 6 is
    // the sign.
    const bool negative = is_signed && (last & 0x40);
    double value = 0;
    double weight = 1;
    for (const uint8_t byte : all.subspan(begin, i + 1 - begin)) {
      // Negative numbers are two's complement: the bits are inverted and summed, then 1 is added.
      // Signed 80 7F gives 127 + 0 * 128, so -128, while unsigned AC 02 gives 44 + 2 * 128 = 300.
      const uint8_t bits = negative ? static_cast<uint8_t>(~byte & 0x7F) : static_cast<uint8_t>(byte & 0x7F);
      value += bits * weight;
      weight *= 128;
    }
    if (negative) value = -(value + 1);
    values[found++] = value * scale;
    begin = i + 1;
    if (found == 8) {
      Log("Too many DFF values");
      // A count of 0 leaves no half-decoded values behind.
      std::fill(values, values + 8, 0.0);
      return 0;
    }
  }
  Log("Decoded: " + std::to_string(found));
  return found;
}
