#pragma once
// IPv4 and MAC addresses as plain values with their text forms. ParseIp and
// ParseMac are lenient: they never fail and turn any text into some
// address; TryStrToIp is the strict check for entries that must be refused.
// Stateless; callable from any thread.

#include <cstdint>
#include <string>

struct IpAddress {
  // Byte 0 is the first number of the dotted text (network order on the wire).
  uint8_t b[4] = {0, 0, 0, 0};
  // The 4 bytes as they lie, read as one 32-bit value.
  uint32_t Value() const;
};

struct MacAddress {
  uint8_t b[6] = {0, 0, 0, 0, 0, 0};
};

bool operator==(const IpAddress& a, const IpAddress& b);
bool operator!=(const IpAddress& a, const IpAddress& b);
// Compares the 4 bytes, taken as one 32-bit value in memory order.
bool operator==(const IpAddress& a, uint32_t value);
bool operator!=(const IpAddress& a, uint32_t value);
bool operator==(const MacAddress& a, const MacAddress& b);
bool operator!=(const MacAddress& a, const MacAddress& b);

// A whole dotted quad the program itself holds ("255.255.255.255", an
// address it wrote or checked): 0.0.0.0 for any other text. A text from a
// file or an operator is read with TryStrToIp, which tells a damaged one.
IpAddress StrToIp(const std::string& text);
std::string IpToStr(const IpAddress& address);
// Strict dotted quad; false for anything else (the output is then to be ignored).
bool TryStrToIp(const std::string& text, IpAddress& address);

MacAddress ParseMac(const char* text);
MacAddress StrToMac(const std::string& text);
std::string MacToStr(const MacAddress& address);
