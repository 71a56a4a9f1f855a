/*
 * Answers fixed 8-byte meter requests with canned readings and can spoil the answers on purpose.
 * Take cuts whole requests off the front of the caller's buffer, checks CRC, code and address, has
 * Answer build a correct frame and only then applies the fault, so each fault starts from a good
 * answer. AnswerLength is the one source of frame sizes: Take refuses a code when it gives 0, and
 * Answer pads or cuts the data to fit it.
 */
#include "sim/cc101_meter_sim.h"

#include <cstring>

namespace sim {

namespace {

// Sends the raw bits lowest byte first whatever the host's byte order: 1234.5 is 0x449A5000 and
// goes out as 00 50 9A 44.
void Cc101SimPutFloat(std::vector<uint8_t>& out, float value) {
  uint32_t bits = 0;
  std::memcpy(&bits, &value, 4);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
}

// Fills exactly `width` bytes: shorter text is padded with zeros, longer text is cut and gets no
// terminator.
void Cc101SimPutText(std::vector<uint8_t>& out, const char* text, size_t width) {
  const size_t n = std::strlen(text);
  for (size_t i = 0; i < width; ++i) out.push_back(i < n ? static_cast<uint8_t>(text[i]) : 0);
}

}  // namespace

uint16_t Cc101Meter::Crc(const uint8_t* bytes, size_t count) {
  uint16_t crc = 0xFFFF;
  for (size_t i = 0; i < count; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
  }
  return crc;
}

// Lengths of the whole frame: 4 header bytes, the data and 2 CRC bytes, so 16 for code 0x12 leaves
// 10 data bytes.
size_t Cc101Meter::AnswerLength(uint8_t code) {
  switch (code) {
    case 0x11: return 22;
    case 0x12: return 16;
    case 0x13: return 12;
    case 0x14: return 10;
    case 0x15: return 7;
    case 0x16: return 14;
    case 0x17: return 12;
    case 0x18: return 14;
    case 0x19: case 0x1A: return 10;
    case 0: return 8;
    case 1: return 22;
    case 8: case 9: case 10: case 11: case 12: case 13: return 10;
    case 0x29: case 0x21: return 10;
    default: return 0;
  }
}

std::vector<uint8_t> Cc101Meter::Answer(uint8_t address, uint8_t code) {
  std::vector<uint8_t> data;
  switch (code) {
    case 0x11: Cc101SimPutText(data, "CC101-1.5", 16); break;
    case 0x12: Cc101SimPutText(data, "64158832", 10); break;
    case 0x13: data = {30, 15, 10, 21, 6, 19}; break;   // 10:15:30 21/06/2019
    case 0x14: Cc101SimPutText(data, "v2.3", 4); break;
    case 0x15: data = {address}; break;
    case 0x16: Cc101SimPutText(data, "USER0001", 8); break;
    case 0x17: data = {0x80, 0x25, 0x03, 0x08, 0x00, 0x01}; break;  // RS485 9600 8 N 1
    case 0x18: data = {0x10, 0x27, 0, 0, 0x64, 0x00}; break;        // 10000, 100
    case 0x19: data = {5, 0, 0, 0}; break;
    case 0x1A: data = {1, 0, 0, 0}; break;
    case 0: data = {0x39, 0x30}; break;  // 12345
    case 1:
      for (float v : {1234.5f, 0.25f, 56.75f, 0.0f}) Cc101SimPutFloat(data, v);
      break;
    case 8: case 9: case 10: case 11: case 12: case 13:
      Cc101SimPutFloat(data, 1.5f * static_cast<float>(code));
      break;
    case 0x29: data = {0x18, 0x02, 0x03, 0x05}; break;  // RS485, 15 min, T1 T2, E+ R+
    case 0x21: data = {1, 2, 1, 4}; break;              // 90..180, T2, summer, battery full
    default: break;
  }
  // Take has already refused codes of length 0, for which length - 6 would wrap round.
  const size_t length = AnswerLength(code);
  std::vector<uint8_t> out = {address, 0x03, code, static_cast<uint8_t>(length - 6)};
  data.resize(length - 6, 0);
  out.insert(out.end(), data.begin(), data.end());
  const uint16_t crc = Crc(out.data(), out.size());
  out.push_back(static_cast<uint8_t>(crc >> 8));
  out.push_back(static_cast<uint8_t>(crc & 0xFF));
  return out;
}

std::vector<uint8_t> Cc101Meter::Take(std::string& pending) {
  std::vector<uint8_t> out;
  while (pending.size() >= 8) {
    uint8_t request[8];
    std::memcpy(request, pending.data(), 8);
    pending.erase(0, 8);
    ++requests;
    // The echo comes before the checks, so a request with a bad CRC is echoed too.
    if (echo) out.insert(out.end(), request, request + 8);
    const uint16_t crc = Crc(request, 6);
    if (request[1] != 0x03 || request[6] != (crc >> 8) || request[7] != (crc & 0xFF)) continue;
    const uint8_t address = request[0];
    if (AnswerLength(request[2]) == 0) continue;
    if (address != 0 && addresses.count(address) == 0) continue;
    // A broadcast is answered by the lowest address in the set, which therefore must not be empty
    // below.
    if (addresses.empty()) continue;
    std::vector<uint8_t> answer = Answer(address == 0 ? *addresses.begin() : address, request[2]);
    // A negative count is never lowered and spoils for ever; a count of 2 spoils two answers, then
    // the rest go out whole.
    const bool spoil = fault != Fault::kNone && fault_count != 0;
    if (spoil && fault_count > 0) --fault_count;
    if (spoil) {
      switch (fault) {
        case Fault::kSilent: answer.clear(); break;
        case Fault::kWrongChecksum: ++answer.back(); break;
        case Fault::kShort: answer.resize(3); break;
        case Fault::kGarbled: answer[4] ^= 0x5A; break;
        case Fault::kWrongAddress: {
          answer[0] = static_cast<uint8_t>(answer[0] + 1);
          // The CRC is made again over the changed header, so that the address is the only thing
          // wrong.
          const uint16_t c = Crc(answer.data(), answer.size() - 2);
          answer[answer.size() - 2] = static_cast<uint8_t>(c >> 8);
          answer.back() = static_cast<uint8_t>(c & 0xFF);
          break;
        }
        case Fault::kNone: break;
      }
    }
    if (!answer.empty()) answer.insert(answer.end(), static_cast<size_t>(extra), 0x55);
    out.insert(out.end(), answer.begin(), answer.end());
  }
  return out;
}

}  // namespace sim
