#pragma once
// Readable test output for byte buffers: "12 ED FF".

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

using Bytes = std::vector<uint8_t>;

// Upper-case hexadecimal bytes separated by blanks.
std::string HexOf(const uint8_t* data, size_t size);
inline std::string HexOf(const Bytes& b) { return HexOf(b.data(), b.size()); }
inline std::string HexOf(std::string_view s) {
  return HexOf(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

// Parses "12 ED ff" (blanks optional) into bytes.
Bytes BytesOf(std::string_view hex);

}  // namespace testsupport
