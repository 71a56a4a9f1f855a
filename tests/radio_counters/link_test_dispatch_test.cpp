// The acknowledgements the workbench hands to the link test: only those
// heard live and directly reach it as '+'; relayed ones come as their 'R'.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "radio/packet_format.h"
#include "radio/receive_path.h"
#include "radio/send_path.h"

namespace {

BUFFER_PACKET DispatchAck() {
  BUFFER_PACKET p;
  p.Packet[0] = 12;
  p.Packet[1] = '+';
  p.Packet[2] = 7;
  p.Packet[4] = 21;
  return p;
}

}  // namespace

TEST(LinkTestDispatch, DirectLiveAcknowledgementsAndRelayedPacketsReachTheTest) {
  radio::RadioReceivePath path;
  std::vector<uint8_t> seen;
  path.windows.LinkTest = [&seen](const BUFFER_PACKET& p) { seen.push_back(p.Type()); };
  path.DispatchPacket(DispatchAck(), true, radio::ClearRetransAddr());
  EXPECT_EQ(seen, std::vector<uint8_t>{'+'});
  // Replayed from a file: not taken.
  seen.clear();
  path.DispatchPacket(DispatchAck(), false, radio::ClearRetransAddr());
  EXPECT_TRUE(seen.empty());
  // Relayed: the 'R' only, never its inner '+' as a direct one.
  BUFFER_PACKET relayed;
  relayed.Packet[0] = 23;
  relayed.Packet[1] = 'R';
  relayed.Packet[6] = 9;
  relayed.Packet[8] = 22;
  std::memcpy(relayed.Packet + 11, DispatchAck().Packet, 12);
  path.DispatchPacket(relayed, true, radio::ClearRetransAddr());
  EXPECT_EQ(seen, std::vector<uint8_t>{'R'});
}
