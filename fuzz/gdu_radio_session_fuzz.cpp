// The packets of the GDU-31 modules as the radio window receives them (any
// bytes, cut into packets by their first byte): the window's module lists,
// date reading and EPROM listing take them without fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "gas/gdu_radio_session.h"

namespace {

struct NullWorkbench : gas::GduWorkbench {
  void SendDynamentRequest(BLOCK_ID, gas::GduCommand) override {}
  void SendStreamPacket(BLOCK_ID, uint8_t, std::span<const uint8_t> data) override {
    if (data.size() > gas::kGdStreamSegment) std::abort();
  }
  bool QueueEpromWrite(BLOCK_ID, uint8_t, std::span<const uint8_t>, const std::string&, BLOCK_ID) override {
    return true;
  }
  bool QueueEpromRead(BLOCK_ID, uint8_t, uint8_t) override { return true; }
  bool QueueParamWrite(BLOCK_ID, uint8_t, uint32_t) override { return true; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  NullWorkbench bench;
  gas::GduRadioSession session(&bench);
  const BLOCK_ID module{1077, 23};
  session.SetCurrent(&module);
  session.ReadVerificationDates();
  size_t at = 0;
  uint32_t now = 0;
  while (at < size) {
    size_t n = data[at] < 2 ? 2 : data[at];
    if (n > size - at) n = size - at;
    session.HandlePacket(std::span<const uint8_t>(data + at, n), now);
    session.SecondTick();
    now += 50;
    session.stream().Tick(now);
    at += n;
  }
  if (session.state < 0 || session.state > 15) std::abort();
  return 0;
}
