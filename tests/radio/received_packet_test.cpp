// The radio block identifier, the received packet record, its ring and the
// decoder table.

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "foundation/byte_reader.h"
#include "radio/block_id.h"
#include "radio/packet_decoders.h"
#include "radio/received_packet.h"

namespace {

// Checks the block identifier, the packet buffer, the ring that queues buffers and the table that
// picks a decoder by a packet's type byte. They share one layout: length in byte 0, type in byte
// 1, number in bytes 2 and 3 with the low byte first, year in byte 4. The helper puts n into both
// the packet and the reception info, so the ring test can see that the two stay together.
BUFFER_PACKET ReceivedNumbered(uint8_t n) {
  BUFFER_PACKET p;
  const uint8_t bytes[] = {7, 'G', n, 0, 21, 0, 0};
  p.SetPacket(bytes);
  p.Info.Level = n;
  return p;
}

}  // namespace

TEST(BlockId, ReadFromThePacketHead) {
  struct Case {
    std::vector<uint8_t> packet;
    std::optional<uint32_t> id;  // packed: number + year * 65536
  };
  // Five bytes are the least that hold an identifier, since the year is byte 4; the four-byte head
  // gives none. The bytes 34 12 read as 0x1234.
  const Case cases[] = {
      {{7, 'G', 0x7B, 0x00, 21, 3, 0}, 123 + 21 * 65536},
      {{5, 'a', 0x34, 0x12, 0xFF}, 0x1234 + 0xFFu * 65536},
      {{4, 'a', 0x34, 0x12}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<BLOCK_ID> id = radio::PacketBlockId(c.packet);
    ASSERT_EQ(id.has_value(), c.id.has_value()) << c.packet.size();
    if (id) {
      EXPECT_EQ(id->Value(), *c.id);
    }
  }
  const BLOCK_ID id = BLOCK_ID::FromValue(0xAB1234);
  EXPECT_EQ(id.Number, 0x1234);
  EXPECT_EQ(id.Year, 0xAB);
  EXPECT_EQ(BLOCK_ID::FromValue(0xFFAB1234).Value(), 0xAB1234u) << "bits above the year are not kept";
}

TEST(BufferPacket, AreaAndLength) {
  BUFFER_PACKET p;
  EXPECT_TRUE(p.Bytes().empty());
  EXPECT_EQ(p.Area().size(), 128u);
  p.Info.Source = 3;
  const std::vector<uint8_t> full(128, 0x55);
  EXPECT_TRUE(p.SetPacket(full));
  // The first byte is also the length byte, so all 128 bytes of 0x55 are copied but Bytes shows
  // just 0x55 = 85 of them.
  EXPECT_EQ(p.Bytes().size(), 0x55u);
  const uint8_t three[] = {3, 'e', 9};
  EXPECT_TRUE(p.SetPacket(three));
  EXPECT_EQ(p.Bytes().size(), 3u);
  EXPECT_EQ(p.Packet[3], 0) << "the rest of the area is cleared";
  EXPECT_EQ(p.Info.Source, 3) << "the reception info is kept";
  EXPECT_FALSE(p.SetPacket(std::vector<uint8_t>(129, 1)));
  EXPECT_FALSE(p.SetPacket({}));
  EXPECT_EQ(p.Type(), 'e') << "a refused packet changes nothing";
  // A length byte past the area never reaches past it.
  for (const int length : {129, 200, 255}) {
    p.Packet[0] = static_cast<uint8_t>(length);
    EXPECT_EQ(p.Bytes().size(), 128u) << length;
  }
}

TEST(ReceivedPackets, KeepsAtMost127AndDropsTheOldest) {
  RECEIVED_PACKETS ring;
  EXPECT_FALSE(ring.HasPackets());
  BUFFER_PACKET out = ReceivedNumbered(200);
  EXPECT_FALSE(ring.Pop(out));
  EXPECT_EQ(out.Packet[2], 200) << "an empty ring leaves the output untouched";
  // Numbers 1 to 128 are one push more than the 127 the ring keeps, so number 1 is dropped.
  for (int i = 1; i <= 128; ++i) ring.Push(ReceivedNumbered(static_cast<uint8_t>(i)));
  std::vector<int> popped;
  while (ring.Pop(out)) popped.push_back(out.Packet[2]);
  ASSERT_EQ(popped.size(), 127u);
  EXPECT_EQ(popped.front(), 2) << "the first pushed is lost";
  EXPECT_EQ(popped.back(), 128);
  EXPECT_EQ(ring.Dropped(), 1u) << "the lost packet is counted";
  // The Pop that ended the loop failed and left out as it was, so it still holds packet 128.
  EXPECT_EQ(out.Info.Level, 128) << "the reception info travels with the packet";
  // Round and round the slots: each push is popped in order.
  for (int i = 0; i < 1000; ++i) {
    ring.Push(ReceivedNumbered(static_cast<uint8_t>(i)));
    ring.Push(ReceivedNumbered(static_cast<uint8_t>(i + 1)));
    ASSERT_TRUE(ring.Pop(out));
    EXPECT_EQ(out.Packet[2], static_cast<uint8_t>(i));
    ASSERT_TRUE(ring.Pop(out));
    EXPECT_EQ(out.Packet[2], static_cast<uint8_t>(i + 1));
  }
  EXPECT_FALSE(ring.HasPackets());
}

namespace {

// A decoder of the kind a family registers: an address in bytes 10..11,
// read through the reader, nothing when the packet is too short for it.
radio::PacketDecoder AddressDecoder() {
  radio::PacketDecoder d;
  d.Text = [](std::span<const uint8_t> packet) {
    wire::ByteReader r(packet);
    r.Skip(10);
    // A read past the end is reported afterwards by ok(), so the value may be used only after that
    // check. Bytes 10 and 11 need a packet of at least 12 bytes.
    const uint16_t address = r.U16Le();
    if (!r.ok()) return std::string();
    char text[16];
    std::snprintf(text, sizeof text, "Adr=%04X", address);
    return std::string(text);
  };
  // The return type is spelled out because the two returns differ, nullopt and a uint16_t, and a
  // lambda can't deduce one type from them.
  d.Param = [](std::span<const uint8_t> packet, int32_t kind) -> std::optional<double> {
    wire::ByteReader r(packet);
    r.Skip(10);
    const uint16_t address = r.U16Le();
    if (!r.ok() || kind != 1) return std::nullopt;
    return address;
  };
  return d;
}

}  // namespace

TEST(PacketDecoderTable, LookupByTypeByte) {
  radio::PacketDecoderTable table;
  EXPECT_TRUE(table.Register('a', AddressDecoder()));
  // This decoder has no Param function; the table is expected to answer nullopt for its values, as
  // the 'O' case below checks.
  radio::PacketDecoder text_only;
  text_only.Text = [](std::span<const uint8_t> packet) { return std::to_string(packet.size()); };
  EXPECT_TRUE(table.Register('O', text_only));
  EXPECT_FALSE(table.Register('a', text_only)) << "a type keeps its first decoder";
  EXPECT_FALSE(table.Register('x', radio::PacketDecoder{})) << "a decoder of nothing is refused";
  EXPECT_EQ(table.Find('x'), nullptr);
  EXPECT_NE(table.Find('a'), nullptr);

  struct Case {
    std::vector<uint8_t> packet;
    std::string text;
    std::optional<double> address;
  };
  const Case cases[] = {
      {{13, 'a', 1, 0, 21, 0, 0, 0, 0, 0, 0x34, 0x12, 0}, "Adr=1234", 0x1234},
      {{11, 'a', 1, 0, 21, 0, 0, 0, 0, 0, 0x34}, "", std::nullopt},  // shorter than its layout
      {{8, 'O', 1, 0, 21, 0, 0, 0}, "8", std::nullopt},               // no values of kind 1
      {{7, 0x30, 1, 0, 21, 0, 0}, "", std::nullopt},                  // no decoder for the type
      {{1}, "", std::nullopt},                                         // no type byte
      {{}, "", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(table.Text(c.packet), c.text) << c.packet.size();
    EXPECT_EQ(table.Param(c.packet, 1), c.address) << c.packet.size();
  }
  EXPECT_EQ(table.FindFor(cases[3].packet), nullptr);
  EXPECT_EQ(table.FindFor(cases[0].packet), table.Find('a'));
  // The decoders see what the caller hands them: a received packet's own
  // bytes or its whole area.
  BUFFER_PACKET received;
  received.SetPacket(cases[0].packet);
  EXPECT_EQ(table.Text(received.Bytes()), "Adr=1234");
  // With length 11 Bytes ends at byte 10, so the reader misses half of the address, while Area
  // still spans all 128 bytes.
  received.Packet[0] = 11;  // the address lies past the length byte
  EXPECT_EQ(table.Text(received.Bytes()), "");
  EXPECT_EQ(table.Text(received.Area()), "Adr=1234");
}
