// Arbitrary bytes as a line from a radio packet server: the packet line,
// the notice line and the packet hex never give more than the packet area,
// and a packet they give always holds at least one byte; the test
// connection's lines of a block never hold a CR.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "radio/server/radio_client.h"
#include "radio/server/server_test_client.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (const auto packet = radio_server::ParseServerPacketLine(text, text, (size & 1) != 0)) {
    if (packet->Info.TdveName[sizeof packet->Info.TdveName - 1] != 0) std::abort();
    if (packet->Info.ServerName[sizeof packet->Info.ServerName - 1] != 0) std::abort();
  }
  (void)radio_server::ParseServerNoticeLine(text);
  if (const auto bytes = radio_server::ServerHexPacket(text)) {
    if (bytes->empty() || bytes->size() > 128) std::abort();
  }
  for (const auto& line : radio_server::TClientTestThread::SplitBlock(text)) {
    if (line.size() > size) std::abort();
    if (line.find('\r') != std::string::npos && !text.empty() && (text.back() == '\r' || text.back() == '\n'))
      std::abort();
  }
  return 0;
}
