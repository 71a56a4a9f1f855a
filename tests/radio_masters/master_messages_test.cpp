// Master messages: the request form, reading received messages and their
// fields, the addressee match, the station's steps and answers, the master
// tiles and this computer's address.

#include "radio/masters/master_messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "radio/packet_format.h"

namespace {

using radio_masters::MasterMessage;

constexpr uint32_t MmIp(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  return static_cast<uint32_t>(a) | static_cast<uint32_t>(b) << 8 | static_cast<uint32_t>(c) << 16 |
         static_cast<uint32_t>(d) << 24;
}

// A master message as it comes from the air: length and CRC set.
std::vector<uint8_t> MmPacket(uint8_t command, uint8_t argument, uint32_t to, uint32_t from,
                              const std::vector<uint8_t>& field = {}) {
  // The fixed part is 20 bytes: length at 0, type at 1, command at 10, argument at 11, addressee
  // at 12 to 15 and sender at 16 to 19. An optional field follows, then one CRC byte, so a plain
  // message has 21 bytes and one with the field "KOTEL-1" has 20 + 2 + 7 + 1 = 30.
  std::vector<uint8_t> p(20, 0);
  p[1] = 1;
  p[10] = command;
  p[11] = argument;
  for (int i = 0; i < 4; ++i) {
    p[12 + i] = static_cast<uint8_t>(to >> (8 * i));
    p[16 + i] = static_cast<uint8_t>(from >> (8 * i));
  }
  p.insert(p.end(), field.begin(), field.end());
  p.push_back(0);
  // The length counts the CRC byte too and must be in place before the CRC is computed, or the
  // finished packet would no longer match it.
  p[0] = static_cast<uint8_t>(p.size());
  radio::SetPacketCrc(p);
  return p;
}

// A field is a tag byte, a length byte and the text. The length byte limits the text to 255 bytes;
// the longest one used here has 64.
std::vector<uint8_t> MmField(uint8_t tag, const std::string& text) {
  std::vector<uint8_t> f{tag, static_cast<uint8_t>(text.size())};
  f.insert(f.end(), text.begin(), text.end());
  return f;
}

}  // namespace

TEST(MasterMessages, AddressesTravelInDottedOrder) {
  EXPECT_EQ(radio_masters::MasterIpFromText("10.1.2.3"), MmIp(10, 1, 2, 3));
  EXPECT_EQ(radio_masters::MasterIpText(MmIp(10, 1, 2, 3)), "10.1.2.3");
  EXPECT_EQ(radio_masters::MasterIpFromText("255.255.255.255"), radio_masters::kAllMasters);
  // A text that is no full address is no address (0), never its leading numbers.
  EXPECT_EQ(radio_masters::MasterIpFromText("10.7"), 0u) << "a damaged address is none";
  // 300 does not fit in one byte, and the whole text is refused instead of the number being cut
  // down.
  EXPECT_EQ(radio_masters::MasterIpFromText("10.0.0.300"), 0u);
}

TEST(MasterMessages, TheBasicAndRequestFormsAreSignedWithTheirCrc) {
  radio::RequestArea p{};
  // The return value is the whole packet length. The area itself is larger than the packet, so the
  // CRC and signature checks below get only that many bytes.
  ASSERT_EQ(radio::BuildMasterPacket(p, 2, 30, MmIp(10, 1, 2, 50), MmIp(10, 1, 2, 3), "58302947"), 21);
  EXPECT_EQ(p[1], 1);
  EXPECT_EQ(p[10], 2);
  EXPECT_EQ(p[11], 30);
  // The addressee comes before the sender, each with its first number first.
  EXPECT_EQ(std::vector<uint8_t>(p.begin() + 12, p.begin() + 20), (std::vector<uint8_t>{10, 1, 2, 50, 10, 1, 2, 3}));
  EXPECT_TRUE(radio::CheckPacketCrc(std::span<const uint8_t>(p.data(), 21)));
  EXPECT_TRUE(radio::CheckPacketSignature(std::span<const uint8_t>(p.data(), 21), "58302947"));

  // The request form is command 4 with argument 0. Its 16-bit value follows the sender, low byte
  // first, so 0x1234 travels as 0x34, 0x12 and the length is 20 + 2 + 1 = 23.
  ASSERT_EQ(radio_masters::BuildMasterRequestPacket(p, 0x1234, MmIp(10, 1, 2, 50), MmIp(10, 1, 2, 3), "58302947"), 23);
  EXPECT_EQ(p[10], 4);
  EXPECT_EQ(p[11], 0);
  EXPECT_EQ(p[20], 0x34);
  EXPECT_EQ(p[21], 0x12);
  EXPECT_EQ(p[16], 10);
  EXPECT_EQ(p[19], 3);
  EXPECT_TRUE(radio::CheckPacketCrc(std::span<const uint8_t>(p.data(), 23)));
  EXPECT_TRUE(radio::CheckPacketSignature(std::span<const uint8_t>(p.data(), 23), "58302947"));
}

