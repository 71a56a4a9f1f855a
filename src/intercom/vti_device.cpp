/*
 * Tests the link by sending one fixed request and checking the length and byte sum of the answer,
 * and registers a factory function for the device class.
 */
#include "intercom/vti_device.h"

#include <span>

#include "instruments/device_factory.h"
#include "instruments/device_transceiver.h"
#include "intercom/vti_frames.h"

device_VTI::device_VTI() { type = kVtiType; }

int32_t device_VTI::test_link(device_transceiver* transceiver, std::string* text) {
  // 0xE0 and 0x20 add up to 0x100, so the second byte is the request's checksum.
  const uint8_t request[2] = {0xE0, 0x20};
  uint8_t answer[18] = {};
  // Without a transceiver the length counts as 0, which ends in result 3 with an empty text.
  const int32_t n = transceiver ? transceiver->transact(request, 2, answer, 18, nullptr, 1000) : 0;
  if (n == 18 && intercom::VtiSumOk(std::span<const uint8_t>(answer, 18))) return 2;
  if (text) *text = n == 18 ? "Ошибка в ответе ВТИ" : (transceiver ? transceiver->error_text : std::string());
  return 3;
}

namespace {
rs_device* MakeVtiDevice() { return new device_VTI(); }
}  // namespace

void intercom::RegisterVtiDevice() { instruments::RegisterDeviceClass(device_VTI::kVtiType, &MakeVtiDevice); }
