#pragma once
// The SKU-02 heat meter's frames: a 34-byte request framed like an M-Bus
// long frame (0x68, the length 34 big-endian, 0x68, 00 02, the meter number
// big-endian at 21..24, the command at 29: 32 parameters, 40 clock), three
// check bytes (XOR X, (S + 2X) xor 0xFF, S + 2X of the sum S) and 0x16. The
// line echoes the request before the answer frame (114 bytes for the
// parameters, 42 for the clock). The texts of the grid's 27 rows and the
// check table of the clock answer kept as a debug file.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

class TZVDConnection;

namespace heat {

inline constexpr size_t kSku02RequestSize = 34;
inline constexpr size_t kSku02ParamAnswer = 114;
inline constexpr size_t kSku02ClockAnswer = 42;
inline constexpr uint8_t kSku02Params = 32;
inline constexpr uint8_t kSku02Clock = 40;
inline constexpr int kSku02Rows = 32;

// The XOR of the bytes (0 for none).
uint8_t XorSum8(std::span<const uint8_t> bytes);
// The three check bytes over the bytes.
std::array<uint8_t, 3> Sku02Check(std::span<const uint8_t> bytes);
std::array<uint8_t, kSku02RequestSize> Sku02Request(uint8_t command, uint32_t number);
// A whole answer frame of `length` bytes: 0x68 at 0 and 3, the data kind
// (80 parameters, 8 clock) big-endian at 13..16, the check bytes over the
// bytes before them and 0x16 last.
bool Sku02FrameValid(std::span<const uint8_t> frame, size_t length, uint32_t kind);

const char* Sku02RowName(int row);
// Rows 1..20 and 22..27 from a parameter answer frame (114 bytes; a shorter
// one leaves the texts empty); index = row.
std::vector<std::string> Sku02ParamTexts(std::span<const uint8_t> frame);
// The meter's date and time from a clock answer frame in the system's
// short date and long time forms; empty for a short frame or an impossible
// date or time.
std::string Sku02ClockText(std::span<const uint8_t> frame);
// The check table of the clock answer's debug file: for i = 0..41 the byte,
// i, the XOR and sum of the bytes before it, the sum's complement and the
// sum plus twice the XOR; then an empty line.
std::string Sku02CheckTable(std::span<const uint8_t> frame);

// The meter's exchange on the kit, in two halves a timer tick apart (the
// tick is the answer time). Sku02Send empties the channel and writes the
// request of `command` to meter `number`: false when it could not be
// written. Sku02Take takes every byte waiting in the receiver at once (the
// line's echo and the answer, at most 256): an empty text, or the failure's
// text for the status bar.
bool Sku02Send(TZVDConnection* connection, uint8_t command, uint32_t number);
std::string Sku02Take(TZVDConnection* connection, std::vector<uint8_t>* bytes);
inline constexpr size_t kSku02TakeLimit = 256;

}  // namespace heat