TEST(MasterMessages, ReadingTakesOnlyWholeMessagesAndFieldsBeforeTheCrc) {
  const auto plain = MmPacket(1, 0, MmIp(10, 1, 2, 3), MmIp(10, 1, 2, 50));
  auto m = radio_masters::ReadMasterMessage(plain);
  ASSERT_TRUE(m);
  EXPECT_TRUE(m->IsAnswer());
  EXPECT_FALSE(m->has_field);
  EXPECT_EQ(m->sender, MmIp(10, 1, 2, 50));

  // Too short, another type, a length byte beyond the bytes given.
  EXPECT_FALSE(radio_masters::ReadMasterMessage(std::span<const uint8_t>(plain.data(), 20)));
  auto other = plain;
  other[1] = 2;
  EXPECT_FALSE(radio_masters::ReadMasterMessage(other));
  auto claims = plain;
  claims[0] = 40;
  EXPECT_FALSE(radio_masters::ReadMasterMessage(claims));
  auto damaged = plain;
  // One bit of the argument changes after the CRC was set, and length and type still fit, so only
  // the CRC check can refuse this message.
  damaged[11] ^= 1;
  EXPECT_FALSE(radio_masters::ReadMasterMessage(damaged));

  const auto with_text = MmPacket(1, 0, MmIp(10, 1, 2, 3), MmIp(10, 1, 2, 50), MmField('T', "KOTEL-1"));
  m = radio_masters::ReadMasterMessage(with_text);
  ASSERT_TRUE(m && m->has_field);
  EXPECT_EQ(m->tag, 'T');
  EXPECT_EQ(std::string(m->field.begin(), m->field.end()), "KOTEL-1");

  // A field whose length byte reaches into the CRC or past the message.
  auto long_field = with_text;
  // The text's 7 bytes lie at 22 to 28 and the CRC at 29, so a length of 8 would take the CRC in
  // as text. The CRC is set again to keep the message itself valid: it is still read, just without
  // its field.
  long_field[21] = 8;
  radio::SetPacketCrc(long_field);
  m = radio_masters::ReadMasterMessage(long_field);
  ASSERT_TRUE(m);
  EXPECT_FALSE(m->has_field);
}

TEST(MasterMessages, AnAddresseeByte255MatchesAnything) {
  const uint32_t local = MmIp(10, 1, 2, 3);
  struct Case {
    uint32_t addressee;
    bool matches;
  };
  const Case cases[] = {{MmIp(255, 255, 255, 255), true}, {MmIp(10, 255, 255, 255), true},
                        {MmIp(10, 1, 2, 3), true},         {MmIp(10, 1, 2, 4), false},
                        {MmIp(11, 255, 255, 255), false},  {MmIp(255, 255, 255, 3), true}};
  for (const Case& c : cases)
    EXPECT_EQ(radio_masters::MasterAddressMatches(c.addressee, local), c.matches) << radio_masters::MasterIpText(c.addressee);
}

