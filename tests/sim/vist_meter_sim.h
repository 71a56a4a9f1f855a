#pragma once
// A VIST heat meter (ВИС.Т-НС) on its command protocol, written from the
// protocol description: commands are texts ended by CR; "CALL n" (n its
// network number or 255) and "VDN v" answer "HL0[n:v]" and the prompt '>';
// "VER", "DATE" and "TIME" answer "{NAME=value}" and '>'; "/SYS SPC 0",
// "/MON G", "/MON C", "/DU A" and "/DU K n" answer binary replies: ESC
// 'H' 'P' 'T', L, CS (the 8-bit sum of the kind and data bytes), the kind
// and L - 2 data bytes. A call for another network number is not answered.
//
// Faults: silent, late, wrong-checksum (binary replies), short (text
// replies lose their prompt), garbled (text replies of 300 bytes without a
// prompt).

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

struct VistMeter {
  enum class Fault { kNone, kSilent, kLate, kWrongChecksum, kShort, kGarbled };

  uint8_t network = 12;
  int virtual_devices = 2;
  bool little_endian = true;
  // The /MON G presence mask (bit i: slot i present).
  uint16_t mon_g_mask = 0x00FF;
  Fault fault = Fault::kNone;
  int late_ms = 300;

  uint8_t selected_virtual = 0;
  int key_presses = 0;
  std::vector<std::string> commands;

  std::vector<uint8_t> Take(const std::vector<uint8_t>& chunk);

 private:
  std::vector<uint8_t> Answer(const std::string& command);
  std::vector<uint8_t> Binary(uint8_t kind, const std::vector<uint8_t>& data) const;
  std::vector<uint8_t> Text(const std::string& text) const;
  void PutSlot(std::vector<uint8_t>& data, int64_t value, size_t size, uint8_t exponent) const;
  std::string pending_;
  bool selected_ = false;
};

}  // namespace sim
