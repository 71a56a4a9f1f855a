// The GDU-31 radio window's work against a fake workbench fed with scripted
// packets: modules added from their packets, the threshold and identifier
// writes queued, the verification dates read block by block, and the
// periodic search.
#include "gas/gdu_radio_session.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Stands in for the radio workbench and records what the session asks of it. The queue methods
// return true, so the session sees its requests accepted, and commands other than Search are
// dropped.
struct FakeWorkbench : gas::GduWorkbench {
  struct Write {
    uint32_t id;
    uint8_t address;
    Bytes data;
    std::string text;
    // Value of the identifier handed over as `done_on`. In an identifier change it is the new one,
    // while `id` stays the old one the module still answers to.
    uint32_t done_on;
  };
  std::vector<uint32_t> searches;
  std::vector<Write> writes;
  std::vector<std::pair<uint8_t, uint8_t>> reads;
  std::vector<std::pair<uint8_t, uint32_t>> params;
  std::vector<std::pair<uint8_t, Bytes>> stream;

  void SendDynamentRequest(BLOCK_ID id, gas::GduCommand command) override {
    if (command == gas::GduCommand::Search) searches.push_back(id.Value());
  }
  void SendStreamPacket(BLOCK_ID, uint8_t control, std::span<const uint8_t> data) override {
    stream.push_back({control, Bytes(data.begin(), data.end())});
  }
  bool QueueEpromWrite(BLOCK_ID id, uint8_t address, std::span<const uint8_t> data, const std::string& text,
                       BLOCK_ID done_on) override {
    writes.push_back({id.Value(), address, Bytes(data.begin(), data.end()), text, done_on.Value()});
    return true;
  }
  // The block identifier is not kept, so the tests check only the order, address and length of the
  // reads.
  bool QueueEpromRead(BLOCK_ID, uint8_t address, uint8_t count) override {
    reads.push_back({address, count});
    return true;
  }
  bool QueueParamWrite(BLOCK_ID, uint8_t param, uint32_t value) override {
    params.push_back({param, value});
    return true;
  }
};

// The body lands at offset 5, after length, type, little-endian number and year; bytes past it,
// the CRC slot included, stay 0. `size` must be at least 5 plus the body length, or the copy runs
// off the vector, and must fit in the length byte.
Bytes Packet(uint8_t type, BLOCK_ID id, Bytes body, size_t size) {
  Bytes p(size, 0);
  p[0] = static_cast<uint8_t>(size);
  p[1] = type;
  p[2] = id.Number & 0xFF, p[3] = id.Number >> 8, p[4] = id.Year;
  std::copy(body.begin(), body.end(), p.begin() + 5);
  return p;
}

class GduSessionTest : public ::testing::Test {
 protected:
  // Must be declared before `session_`, which is given its address: members are built in this
  // order and destroyed in reverse.
  FakeWorkbench bench_;
  gas::GduRadioSession session_{&bench_};
};

TEST_F(GduSessionTest, ModulesComeFromTheirPacketsAndTakeAcknowledgedIdentifiers) {
  session_.HandlePacket(Packet('Y', {1077, 23}, {1}, 20), 0);
  // The same identifier again must not add a second module. The next packet differs only in year
  // and does, hence two sensors.
  session_.HandlePacket(Packet('Y', {1077, 23}, {1}, 20), 0);
  session_.HandlePacket(Packet('Y', {1077, 24}, {0}, 20), 0);
  // Body byte 5 is packet offset 10, the first LED code, so the LEDs read 1 and 2.
  session_.HandlePacket(Packet(198, {7, 22}, {0, 0, 0, 0, 0, 1, 2}, 23), 0);
  ASSERT_EQ(session_.sensors().size(), 2u);
  ASSERT_EQ(session_.kios().size(), 1u);
  EXPECT_EQ(session_.kios()[0].leds[0], 1);
  EXPECT_EQ(session_.kios()[0].leds[1], 2);

  // Serial 23-1077 to 24-1077 on the first module: the record to the old one.
  ASSERT_TRUE(session_.ChangeIdentifier({1077, 23}, {1077, 25}));
  // Changing an identifier to itself returns false and queues nothing, so the write count below
  // stays at 1.
  EXPECT_FALSE(session_.ChangeIdentifier({1077, 24}, {1077, 24}));
  ASSERT_EQ(bench_.writes.size(), 1u);
  EXPECT_EQ(bench_.writes[0].id, BLOCK_ID({1077, 23}).Value());
  EXPECT_EQ(bench_.writes[0].address, 2);
  // 1077 is 0x0435, stored low byte first, and year 25 is 0x19. The last byte brings the sum to
  // 0xFF: 0x35 + 0x04 + 0x19 = 0x52, and 0xFF - 0x52 = 0xAD.
  EXPECT_EQ(bench_.writes[0].data, (Bytes{0x35, 0x04, 0x19, 0xAD}));
  EXPECT_EQ(bench_.writes[0].done_on, BLOCK_ID({1077, 25}).Value());
  EXPECT_EQ(session_.sensors()[0].pending.Value(), BLOCK_ID({1077, 25}).Value());
  // The acknowledgement comes from the old identifier, with the acknowledged request type 'E' at
  // offset 6. Only then does `pending` become the module's identifier and get cleared.
  Bytes ack = Packet('+', {1077, 23}, {0, 'E'}, 8);
  session_.HandlePacket(ack, 0);
  EXPECT_EQ(session_.sensors()[0].id.Value(), BLOCK_ID({1077, 25}).Value());
  EXPECT_EQ(session_.sensors()[0].pending.Value(), 0u);
}

