#include "lines/device_zodv.h"

#include <algorithm>

#include "instruments/device_factory.h"
#include "instruments/device_transceiver.h"
#include "instruments/link_probes.h"

namespace lines {

std::array<uint8_t, 3> ZodvLinkProbe() { return {0x1B, 0xFF, 0x5A}; }

bool ZodvLinkAnswerOk(std::span<const uint8_t> answer) {
  const auto probe = ZodvLinkProbe();
  return answer.size() == probe.size() && std::equal(answer.begin(), answer.end(), probe.begin());
}

namespace {
rs_device* MakeZodv() { return new device_ZODV(); }
}  // namespace

void RegisterZodvDeviceClass() { instruments::RegisterDeviceClass(kZodvInstrumentType, &MakeZodv); }

}  // namespace lines

// The registered window opener makes the window at line address 1 on the
// instrument's connection; a connection that cannot be made shows its error
// and no window.
void device_ZODV::show_window() { show_registered_window(true); }

void device_ZODV::configure() { show_window(); }

int32_t device_ZODV::test_link(device_transceiver* transceiver, std::string* text) {
  const auto probe = lines::ZodvLinkProbe();
  uint8_t answer[3] = {};
  // The block is given the answer time-out of the instrument's connection.
  const int32_t got = transceiver->transact(probe.data(), static_cast<int32_t>(probe.size()), answer, 3, nullptr,
                                            connection.timeout);
  if (got == 0) {
    if (text) *text = transceiver->error_text;
    return kStatusNoAnswer;
  }
  if (!lines::ZodvLinkAnswerOk(std::span<const uint8_t>(answer, static_cast<size_t>(std::min<int32_t>(got, 3))))) {
    if (text) *text = "Ошибка в ответе ЗОД-В";
    return kStatusNoAnswer;
  }
  return kStatusAnswered;
}