TEST(MasterMessages, TheStationActsOnCommandsForItAndNeverOnAnswers) {
  using Confirm = radio_masters::StationStep::Confirm;
  const uint32_t local = MmIp(10, 1, 2, 3);
  struct Case {
    uint8_t command, argument;
    bool answered;
    uint8_t kind;
    Confirm confirm;
    bool zones;
  };
  // Command 0 is answered with kind 1 and leaves the check box alone. Command 2 is answered with
  // kind 3, and its argument decides the rest: 0 checks the box, 1 checks it and runs the zones, 2
  // only runs the zones, and 30 or 255 unchecks it. Commands 1, 3 and 4 give no step, so stations
  // cannot go on answering each other's answers.
  const Case cases[] = {
      {0, 0, true, 1, Confirm::kKeep, false},     {0, 'T', true, 1, Confirm::kKeep, false},
      {0, 'S', true, 1, Confirm::kKeep, false},   {2, 0, true, 3, Confirm::kCheck, false},
      {2, 1, true, 3, Confirm::kCheck, true},     {2, 2, true, 3, Confirm::kKeep, true},
      {2, 30, true, 3, Confirm::kUncheck, false}, {2, 255, true, 3, Confirm::kUncheck, false},
      {1, 0, false, 0, Confirm::kKeep, false},    {3, 0, false, 0, Confirm::kKeep, false},
      {4, 0, false, 0, Confirm::kKeep, false},
  };
  for (const Case& c : cases) {
    const auto m = radio_masters::ReadMasterMessage(MmPacket(c.command, c.argument, MmIp(10, 255, 255, 255), MmIp(10, 1, 2, 50)));
    ASSERT_TRUE(m);
    const auto step = radio_masters::StationStepFor(*m, local);
    ASSERT_EQ(step.has_value(), c.answered) << int(c.command) << "/" << int(c.argument);
    if (!step) continue;
    EXPECT_EQ(step->kind, c.kind) << int(c.command) << "/" << int(c.argument);
    EXPECT_EQ(step->confirm, c.confirm) << int(c.command) << "/" << int(c.argument);
    EXPECT_EQ(step->run_zones, c.zones) << int(c.command) << "/" << int(c.argument);
  }
  // For another station, or without a local address: nothing.
  const auto other = radio_masters::ReadMasterMessage(MmPacket(0, 0, MmIp(10, 1, 2, 4), MmIp(10, 1, 2, 50)));
  EXPECT_FALSE(radio_masters::StationStepFor(*other, local));
  const auto everyone = radio_masters::ReadMasterMessage(MmPacket(0, 0, radio_masters::kAllMasters, MmIp(10, 1, 2, 50)));
  // Even a message to everyone gives no step when the local address is 0, since the station would
  // have no sender address to answer with.
  EXPECT_FALSE(radio_masters::StationStepFor(*everyone, 0));
}

TEST(MasterMessages, TheStationWaitsUnder300MsBeforeItAnswers) {
  // Both start values lie outside the allowed range, so the first draw replaces them. The last
  // check fails only if all 2000 draws are equal.
  int lowest = 1000, highest = -1;
  for (int i = 0; i < 2000; ++i) {
    const int d = radio_masters::StationAnswerDelayMs();
    lowest = std::min(lowest, d);
    highest = std::max(highest, d);
  }
  EXPECT_GE(lowest, 0);
  EXPECT_LE(highest, 299);
  EXPECT_LT(lowest, highest) << "a random wait";
}

