// Messages of the central dispatch server arrive from the network: the
// code reader, the talk-request reader and the login reply must take any
// bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "intercom/central_dispatch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const uint8_t flags[64] = {0x80, 0x20, 0x24, 0x20};
  intercom::CdpMessageCode(text);
  const auto order = intercom::CdpTalkRequest(text, flags, 4, 2000);
  if (order.start) {
    if (order.address < 0 || order.address >= 4 || !order.reply.empty()) std::abort();
    if (order.packet_size < 256 || order.packet_size > 1024) std::abort();
  } else if (order.reply.empty()) {
    std::abort();
  }
  const std::string reply = intercom::CdpLoginReply(text, "qzv");
  if (!reply.empty() && reply.size() != 32) std::abort();
  return 0;
}
