// Arbitrary bytes as replies of the voice gateway's command port: the reply
// line is taken from the bytes up to the first CR LF and the settings reply
// is read as three numbers, whatever the text holds.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "controllers/gateway_commands.h"
#include "intercom/ruf47gw_client.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  gateway::Reply reply;
  if (gateway::ParseReply(bytes, reply)) {
    if (reply.code < 0 || reply.code > 999) std::abort();
    if (reply.text.size() > size) std::abort();
  }
  const intercom::GatewaySdp sdp = intercom::ParseSdpText(std::string(bytes));
  (void)sdp;
  (void)intercom::GatewayReplyText(reply.code);
  return 0;
}