TEST(MasterMessages, TheStationAnswerCarriesItsStateAndTheAskedField) {
  const uint32_t local = MmIp(10, 1, 2, 3);
  const std::string name30 = "abcdefghij-klmnopqrst-uvwxyz12";
  ASSERT_EQ(name30.size(), 30u);
  // A name of up to 23 characters stays whole, while a longer one is cut to 22, not 23: 24
  // characters give 22.
  EXPECT_EQ(radio_masters::StationIdField(name30), name30.substr(0, 22));
  EXPECT_EQ(radio_masters::StationIdField(name30.substr(0, 23)), name30.substr(0, 23));
  EXPECT_EQ(radio_masters::StationIdField(name30.substr(0, 24)), name30.substr(0, 22));

  radio::RequestArea p{};
  const auto ask_t = radio_masters::ReadMasterMessage(MmPacket(0, 'T', MmIp(10, 255, 255, 255), MmIp(10, 1, 2, 50)));
  // The ask's argument 'T' selects the host name field, which adds a tag, a length and 22
  // characters to the plain 21 bytes, 45 in all. The false argument means not confirming and
  // travels as state 255.
  ASSERT_EQ(radio_masters::BuildStationAnswer(p, *ask_t, 1, false, local, name30, "58302947"), 21 + 2 + 22);
  EXPECT_EQ(p[10], 1);
  EXPECT_EQ(p[11], 255);
  EXPECT_EQ(std::vector<uint8_t>(p.begin() + 12, p.begin() + 20), (std::vector<uint8_t>{10, 1, 2, 50, 10, 1, 2, 3}));
  EXPECT_EQ(p[20], 'T');
  EXPECT_EQ(p[21], 22);
  EXPECT_EQ(std::string(p.begin() + 22, p.begin() + 44), name30.substr(0, 22));
  EXPECT_TRUE(radio::CheckPacketCrc(std::span<const uint8_t>(p.data(), p[0])));
  EXPECT_TRUE(radio::CheckPacketSignature(std::span<const uint8_t>(p.data(), p[0]), "58302947"));
  // Without a host name the ask 'T' is answered plainly.
  EXPECT_EQ(radio_masters::BuildStationAnswer(p, *ask_t, 1, true, local, std::nullopt, "58302947"), 21);
  EXPECT_EQ(p[11], 0);

  const auto ask_s = radio_masters::ReadMasterMessage(MmPacket(0, 'S', MmIp(10, 1, 2, 3), MmIp(10, 1, 2, 50)));
  ASSERT_EQ(radio_masters::BuildStationAnswer(p, *ask_s, 1, true, local, name30, "58302947"), 28);
  // The field is the tag 'S', the length 5 and five letters, giving 21 + 2 + 5 = 28 bytes. The hex
  // escape ends at the O, which is no hex digit; a letter from A to F there would be read as part
  // of the number.
  EXPECT_EQ(std::string(p.begin() + 20, p.begin() + 27), std::string("S\x05ORMIX"));

  const auto sw = radio_masters::ReadMasterMessage(MmPacket(2, 2, MmIp(10, 1, 2, 3), MmIp(10, 1, 2, 50)));
  // An answer to a switch is kind 3 and carries the resulting state, not the argument 2 that was
  // sent.
  ASSERT_EQ(radio_masters::BuildStationAnswer(p, *sw, 3, true, local, name30, "58302947"), 21);
  EXPECT_EQ(p[10], 3);
  EXPECT_EQ(p[11], 0);
}

