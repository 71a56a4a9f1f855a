#pragma once
// device_TDVE: the registry's instrument of the TDV-E floor radio block.
// Its window is the radio workbench on the instrument's connection (the
// registered opener); its link check asks the block's identity (line
// command 255) and its serial number is read from the block's EPROM
// (command 100 at 32..35: first part, second part low and high byte, and
// the check byte that makes the four sum to 0).

#include <cstdint>
#include <string>

#include "instruments/device.h"

class device_TDVE : public rs_device {
 public:
  device_TDVE();
  int32_t test_link(device_transceiver* transceiver, std::string* text) override;
  bool read_serial(device_transceiver* transceiver, std::string* text) override;

  static constexpr uint32_t kTdveType = 21;
};

namespace radio {

// "<second>-<first>" of the EPROM bytes 32..35 when the check byte is right
// and the number is not all zero, else "???".
std::string TdveSerialText(uint8_t first, uint8_t second_low, uint8_t second_high, uint8_t check);

// Registers device_TDVE with the instrument factory (before the registry
// is loaded).
void RegisterTdveDeviceClass();

}  // namespace radio
