/*
 * Checks the link to the radio block and reads its serial number through the transceiver's line
 * commands, and supplies the factory function that creates the device. Both queries need a
 * transceiver; without one they report failure.
 */
#include "radio/bench/device_tdve.h"

#include <array>

#include "instruments/device_factory.h"
#include "instruments/device_transceiver.h"

namespace {

constexpr uint8_t kTdveIdentityCommand = 255;
constexpr uint8_t kTdveEpromReadCommand = 100;
constexpr uint8_t kTdveSerialAddress = 32;

rs_device* MakeTdveDevice() { return new device_TDVE(); }

}  // namespace

device_TDVE::device_TDVE() { type = kTdveType; }

int32_t device_TDVE::test_link(device_transceiver* transceiver, std::string* text) {
  uint8_t answer[2] = {};
  if (transceiver && transceiver->line_command(kTdveIdentityCommand, 0, answer)) return kStatusAnswered;
  if (text) *text = transceiver ? transceiver->error_text : std::string();
  return kStatusNoAnswer;
}

bool device_TDVE::read_serial(device_transceiver* transceiver, std::string* text) {
  if (!transceiver) return false;
  std::array<uint8_t, 4> bytes{};
  for (uint8_t i = 0; i < bytes.size(); ++i) {
    uint8_t answer[2] = {};
    if (!transceiver->line_command(kTdveEpromReadCommand, static_cast<uint8_t>(kTdveSerialAddress + i), answer)) {
      if (text) *text = transceiver->error_text;
      return false;
    }
    bytes[i] = answer[1];
  }
  serial = radio::TdveSerialText(bytes[0], bytes[1], bytes[2], bytes[3]);
  return true;
}

namespace radio {

std::string TdveSerialText(uint8_t first, uint8_t second_low, uint8_t second_high, uint8_t check) {
  const unsigned second = second_low | static_cast<unsigned>(second_high) << 8;
  // The sum wraps modulo 256: bytes 5, 0xD2 and 0x04 need check byte 37 and give "1234-5".
  const auto sum = static_cast<uint8_t>(0u - first - second_low - second_high);
  if (sum != check || (first == 0 && second == 0)) return "???";
  return std::to_string(second) + "-" + std::to_string(first);
}

void RegisterTdveDeviceClass() { instruments::RegisterDeviceClass(device_TDVE::kTdveType, &MakeTdveDevice); }

}  // namespace radio