TEST(MasterMessages, TilesComeFromAnswersAndStackDownTheLeftEdge) {
  int counter = 4;
  radio_masters::MasterTiles tiles;
  // The tiles take their numbers from this callback; the counter stands at 4, so the first tile is
  // FrameMaster5.
  tiles.NextNumber = [&] { return ++counter; };
  const uint32_t a = MmIp(10, 1, 2, 50), b = MmIp(10, 1, 2, 51);
  // A command is no answer: no tile.
  EXPECT_FALSE(tiles.OnAnswer(*radio_masters::ReadMasterMessage(MmPacket(0, 0, radio_masters::kAllMasters, a))));
  EXPECT_TRUE(tiles.tiles().empty());

  EXPECT_TRUE(tiles.OnAnswer(*radio_masters::ReadMasterMessage(MmPacket(1, 0, MmIp(10, 9, 9, 9), a, MmField('C', "\x0C\x01")))));
  EXPECT_TRUE(tiles.OnAnswer(*radio_masters::ReadMasterMessage(MmPacket(3, 30, MmIp(10, 9, 9, 9), b))));
  ASSERT_EQ(tiles.tiles().size(), 2u);
  EXPECT_EQ(tiles.tiles()[0].name, "FrameMaster5");
  EXPECT_EQ(tiles.tiles()[0].counters, 0x10C);
  EXPECT_EQ(tiles.tiles()[1].name, "FrameMaster6");
  EXPECT_EQ(tiles.tiles()[1].state, 30);
  EXPECT_EQ(tiles.tiles()[0].left, 8);
  EXPECT_EQ(tiles.tiles()[0].top, 320);
  // The second tile starts below the first one's 60 pixels and a gap of 4, at 384.
  EXPECT_EQ(tiles.tiles()[1].top, 320 + 60 + 4);

  // Texts below 64 bytes only; a 'C' of another length and unknown tags
  // change nothing but the state.
  tiles.OnAnswer(*radio_masters::ReadMasterMessage(MmPacket(1, 0, 0, a, MmField('T', "KOTEL-1"))));
  tiles.OnAnswer(*radio_masters::ReadMasterMessage(MmPacket(1, 0, 0, a, MmField('S', std::string(64, 'x')))));
  tiles.OnAnswer(*radio_masters::ReadMasterMessage(MmPacket(1, 0, 0, a, MmField('S', std::string(63, 'y')))));
  tiles.OnAnswer(*radio_masters::ReadMasterMessage(MmPacket(1, 0, 0, a, MmField('C', "\x01"))));
  tiles.OnAnswer(*radio_masters::ReadMasterMessage(MmPacket(3, 255, 0, a, MmField('Q', "zz"))));
  ASSERT_EQ(tiles.tiles().size(), 2u);
  EXPECT_EQ(tiles.tiles()[0].id_text, "KOTEL-1");
  EXPECT_EQ(tiles.tiles()[0].software, std::string(63, 'y'));
  EXPECT_EQ(tiles.tiles()[0].counters, 0x10C);
  // The state follows the last answer's argument, though that answer's tag 'Q' was unknown.
  EXPECT_EQ(tiles.tiles()[0].state, 255);

  tiles.Clear();
  EXPECT_TRUE(tiles.tiles().empty());
}

TEST(MasterMessages, TheLocalAddressIsTheFirstNonZeroOfTheResolvedName) {
  radio_masters::LocalAddressLookup lookup;
  lookup.HostName = [] { return std::optional<std::string>(); };
  lookup.Resolve = [](const std::string&) { return std::optional<std::vector<uint32_t>>(); };
  auto r = radio_masters::GetLocalIpAddress(lookup);
  EXPECT_EQ(r.ip, 0u);
  // With neither a name nor an address to be had, the missing name is the error reported.
  EXPECT_EQ(r.error, "Не удается определить имя компьютера...");

  lookup.HostName = [] { return std::optional<std::string>("station"); };
  r = radio_masters::GetLocalIpAddress(lookup);
  EXPECT_EQ(r.ip, 0u);
  EXPECT_EQ(r.error, "Не удается определить IP адрес...");

  std::string asked;
  lookup.Resolve = [&](const std::string& name) {
    asked = name;
    return std::optional<std::vector<uint32_t>>(std::vector<uint32_t>{0, MmIp(10, 1, 2, 3), MmIp(10, 1, 2, 9)});
  };
  r = radio_masters::GetLocalIpAddress(lookup);
  EXPECT_EQ(asked, "station");
  EXPECT_EQ(r.ip, MmIp(10, 1, 2, 3));
  EXPECT_TRUE(r.error.empty());

  lookup.Resolve = [](const std::string&) { return std::optional<std::vector<uint32_t>>(std::vector<uint32_t>{}); };
  r = radio_masters::GetLocalIpAddress(lookup);
  EXPECT_EQ(r.ip, 0u);
  // A name that resolves to an empty list gives address 0 with no error text, unlike a failed
  // resolve. A caller has to test the address itself, because an empty error does not mean that
  // one was found.
  EXPECT_TRUE(r.error.empty());
}
