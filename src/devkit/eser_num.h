#pragma once
// The electronic serial number of a line block: eight bytes shaped like a
// 1-Wire ROM code (millisecond mod 256, second, minute, hour, day, month,
// year - 1900 mod 256, and the Dallas CRC-8 of the seven), made from the
// local clock when a block is first set up, so it also tells when the block
// was made.

#include <cstdint>
#include <span>
#include <string>

// Dallas/Maxim CRC-8 of bytes 0..6 of `code` (the first seven bytes; of a
// shorter code, of the bytes it has).
uint8_t Crc8Dallas(std::span<const uint8_t> code);
// Eight bytes at least, one of the first eight not 0 and byte 7 the CRC of
// bytes 0..6.
bool IsValidESerNum(std::span<const uint8_t> code);
// A new number for the current local date and time into code[0..7].
void GenerateESerNum(std::span<uint8_t, 8> code);

namespace devkit {

// One moment of the local clock, split.
struct LocalMoment {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};

// The number of `moment` into code[0..7], byte 7 last.
void MakeESerNum(const LocalMoment& moment, std::span<uint8_t, 8> code);

// The clock GenerateESerNum reads: the local time unless a test installs
// its own (nullptr puts the local clock back).
using MomentSource = LocalMoment (*)();
void SetMomentSource(MomentSource source);

// "%02d:%02d:%02d  %02d/%02d/%04d" of hour, minute, second, day, month and
// year (bytes 3, 2, 1, 4, 5 and 6 + 1900). Bytes a short code lacks read as
// 0 in both texts.
std::string ESerNumDateText(std::span<const uint8_t> code);
// The eight bytes as upper-case hexadecimal pairs, byte 0 first, nothing
// between them; with `dashes` a "-" after byte 0 and after byte 6.
std::string ESerNumHexText(std::span<const uint8_t> code, bool dashes);

}  // namespace devkit
