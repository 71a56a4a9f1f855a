#pragma once
// The Ethernet loop test of a ZIB-5XX controller: a 73-byte request ('L',
// MAC, '@', 64 data bytes, check byte making the sum 0) whose data the
// controller echoes in a 67-byte answer behind 'L', 0, '@'. Request n
// carries the bytes (i + n) mod 256, so every request differs from the one
// before it.

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace engineering {

inline constexpr size_t kZibEchoRequestSize = 73;
inline constexpr size_t kZibEchoAnswerSize = 67;
inline constexpr size_t kZibEchoDataSize = 64;

using ZibEchoRequest = std::array<uint8_t, kZibEchoRequestSize>;

// Request number `n` (1 for the first) to the controller with `mac`.
ZibEchoRequest BuildZibEchoRequest(std::span<const uint8_t, 6> mac, uint32_t n);
// True for exactly 67 bytes: 'L', 0, '@' and the request's 64 data bytes.
bool IsZibEchoAnswer(std::span<const uint8_t> answer, const ZibEchoRequest& request);

// Packets sent, correct answers and the data bytes they carried.
struct ZibEchoCounters {
  uint32_t sent = 0;
  uint32_t answers = 0;
  uint32_t bytes = 0;
};
// answers x 100 / sent with one decimal and " %", the system's decimal
// separator; "---" before the first packet.
std::string ZibEchoQualityText(const ZibEchoCounters& counters);

}  // namespace engineering
