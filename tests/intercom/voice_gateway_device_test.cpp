// The voice gateway's command port against the gateway simulator on a
// loopback TCP port: opening with the greeting and the version, the
// direction-switching settings, the ray's state and the manual direction.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "intercom/ruf47gw_client.h"
#include "sim/gateway_sim.h"
#include "sim/controller_sim.h"

namespace voice_gateway_device_test {

using intercom::TRuf47gwClient;
using sim::GatewaySim;

// Drives the gateway client over real TCP connections and checks both sides: what the client
// returns, and in the first test the exact commands the simulator received. A test sets up the
// simulator first, then builds a client on its port, because the greeting and version are asked
// for inside Open. ClientOf returns a client that is not yet open, with its time limit already
// set, as Open itself waits for replies. The default ray 3 is the number that later appears in
// GETAD, SETATX and SETARX.
std::unique_ptr<TRuf47gwClient> ClientOf(const GatewaySim& gateway, uint32_t ray = 3) {
  auto client = std::make_unique<TRuf47gwClient>("127.0.0.1", ray, gateway.Port());
  client->SetTimeoutMs(sim::kLoadedMachineAnswerMs);
  return client;
}

TEST(VoiceGateway, OpensReadsTheSettingsAndSwitchesTheDirection) {
  GatewaySim gateway;
  ASSERT_TRUE(gateway.ok());
  gateway.SetVersion("1.3.0");
  auto client = ClientOf(gateway);
  ASSERT_TRUE(client->Open()) << client->LastError();
  EXPECT_EQ(client->Version(), "1.3.0");
  intercom::GatewaySdp sdp;
  ASSERT_TRUE(client->GetSdp(sdp));
  // The test has set no settings, so 50, 100 and 500 are the values the simulator starts with.
  EXPECT_EQ(sdp.Threshold, 50);
  EXPECT_EQ(sdp.SignalMs, 100);
  EXPECT_EQ(sdp.SilenceMs, 500);
  // The fields go out in the order threshold, signal, silence, which gives "SETSDP 100 20 300" in
  // the command list below. The second GetSdp asks the gateway again, so 300 in place of 500 shows
  // that the gateway took the change.
  ASSERT_TRUE(client->SetSdp({100, 20, 300}));
  ASSERT_TRUE(client->GetSdp(sdp));
  EXPECT_EQ(sdp.SilenceMs, 300);
  gateway.SetGetAd(0, 1234);
  uint8_t state = 9;
  uint32_t level = 0;
  ASSERT_TRUE(client->GetAd(state, level));
  EXPECT_EQ(state, intercom::kRayWaiting);
  EXPECT_EQ(level, 1234u);
  ASSERT_TRUE(client->SetDirection(true));
  ASSERT_TRUE(client->GetAd(state, level));
  EXPECT_EQ(state, intercom::kRaySending);
  ASSERT_TRUE(client->SetDirection(false));
  ASSERT_TRUE(client->GetAd(state, level));
  EXPECT_EQ(state, intercom::kRayReceiving);
  client->Close();
  EXPECT_FALSE(client->IsOpen());
  // GETVER comes first without a call of its own because Open sends it; Version() adds no command,
  // it returns what Open read.
  const std::vector<std::string> expected = {"GETVER", "GETSDP", "SETSDP 100 20 300", "GETSDP", "GETAD 3",
                                             "SETATX 3", "GETAD 3", "SETARX 3", "GETAD 3"};
  std::vector<std::string> commands = gateway.Commands();
  // A closing QUIT is removed if it was recorded, so the comparison holds whether or not the
  // simulator has noted it by the time the list is read.
  if (!commands.empty() && commands.back() == "QUIT") commands.pop_back();
  EXPECT_EQ(commands, expected);
}

TEST(VoiceGateway, AnotherGreetingLeavesTheClientClosedWithError65) {
  // Three ways to miss the expected greeting: another three-digit code, a number of two digits,
  // and text with no code in front.
  for (const char* greeting : {"421 busy", "22", "RUF47GW ready"}) {
    GatewaySim gateway;
    gateway.SetGreeting(greeting);
    auto client = ClientOf(gateway);
    EXPECT_FALSE(client->Open()) << greeting;
    EXPECT_FALSE(client->IsOpen());
    EXPECT_EQ(client->LastError(), intercom::kGatewayNotConnected) << greeting;
  }
  GatewaySim closed;
  closed.SetFault(GatewaySim::Fault::kNoGreeting);
  auto client = ClientOf(closed);
  EXPECT_FALSE(client->Open());
  // The exact error is left open here; the test asks just that a failed Open does not report
  // success.
  EXPECT_NE(client->LastError(), intercom::kGatewayOk);
  // Nobody listening.
  TRuf47gwClient nobody("127.0.0.1", 1, 1);
  nobody.SetTimeoutMs(500);
  EXPECT_FALSE(nobody.Open());
  EXPECT_EQ(nobody.LastError(), intercom::kGatewayNotConnected);
  // The connection text names the target address and port even though no connection was made.
  EXPECT_NE(nobody.ConnectionText().find("-> 127.0.0.1:1"), std::string::npos);
}

TEST(VoiceGateway, AnUnknownVersionIsShownAsQuestionAndALongOneIsCut) {
  GatewaySim gateway;
  // A refused version request does not fail the opening: the client stays usable and shows a
  // placeholder instead.
  gateway.SetVersion("too few", 502);
  auto client = ClientOf(gateway);
  ASSERT_TRUE(client->Open());
  EXPECT_TRUE(client->IsOpen());
  EXPECT_EQ(client->Version(), "<?>");
  GatewaySim chatty;
  chatty.SetVersion("1.3.0 build 2024-01-01 long");
  auto second = ClientOf(chatty);
  ASSERT_TRUE(second->Open());
  // The text is cut after 19 characters, in the middle of the date.
  EXPECT_EQ(second->Version(), "1.3.0 build 2024-01");
}

TEST(VoiceGateway, SettingsRepliesAndStatesOfEveryForm) {
  // Numbers absent from the reply become 0, and so do words that are not numbers; neither makes
  // the call fail. A reply code of 502 does, even with three good numbers behind it.
  const struct {
    const char* text;
    int code;
    bool ok;
    intercom::GatewaySdp sdp;
  } cases[] = {{"77", 200, true, {77, 0, 0}},
               {"10 20", 200, true, {10, 20, 0}},
               {"x y z", 200, true, {0, 0, 0}},
               {"1 2 3", 502, false, {}}};
  for (const auto& c : cases) {
    GatewaySim gateway;
    gateway.SetSdp(c.text, c.code);
    auto client = ClientOf(gateway);
    ASSERT_TRUE(client->Open());
    // Starting from -1 proves that the zeros expected below were written by GetSdp and not left
    // over.
    intercom::GatewaySdp sdp{-1, -1, -1};
    EXPECT_EQ(client->GetSdp(sdp), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(sdp.Threshold, c.sdp.Threshold) << c.text;
      EXPECT_EQ(sdp.SignalMs, c.sdp.SignalMs) << c.text;
      EXPECT_EQ(sdp.SilenceMs, c.sdp.SilenceMs) << c.text;
    } else {
      EXPECT_EQ(client->LastError(), intercom::kGatewayNoReply);
      EXPECT_EQ(client->LastReplyCode(), c.code);
    }
  }
  GatewaySim old_gateway;
  old_gateway.SetGetAd(501, 0);
  auto client = ClientOf(old_gateway);
  ASSERT_TRUE(client->Open());
  uint8_t state = 0;
  uint32_t level = 0;
  EXPECT_FALSE(client->GetAd(state, level));
  EXPECT_EQ(client->LastError(), intercom::kGatewayNoGetAd);
  EXPECT_EQ(state, intercom::kRayUnknown);
  // The same open client is used again: the refusal with 501 did not close it. Code 501 has its
  // own error, while 510 gives the general one and is told apart by LastReplyCode.
  old_gateway.SetGetAd(510, 0);
  EXPECT_FALSE(client->GetAd(state, level));
  EXPECT_EQ(client->LastError(), intercom::kGatewayNoReply);
  EXPECT_EQ(intercom::GatewayReplyText(client->LastReplyCode()), "нет ФНВ на указанном луче");
  EXPECT_EQ(intercom::GatewayReplyText(0), "ОК");
  // A code with no text of its own is shown by its number.
  EXPECT_EQ(intercom::GatewayReplyText(599), "ошибка 599");
}

TEST(VoiceGateway, RepliesInPiecesAreAssembledAndSilenceIsError66) {
  GatewaySim split;
  split.SetFault(GatewaySim::Fault::kThreeSegments);
  split.SetVersion("1.4.2");
  auto client = ClientOf(split);
  ASSERT_TRUE(client->Open()) << client->LastError();
  EXPECT_EQ(client->Version(), "1.4.2");
  intercom::GatewaySdp sdp;
  ASSERT_TRUE(client->GetSdp(sdp));
  EXPECT_EQ(sdp.SilenceMs, 500);

  GatewaySim silent;
  silent.SetFault(GatewaySim::Fault::kSilent);
  auto mute = ClientOf(silent);
  // This replaces the limit set by ClientOf, since the test has to wait it out.
  mute->SetTimeoutMs(300);
  EXPECT_FALSE(mute->Open());
  EXPECT_EQ(mute->LastError(), intercom::kGatewayNoReply);
  EXPECT_FALSE(mute->IsOpen());
  // Commands on a client that is not connected fail with 65.
  EXPECT_FALSE(mute->GetSdp(sdp));
  EXPECT_EQ(mute->LastError(), intercom::kGatewayNotConnected);
}

}  // namespace voice_gateway_device_test