TEST_F(GduSessionTest, ThresholdAndSerialWrites) {
  EXPECT_EQ(session_.ChangeThreshold({1077, 23}, "0,88"), "");
  // An empty result means no error text, not that something was queued: 0,05 is ignored silently,
  // 2,56 is refused with a message, and only 0,88 leaves a write.
  EXPECT_EQ(session_.ChangeThreshold({1077, 23}, "0,05"), "");
  EXPECT_NE(session_.ChangeThreshold({1077, 23}, "2,56"), "");
  ASSERT_EQ(bench_.writes.size(), 1u);
  EXPECT_EQ(bench_.writes[0].address, 33);
  EXPECT_EQ(bench_.writes[0].data, (Bytes{88}));
  EXPECT_EQ(bench_.writes[0].text, "Изменение порога ДГ");
  // No packet has introduced this module, so the change does not depend on the sensor list.
  ASSERT_TRUE(session_.ChangeIdentifier({1077, 23}, {1077, 24}));
  EXPECT_EQ(bench_.writes[1].data, (Bytes{0x35, 0x04, 0x18, 0xAE}));
  EXPECT_EQ(bench_.writes[1].id, BLOCK_ID({1077, 23}).Value());
}

TEST_F(GduSessionTest, DatesAreReadInFourBlocks) {
  const BLOCK_ID module{1077, 23};
  session_.SetCurrent(&module);
  ASSERT_TRUE(session_.ReadVerificationDates());
  const Bytes date{0x05, 0x03, 0x18, 0xE0};
  for (int block = 0; block < 4; ++block) {
    // Offset 5 is filler, then come the address (40, 72, 104, 136) and the count.
    Bytes body{0, static_cast<uint8_t>(40 + block * 32), 32};
    Bytes data(32, 0xFF);
    // Puts the record at address 72 + 4 = 76, on a 4-byte boundary of the table. The 0xFF filling
    // forms no valid record, so one date line is expected.
    if (block == 1) std::copy(date.begin(), date.end(), data.begin() + 4);
    body.insert(body.end(), data.begin(), data.end());
    // An answer of another module is not taken.
    session_.HandlePacket(Packet('O', {1, 1}, body, 9 + 32), 0);
    session_.HandlePacket(Packet('O', module, body, 9 + 32), 0);
  }
  EXPECT_EQ(bench_.reads, (std::vector<std::pair<uint8_t, uint8_t>>{{40, 32}, {72, 32}, {104, 32}, {136, 32}}));
  EXPECT_EQ(session_.date_lines(), (std::vector<std::string>{"Поверка: 05/03/2024"}));
  EXPECT_EQ(session_.state, 0);
  // Each block gives 33 lines, one ahead of its 32 byte lines, which is why EPROM[40] is at index
  // 1.
  EXPECT_EQ(session_.eprom_lines().size(), 4u * 33u);
  EXPECT_EQ(session_.eprom_lines()[1], "EPROM[40]=0xFF (255)");

  ASSERT_TRUE(session_.AddVerificationDate(5, 3, 2024));
  // The record 05 03 18 E0 is packed low byte first into one 32-bit parameter value.
  EXPECT_EQ(bench_.params, (std::vector<std::pair<uint8_t, uint32_t>>{{253, 0xE0180305u}}));
}

TEST_F(GduSessionTest, SearchEveryFiveSecondsWhileAllowedAndIdle) {
  for (int s = 0; s < 10; ++s) session_.SecondTick();
  // Ten ticks make two searches, both sent to identifier 0.
  EXPECT_EQ(bench_.searches, (std::vector<uint32_t>{0, 0}));
  session_.forbid_search = true;
  for (int s = 0; s < 10; ++s) session_.SecondTick();
  EXPECT_EQ(bench_.searches.size(), 2u);
  session_.forbid_search = false;
  // A non-zero `state` holds the search back just as `forbid_search` does.
  session_.state = 3;
  for (int s = 0; s < 10; ++s) session_.SecondTick();
  EXPECT_EQ(bench_.searches.size(), 2u);
  session_.state = 0;
  // The 20 blocked ticks are a multiple of five, so one search is due here whether or not the
  // count ran on meanwhile.
  for (int s = 0; s < 5; ++s) session_.SecondTick();
  EXPECT_EQ(bench_.searches.size(), 3u);
}

TEST_F(GduSessionTest, StreamPacketsReachThePassThrough) {
  const BLOCK_ID module{1077, 23};
  session_.stream().StartText(module, "F\r", 0);
  ASSERT_EQ(bench_.stream.size(), 1u);
  EXPECT_EQ(bench_.stream[0].first, 0x81);
  // Control 1 at offset 6 acknowledges segment 1, and size 8 leaves no room for data. The session
  // must pass it to the stream, which then sends its first poll, 0x04.
  Bytes x = Packet('X', module, {0, 1}, 8);
  session_.HandlePacket(x, 0);
  ASSERT_EQ(bench_.stream.size(), 2u);
  EXPECT_EQ(bench_.stream[1].first, 0x04);
}

}  // namespace
