/*
 * Plays the meter's end of a serial command line. Take cuts the incoming bytes at CR, passes each
 * command to Answer and joins the replies, which Text and Binary wrap in their framing. A CALL has
 * to select this meter first, because the other commands get no reply until then. Text and Binary
 * damage replies for some faults, while silence and lateness are applied in Take, after the
 * commands have run.
 */
#include "sim/vist_meter_sim.h"

#include <unistd.h>

#include <cstdlib>

namespace sim {

std::vector<uint8_t> VistMeter::Text(const std::string& text) const {
  std::vector<uint8_t> out(text.begin(), text.end());
  if (fault == Fault::kGarbled) return std::vector<uint8_t>(300, 'x');
  if (fault != Fault::kShort) out.push_back('>');
  return out;
}

std::vector<uint8_t> VistMeter::Binary(uint8_t kind, const std::vector<uint8_t>& data) const {
  unsigned sum = kind;
  for (const uint8_t b : data) sum += b;
  // The length byte is the data size plus 2, so 5 data bytes give 7. The cast keeps it right for
  // up to 253 data bytes, and the sum wraps to 8 bits in the same way.
  std::vector<uint8_t> out{0x1B, 'H', 'P', 0x1B, 'T', static_cast<uint8_t>(data.size() + 2),
                           static_cast<uint8_t>(sum + (fault == Fault::kWrongChecksum ? 1 : 0)), kind};
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// The size includes the exponent byte, so 5 means four value bytes and the exponent. Slot 1 holds
// 2001 (0x07D1) and goes out as D1 07 00 00 03, or as 00 00 07 D1 03 in big-endian order.
void VistMeter::PutSlot(std::vector<uint8_t>& data, int64_t value, size_t size, uint8_t exponent) const {
  const size_t n = size - 1;
  for (size_t i = 0; i < n; ++i) {
    const size_t shift = little_endian ? i : n - 1 - i;
    data.push_back(static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * shift)));
  }
  data.push_back(exponent);
}

std::vector<uint8_t> VistMeter::Answer(const std::string& command) {
  commands.push_back(command);
  const std::string hl0 = "HL0[" + std::to_string(network) + ":";
  if (command.rfind("CALL ", 0) == 0) {
    const int n = std::atoi(command.c_str() + 5);
    // A CALL for another number also drops an earlier selection, so the commands after it stay
    // unanswered until a matching CALL.
    selected_ = n == network || n == 255;
    if (!selected_) return {};
    return Text(hl0 + std::to_string(selected_virtual) + "]\r\n");
  }
  if (!selected_) return {};
  if (command.rfind("VDN ", 0) == 0) {
    const int v = std::atoi(command.c_str() + 4);
    if (v < virtual_devices) selected_virtual = static_cast<uint8_t>(v);
    return Text(hl0 + std::to_string(selected_virtual) + "]\r\n");
  }
  if (command == "VER") return Text("{VER=17}\r\n");
  if (command == "DATE") return Text("{DATE=13.12.26}\r\n");
  if (command == "TIME") return Text("{TIME=12:34:56}\r\n");
  if (command == "/SYS SPC 0") {
    // The NULs are appended as characters, since a literal converted to std::string would end at
    // the first one.
    const std::string texts = std::string("v2.5", 4) + '\0' + "VIST" + '\0' + "123456 build" + '\0';
    return Binary(1, std::vector<uint8_t>(texts.begin(), texts.end()));
  }
  if (command == "/MON G" || command == "/MON C") {
    const bool g = command == "/MON G";
    // The ambient temperature (C slot 9) is not measured: absent.
    const uint16_t mask = g ? mon_g_mask : 0x7DFF;
    // The mask goes high byte first in both byte orders; the first byte tells the reader which
    // order the slot values use.
    std::vector<uint8_t> data{static_cast<uint8_t>(little_endian ? 0x80 : 0x00), 0, 0, static_cast<uint8_t>(mask >> 8),
                              static_cast<uint8_t>(mask)};
    static const uint8_t kG[16] = {5, 5, 5, 5, 5, 5, 5, 9, 0, 0, 0, 0, 0, 0, 0, 0};
    static const uint8_t kC[16] = {5, 5, 5, 5, 5, 5, 3, 3, 3, 3, 2, 2, 2, 5, 5, 0};
    for (int slot = 0; slot < 16; ++slot) {
      const uint8_t size = g ? kG[slot] : kC[slot];
      if (!(mask & (1u << slot)) || size == 0) continue;
      // Slot i holds 1000 * (i + 1) + i with three decimals.
      int64_t value = 1000 * (slot + 1) + slot;
      // A slot of size 2 has a single value byte, too small for the thousands, so slot 10 holds 16
      // with exponent 0.
      if (size == 2) value = 6 + slot;
      PutSlot(data, value, size, size == 2 ? 0 : 3);
    }
    return Binary(2, data);
  }
  if (command == "/DU A" || command.rfind("/DU K ", 0) == 0) {
    if (command != "/DU A") ++key_presses;
    // "ВИСТ" in the meter's Windows Cyrillic code page.
    std::string text = "\xC2\xC8\xD1\xD2 " + std::to_string(key_presses) + "\n";
    std::vector<uint8_t> data{1, 1, 2};
    data.insert(data.end(), text.begin(), text.end());
    const uint8_t line2[] = {'t', '=', '7', '0', 39, 'C', 9, 2, 11, '\n', 'E', 'N', 'D', 0};
    data.insert(data.end(), line2, line2 + sizeof line2);
    return Binary(3, data);
  }
  return Text("?\r\n");
}

std::vector<uint8_t> VistMeter::Take(const std::vector<uint8_t>& chunk) {
  std::vector<uint8_t> out;
  for (const uint8_t byte : chunk) {
    if (byte != '\r') {
      pending_.push_back(static_cast<char>(byte));
      continue;
    }
    const std::vector<uint8_t> answer = Answer(pending_);
    pending_.clear();
    out.insert(out.end(), answer.begin(), answer.end());
  }
  if (fault == Fault::kSilent) return {};
  if (fault == Fault::kLate && !out.empty()) ::usleep(static_cast<useconds_t>(late_ms) * 1000);
  return out;
}

}  // namespace sim
