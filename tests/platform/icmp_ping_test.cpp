/*
 * Checks the two translations behind an echo reply on fixed input, with no packet sent: ICMP type
 * and code to a status, and the ping program's text to a whole reply. The parser's second argument
 * follows ping's exit codes: 0 for an answer, 1 for none, 2 for other errors.
 */
#include "platform/icmp_ping.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

namespace {

// Network byte order, as in reply.address.
uint32_t Addr(const char* dotted) {
  in_addr a{};
  EXPECT_EQ(inet_pton(AF_INET, dotted, &a), 1);
  return a.s_addr;
}

TEST(IcmpErrorToIpStatus, MapsMessagesToStatusCodes) {
  struct Case {
    int type, code;
    uint32_t status;
  };
  // Two rows show the fallbacks: code 13 of type 3 shares the host-unreachable status with code 1,
  // and type 5, a redirect, becomes a general failure.
  const Case cases[] = {
      {3, 0, sys::IP_DEST_NET_UNREACHABLE},  {3, 1, sys::IP_DEST_HOST_UNREACHABLE},
      {3, 2, sys::IP_DEST_PROT_UNREACHABLE}, {3, 3, sys::IP_DEST_PORT_UNREACHABLE},
      {3, 4, sys::IP_PACKET_TOO_BIG},        {3, 13, sys::IP_DEST_HOST_UNREACHABLE},
      {4, 0, sys::IP_SOURCE_QUENCH},         {11, 0, sys::IP_TTL_EXPIRED_TRANSIT},
      {11, 1, sys::IP_TTL_EXPIRED_REASSEM},  {12, 0, sys::IP_PARAM_PROBLEM},
      {5, 0, sys::IP_GENERAL_FAILURE},
  };
  for (const auto& c : cases)
    EXPECT_EQ(sys::IcmpErrorToIpStatus(c.type, c.code), c.status) << c.type << "/" << c.code;
}

TEST(ParsePingProgramOutput, ReadsAnswerLine) {
  const std::string out =
      "PING 127.0.0.1 (127.0.0.1) 56(84) bytes of data.\n"
      "64 bytes from 127.0.0.1: icmp_seq=1 ttl=64 time=1.62 ms\n\n"
      "--- 127.0.0.1 ping statistics ---\n"
      "1 packets transmitted, 1 received, 0% packet loss, time 0ms\n";
  auto r = sys::ParsePingProgramOutput(out, 0);
  EXPECT_EQ(r.status, sys::IP_SUCCESS);
  EXPECT_EQ(r.address, Addr("127.0.0.1"));
  EXPECT_EQ(r.ttl, 64);
  // The fraction is not cut off: 1.62 ms gives 2, not 1.
  EXPECT_EQ(r.round_trip_ms, 2u);
}

TEST(ParsePingProgramOutput, ReadsErrorsAndSilence) {
  auto r = sys::ParsePingProgramOutput(
      "PING 10.0.0.9 (10.0.0.9) 56(84) bytes of data.\n"
      "From 10.0.0.1 icmp_seq=1 Destination Host Unreachable\n",
      1);
  EXPECT_EQ(r.status, sys::IP_DEST_HOST_UNREACHABLE);
  EXPECT_EQ(r.address, Addr("10.0.0.1"));
  r = sys::ParsePingProgramOutput("From 10.0.0.1 icmp_seq=1 Time to live exceeded\n", 1);
  EXPECT_EQ(r.status, sys::IP_TTL_EXPIRED_TRANSIT);
  r = sys::ParsePingProgramOutput("From 10.0.0.1 icmp_seq=1 Destination Net Unreachable\n", 1);
  EXPECT_EQ(r.status, sys::IP_DEST_NET_UNREACHABLE);
  // With 1 and no "From" line there is only silence, which becomes a timeout with address 0.
  r = sys::ParsePingProgramOutput("PING 10.0.0.9 (10.0.0.9) 56(84) bytes of data.\n\n--- 1 packets transmitted, 0 received", 1);
  EXPECT_EQ(r.status, sys::IP_REQ_TIMED_OUT);
  EXPECT_EQ(r.address, 0u);
  // With 2 the program itself failed, which must not be reported as a timeout.
  r = sys::ParsePingProgramOutput("ping: sendmsg: Operation not permitted\n", 2);
  EXPECT_EQ(r.status, sys::IP_GENERAL_FAILURE);
}

}  // namespace
