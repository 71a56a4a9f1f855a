#pragma once
// device_ZODV: the instrument registry's ЗОД-В emergency-call block,
// reached through its own connection and always at line address 1. Its
// window (and its configuration, which is the same window) opens on the
// instrument's connection made current; its link test is one three-byte
// probe that the block answers with the same bytes.

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "instruments/device.h"

class device_ZODV : public rs_device {
 public:
  device_ZODV() = default;

  void show_window() override;
  void configure() override;
  int32_t test_link(device_transceiver* transceiver, std::string* text) override;
};

namespace lines {

// The registry's type number of device_ZODV.
inline constexpr uint32_t kZodvInstrumentType = 33;
// The line address of the block behind its connection.
inline constexpr uint8_t kZodvLineAddress = 1;

// The link probe and its check: the answer repeats the probe.
std::array<uint8_t, 3> ZodvLinkProbe();
bool ZodvLinkAnswerOk(std::span<const uint8_t> answer);

// Registers device_ZODV with the instrument factory.
void RegisterZodvDeviceClass();

}  // namespace lines
