// Replies of the RUF47GW gateway arrive from the network: the reply-line
// and port-list parsers must take any bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "controllers/gateway_commands.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view received(reinterpret_cast<const char*>(data), size);
  gateway::Reply reply;
  if (gateway::ParseReply(received, reply)) {
    if (reply.code < 0 || reply.code > 999 || reply.text.size() > size) std::abort();
    TStringList ports;
    gateway::ParsePortList(reply.text, ports);
    for (const auto& item : ports.Items())
      if (item.object < 0 || item.text.empty()) std::abort();
  }
  return 0;
}
