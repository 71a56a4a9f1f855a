/*
 * Converts IPv4 and MAC addresses between bytes and text and compares them. The IP text functions
 * share one strict parser, while the MAC parser skips characters it does not know and leaves
 * missing bytes at zero.
 */
#include "network/ip_address.h"

#include <cstdlib>
#include <cstring>

#include "foundation/text_hex.h"

uint32_t IpAddress::Value() const {
  uint32_t v = 0;
  std::memcpy(&v, b, 4);
  return v;
}

bool operator==(const IpAddress& a, const IpAddress& b) { return a.Value() == b.Value(); }
bool operator!=(const IpAddress& a, const IpAddress& b) { return !(a == b); }
bool operator==(const IpAddress& a, uint32_t value) { return a.Value() == value; }
bool operator!=(const IpAddress& a, uint32_t value) { return !(a == value); }
bool operator==(const MacAddress& a, const MacAddress& b) { return std::memcmp(a.b, b.b, 6) == 0; }
bool operator!=(const MacAddress& a, const MacAddress& b) { return !(a == b); }

IpAddress StrToIp(const std::string& text) {
  IpAddress ip;
  // The parser stores numbers as it goes, so a refused text may leave some behind; a fresh address
  // drops them.
  if (!TryStrToIp(text, ip)) return IpAddress();
  return ip;
}

std::string IpToStr(const IpAddress& address) {
  std::string text;
  for (int i = 0; i < 4; ++i) {
    if (i) text += '.';
    text += std::to_string(address.b[i]);
  }
  return text;
}

bool TryStrToIp(const std::string& text, IpAddress& address) {
  address = IpAddress();
  const std::string s = text.substr(0, 63);
  if (s.empty()) return false;
  int dots = 0;
  int digits = 0;
  unsigned value = 0;
  for (char c : s) {
    if (c >= '0' && c <= '9') {
      value = value * 10 + static_cast<unsigned>(c - '0');
      // Checked after each digit, so a long run of digits cannot overflow the value.
      if (value > 255) return false;
      ++digits;
    } else if (c == '.') {
      // Refuses an empty number and a fourth dot, which also keeps the index below 3.
      if (digits == 0 || dots == 3) return false;
      address.b[dots++] = static_cast<uint8_t>(value);
      value = 0;
      digits = 0;
    } else {
      return false;
    }
  }
  // The last number has no dot after it, so "1.2.3." is refused here.
  if (dots != 3 || digits == 0) return false;
  address.b[3] = static_cast<uint8_t>(value);
  return true;
}

MacAddress ParseMac(const char* text) {
  MacAddress mac;
  if (text == nullptr) return mac;
  int index = 0;
  uint8_t acc = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (IsHexDigit(*p)) {
      // The byte wraps, so only the last two digits before a dash count: "123" gives 0x23.
      acc = static_cast<uint8_t>(acc * 16 + HexCharToNibble(*p));
    } else if (*p == '-') {
      mac.b[index++] = acc;
      acc = 0;
      if (index == 6) return mac;
    }
  }
  // The index is at most 5 here, because a sixth dash has already returned.
  mac.b[index] = acc;
  return mac;
}

MacAddress StrToMac(const std::string& text) { return ParseMac(text.c_str()); }

std::string MacToStr(const MacAddress& address) {
  std::string text;
  for (int i = 0; i < 6; ++i) {
    if (i) text += '-';
    text += NibbleToHexChar(address.b[i] >> 4);
    text += NibbleToHexChar(address.b[i] & 0x0F);
  }
  return text;
}
