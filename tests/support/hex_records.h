#pragma once
// Builds Intel HEX and S-record text for firmware tests and benchmarks.

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// One Intel HEX record ":LLAAAATT<data>CC" with the line end given.
std::string HexRecord(uint8_t type, uint16_t address, const std::vector<uint8_t>& data,
                      const std::string& line_end = "\r\n");
// An image of `size` bytes from address 0 as 16-byte data records, with an
// extended address record (04) before each 64 KiB, and the end record.
std::string HexFileOf(const std::vector<uint8_t>& image, const std::string& line_end = "\r\n");
// One S-record "S<kind>..." with an address of 2, 3 or 4 bytes by kind.
std::string SRecord(char kind, uint32_t address, const std::vector<uint8_t>& data);
// Deterministic pseudo-random bytes.
std::vector<uint8_t> PatternBytes(size_t size, uint32_t seed);

}  // namespace testsupport
