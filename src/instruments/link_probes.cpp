#include "instruments/link_probes.h"

#include <cstdio>
#include <cstring>

#include "foundation/checksums.h"

namespace link_probes {

namespace {

uint8_t ComplementOfSum(const uint8_t* bytes, size_t count) {
  return static_cast<uint8_t>(~Sum8(bytes, static_cast<uint16_t>(count)));
}

}  // namespace

std::array<uint8_t, 7> Tem106IdentRequest(uint8_t a) {
  std::array<uint8_t, 7> r{0x55, a, static_cast<uint8_t>(~a), 0x00, 0x00, 0x00, 0};
  r[6] = ComplementOfSum(r.data(), 6);
  return r;
}

bool Tem106IdentAnswerOk(const uint8_t* answer, size_t size) {
  return size >= 14 && std::memcmp(answer + 6, "TEM-", 4) == 0;
}

std::array<uint8_t, 10> Tem106SerialRequest(uint8_t a) {
  std::array<uint8_t, 10> r{0x55, a, static_cast<uint8_t>(~a), 0x0F, 0x01, 0x03, 0x01, 0x52, 0x0C, 0};
  r[9] = ComplementOfSum(r.data(), 9);
  return r;
}

std::string Tem106Serial(const uint8_t* answer, size_t size) {
  if (size < 19) return "";
  const uint32_t value = (uint32_t{answer[6]} << 24) | (uint32_t{answer[7]} << 16) | (uint32_t{answer[8]} << 8) |
                         answer[9];
  return std::to_string(value);
}

std::array<uint8_t, 3> Sa94Request(uint32_t n) {
  return {static_cast<uint8_t>(0xC0 | (n >> 14)), static_cast<uint8_t>((n >> 7) & 0x7F),
          static_cast<uint8_t>(n & 0x7F)};
}

std::array<uint8_t, 9> SptStartRequest(uint8_t a) {
  std::array<uint8_t, 9> r{0x10, a, 0x3F, 0x00, 0x00, 0x00, 0x00, 0, 0x16};
  r[7] = ComplementOfSum(r.data() + 1, 6);
  return r;
}

std::string SptStartAnswerError(const uint8_t* a, size_t size) {
  if (size >= 8 && a[0] == 0x10 && a[2] == 0x3F && a[3] == 0x54 && a[4] == 0x2B &&
      a[6] == ComplementOfSum(a + 1, 5) && a[7] == 0x16) {
    return "";
  }
  uint8_t b[8] = {};
  std::memcpy(b, a, size < 8 ? size : 8);
  char text[160];
  std::snprintf(text, sizeof text, "Ошибочные данные в ответе теплосчетчика (%02x %02x %02x %02x %02x)", b[0], b[2],
                b[3], b[4], b[7]);
  return text;
}

std::array<uint8_t, 9> Spt943SerialRequest() {
  std::array<uint8_t, 9> r{0x10, 0x00, 0x45, 0x09, 0x00, 0x01, 0x00, 0, 0x16};
  r[7] = ComplementOfSum(r.data() + 1, 6);
  return r;
}

bool Spt943Serial(const uint8_t* a, size_t size, std::string& serial) {
  if (size < 69 || a[0] != 0x10 || a[2] != 0x45 || a[67] != ComplementOfSum(a + 1, 66) || a[68] != 0x16) {
    return false;
  }
  serial.assign(reinterpret_cast<const char*>(a + 55), 8);
  return true;
}

std::array<uint8_t, 15> Vkt7LinkRequest(uint8_t a) {
  std::array<uint8_t, 15> r{0xFF, 0xFF, a, 0x10, 0x3F, 0xFF, 0x00, 0x00, 0xCC, 0x80, 0x00, 0x00, 0x00, 0, 0};
  const uint16_t crc = ModbusCrc16(r.data() + 2, 11);
  r[13] = static_cast<uint8_t>(crc & 0xFF);
  r[14] = static_cast<uint8_t>(crc >> 8);
  return r;
}

bool Vkt7AnswerCrcOk(const uint8_t* a, size_t size) {
  if (size < 8) return false;
  const uint16_t crc = ModbusCrc16(a, 6);
  return a[6] == (crc & 0xFF) && a[7] == (crc >> 8);
}

std::array<uint8_t, 8> Cc101Request(uint8_t a) {
  std::array<uint8_t, 8> r{a, 0x03, 0x15, 0x00, 0x00, 0x00, 0, 0};
  const uint16_t crc = ModbusCrc16(r.data(), 6);
  r[6] = static_cast<uint8_t>(crc >> 8);
  r[7] = static_cast<uint8_t>(crc & 0xFF);
  return r;
}

std::array<uint8_t, 3> UvlRequest(bool over_line_block) {
  return {static_cast<uint8_t>(over_line_block ? 0x82 : 0x81), 0x00, 0x00};
}

std::array<uint8_t, 16> MakeEthFindRequest(char family_digit) {
  std::array<uint8_t, 16> r{};
  std::memcpy(r.data(), "VORTAN_FIND_1", 13);
  r[12] = static_cast<uint8_t>(family_digit);
  return r;
}

bool IsValidLbneStateRecord(const uint8_t* a, size_t size) {
  if (size < kLbneStateSize || a[0] != 'I' || a[2] != 0x84) return false;
  return Sum8(a, static_cast<uint16_t>(kLbneStateSize)) == 0;
}

bool EndsWithPrompt(const uint8_t* answer, int32_t count) { return count >= 1 && answer[count - 1] == '>'; }

bool EndsWithCrLf(const uint8_t* answer, int32_t count) {
  return count >= 2 && answer[count - 2] == '\r' && answer[count - 1] == '\n';
}

}  // namespace link_probes
