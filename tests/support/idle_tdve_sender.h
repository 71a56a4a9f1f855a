#pragma once
// A TDV-E receiver for the send path's tests that takes nothing and is
// never paused: a test overrides only what its case is about.

#include <cstdint>
#include <span>

#include "radio/send_path.h"

namespace testsupport {

class IdleTdveSender : public radio::TdveSender {
 public:
  uint8_t ReceiverIndex() const override { return 0; }
  bool PacketWaiting() const override { return false; }
  bool Send(std::span<const uint8_t>, uint8_t) override { return false; }
  bool StartPeriodic(std::span<const uint8_t>, uint8_t, uint16_t, uint16_t) override { return false; }
  bool IsPaused() const override { return false; }
  void SetPauseRequest(bool) override {}
  bool PauseAcknowledged() const override { return false; }
  void SetLineAddress(uint8_t) override {}
  bool BlockCommand(uint8_t, uint8_t) override { return false; }
};

}  // namespace testsupport
