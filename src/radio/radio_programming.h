#pragma once
// Reprogramming radio devices over the air: the firmware image the
// workbench keeps, and the steps of a programming task. The task sends the
// image in 32-byte blocks ('F', block n at the programming base + 32n), one
// block per confirmation, then the restart packet 'U'. A battery device
// listens only right after its own packet, so the steps are driven by its
// packets, its confirmations and the time-out scan of the task queue.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "radio/received_packet.h"
#include "radio/task_queue.h"

namespace radio {

inline constexpr uint16_t kProgramBaseBlock = 0x4100;    // radio blocks and DGB devices
inline constexpr uint16_t kProgramBaseRetrans = 0x8100;  // retransmitters
inline constexpr uint32_t kFirmwareRoom = 0x10000;
inline constexpr uint32_t kProgramBlockBytes = 32;

struct FirmwareImage {
  std::vector<uint8_t> bytes = std::vector<uint8_t>(kFirmwareRoom, 0xFF);
  uint32_t length = 0;
  std::string file;
  bool loaded = false;

  uint32_t BlockCount() const { return (length + kProgramBlockBytes - 1) / kProgramBlockBytes; }
  // Block n: the image bytes, 0xFF past its end.
  std::array<uint8_t, kProgramBlockBytes> Block(uint32_t n) const;
  // The image fits the flash above `base`.
  bool FitsAbove(uint16_t base) const { return length <= kFirmwareRoom - base; }
  void Forget();
};

class RadioProgrammer {
 public:
  RadioProgrammer(RadioTaskQueue& tasks, std::function<bool(const TTDVE&, std::span<uint8_t>, uint8_t,
                                                            const RETRANS_ADDR&)> send);

  // The packets are signed with the task queue's password.
  FirmwareImage image;
  // A line for the workbench log (only while logging is on).
  std::function<void(const std::string&)> Log;
  // The poll period of the receiver of a route.
  std::function<void(const TTDVE&, uint32_t period_ms)> SetReceiverPeriod;
  std::function<void(int ms)> Sleep;
  // An image too big for the device's flash.
  std::function<void(const std::string&)> Refuse;

  // A programming task for `id` with the loaded image (nothing sent yet
  // unless it goes through a retransmitter); null when no image is loaded
  // or it does not fit above `base`.
  RF_TASK* QueueProgramming(const TTDVE& route, const RETRANS_ADDR& retrans, uint32_t id, uint16_t base,
                            const std::string& text);
  // The next packet of a programming task.
  void ProgramBlockStep(RF_TASK& task, const TTDVE& route);

 private:
  RadioTaskQueue& tasks_;
  std::function<bool(const TTDVE&, std::span<uint8_t>, uint8_t, const RETRANS_ADDR&)> send_;
};

}  // namespace radio
