#pragma once
// The ВТИ instrument type of the instrument registry: its link test sends
// the information request and checks the sum of the 18-byte answer; its
// window is the talk-unit tool window (registered by the family's ui half).

#include <cstdint>
#include <string>

#include "instruments/device.h"

class device_VTI final : public rs_device {
 public:
  static constexpr uint32_t kVtiType = 32;
  device_VTI();
  // 2 when the answer's 18 bytes add up to 0; 3 otherwise, with "Ошибка в
  // ответе ВТИ" or the transceiver's error text.
  int32_t test_link(device_transceiver* transceiver, std::string* text) override;
};

namespace intercom {

// Registers device_VTI with the instrument registry.
void RegisterVtiDevice();

}  // namespace intercom
