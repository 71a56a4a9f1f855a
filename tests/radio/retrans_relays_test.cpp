// The relays reached through a retransmitter: its own relay output (EPROM
// byte 1) and an electricity meter's relay (parameter 8 with the meter's
// address), each queued through the retransmitter and sent through it at
// once; without a retransmitter the operator chooses one.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <vector>

#include "radio/packet_format.h"
#include "radio/send_path.h"
#include "radio/task_queue.h"

namespace {

// Runs a RadioTaskQueue whose clock, sender and operator prompt are lambdas of RelayBench, so
// queuing, the immediate send and the resend need neither hardware nor real waiting. The sender
// lambda records the bytes and the retransmitter of each send, and the prompt counts its calls and
// returns a preset choice. The tests compare these records with the packet kept in the returned
// task. Time moves only when a test changes now, and a timeout takes effect only through
// CheckTaskTimeouts.
constexpr uint32_t kRelayRetrans = 7 + (22u << 16);

// The lambdas hold this, so a bench must stay where it was built: those in a copy would still
// write to the first one's vectors.
struct RelayBench {
  uint32_t now = 500;
  std::vector<std::vector<uint8_t>> sent;
  std::vector<radio::RETRANS_ADDR> sent_through;
  int choices = 0;
  // Left empty, it plays an operator who picks no retransmitter.
  std::optional<radio::RETRANS_ADDR> chosen;
  std::map<uint32_t, uint8_t> tile_zones;
  radio::RadioTaskQueue q;

  RelayBench() {
    q.Tick = [this] { return now; };
    q.SendPacket = [this](const TTDVE&, std::span<uint8_t> p, uint8_t n, const radio::RETRANS_ADDR& via) {
      // Copies just n bytes, because the span belongs to the caller and may be longer than the
      // packet.
      sent.emplace_back(p.begin(), p.begin() + n);
      sent_through.push_back(via);
      return true;
    };
    q.DefaultSendInfo = [] {
      TTDVE r;
      r.Address = 9;
      return r;
    };
    q.ChooseRetransmitter = [this](const radio::RETRANS_ADDR&) {
      ++choices;
      return chosen;
    };
  }
  std::function<uint8_t(const BLOCK_ID&)> ZoneOf() {
    // The count comes first because operator[] would add an entry; 0 tells the queue that no tile
    // knows the zone.
    return [this](const BLOCK_ID& id) { return tile_zones.count(id.Value()) ? tile_zones[id.Value()] : uint8_t{0}; };
  }
};

}  // namespace

TEST(RetransRelays, RelayOutputWritesEpromByteOneWithTheZoneOfItsTile) {
  struct Case {
    bool close;
    uint8_t zone;       // in the address
    uint8_t tile_zone;  // of the tile (0: none)
    uint8_t value;
    uint8_t zone_sent;
  };
  // A zone in the address wins over the tile's (3 over 5), a zero takes the tile's 5, and with
  // neither the packet goes out with 0xFF. Closing writes 0x00, opening 0xAA.
  for (const Case& c : {Case{true, 3, 5, 0x00, 3}, Case{false, 0, 5, 0xAA, 5}, Case{true, 0, 0, 0x00, 0xFF}}) {
    RelayBench b;
    if (c.tile_zone) b.tile_zones[kRelayRetrans] = c.tile_zone;
    radio::RF_TASK* t = b.q.QueueRetransRelay(TTDVE{}, radio::MakeRetransAddr(kRelayRetrans, c.zone), c.close, b.ZoneOf());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Type(), 'E');
    EXPECT_EQ(t->Addressee(), kRelayRetrans);
    EXPECT_EQ(t->packet[10], 1) << "EPROM address";
    EXPECT_EQ(t->packet[11], 1) << "one byte";
    EXPECT_EQ(t->packet[12], c.value);
    EXPECT_EQ(t->text, "Запись в EPROM...");
    EXPECT_EQ(t->route.Address, 9) << "the default receiver";
    ASSERT_EQ(b.sent.size(), 1u) << "sent through the retransmitter at once";
    EXPECT_EQ(b.sent_through[0].Zone, c.zone_sent);
    EXPECT_EQ(b.sent_through[0].Id.Value(), kRelayRetrans);
    // A retransmitter always listens: an unanswered write goes again.
    b.now += t->answerTimeout + 1;
    b.q.CheckTaskTimeouts();
    EXPECT_EQ(b.sent.size(), 2u);
  }
}

TEST(RetransRelays, MeterRelayCarriesTheMeterAddressMostSignificantFirst) {
  for (const uint8_t state : {uint8_t{0x00}, uint8_t{0xAA}}) {
    RelayBench b;
    radio::RF_TASK* t = b.q.QueueMeterRelay(TTDVE{}, radio::MakeRetransAddr(kRelayRetrans, 2), 0x01A2B3C4, state);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Type(), 'P');
    EXPECT_EQ(t->Addressee(), kRelayRetrans);
    EXPECT_EQ(t->packet[0], 17) << "12 bytes and 5 of data";
    EXPECT_EQ(t->packet[10], 8) << "parameter";
    const std::vector<uint8_t> data(t->packet.begin() + 11, t->packet.begin() + 16);
    // The four address bytes all differ, so a swapped order would show; the state follows them
    // unchanged, and byte 16 is left for the CRC.
    EXPECT_EQ(data, (std::vector<uint8_t>{0x01, 0xA2, 0xB3, 0xC4, state}));
    EXPECT_EQ(t->text, "Управление реле электросчётчика...");
    EXPECT_TRUE(radio::CheckPacketCrc(std::span<const uint8_t>(t->packet.data(), 17)));
    ASSERT_EQ(b.sent.size(), 1u);
    EXPECT_TRUE(b.sent_through[0].Enabled);
  }
}

TEST(RetransRelays, WithoutARetransmitterTheOperatorChoosesOneOrNothingIsQueued) {
  RelayBench b;
  EXPECT_EQ(b.q.QueueRetransRelay(TTDVE{}, radio::ClearRetransAddr(), true, b.ZoneOf()), nullptr);
  EXPECT_EQ(b.q.QueueMeterRelay(TTDVE{}, radio::ClearRetransAddr(), 5, 0xAA), nullptr);
  // Each refused call asked once.
  EXPECT_EQ(b.choices, 2);
  EXPECT_EQ(b.q.Count(), 0);
  EXPECT_TRUE(b.sent.empty());
  b.chosen = radio::MakeRetransAddr(kRelayRetrans, 4);
  radio::RF_TASK* t = b.q.QueueMeterRelay(TTDVE{}, radio::ClearRetransAddr(), 5, 0xAA);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->Addressee(), kRelayRetrans);
  // The zone comes with the operator's choice; the 5 is only the meter's address and does not
  // affect the addressee.
  EXPECT_EQ(t->retrans.Zone, 4);
}
