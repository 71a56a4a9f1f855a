// The pass-through to a GDU-31 module's sensing element against a scripted
// 'X' feed: what each 'x' packet carries, the toggles of segments and
// polls, the completion of frames and texts, the retries and ExtractData.
#include "gas/gdu_radio_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
constexpr BLOCK_ID kModule{1077, 23};

struct Sent {
  uint8_t control;
  Bytes data;
  bool operator==(const Sent&) const = default;
};

// An 'X' packet from `id`: control byte, data, CRC placeholder.
Bytes StreamX(uint8_t control, const Bytes& data, BLOCK_ID id = kModule) {
  Bytes p{0, 'X', static_cast<uint8_t>(id.Number & 0xFF), static_cast<uint8_t>(id.Number >> 8), id.Year, 0, control};
  p.insert(p.end(), data.begin(), data.end());
  p.push_back(0xA5);
  p[0] = static_cast<uint8_t>(p.size());
  return p;
}

class GdStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    stream_.sender = [this](BLOCK_ID id, uint8_t control, std::span<const uint8_t> data) {
      EXPECT_EQ(id.Value(), kModule.Value());
      sent_.push_back({control, Bytes(data.begin(), data.end())});
    };
  }
  gas::GD_STREAM stream_;
  std::vector<Sent> sent_;
  uint32_t now_ = 1000;
};

TEST_F(GdStreamTest, ReadingVariableZeroSendsTheReadRequest) {
  gas::DynamentReadVariable(stream_, kModule, 0, now_);
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0], (Sent{0x81, {0x10, 0x13, 0x00, 0x10, 0x1F, 0x00, 0x52}}));
  EXPECT_EQ(gas::DynamentReadRequest(1), (std::array<uint8_t, 7>{0x10, 0x13, 0x01, 0x10, 0x1F, 0x00, 0x53}));
  EXPECT_EQ(stream_.state, gas::GD_STREAM::Sending);
  EXPECT_EQ(stream_.SentHex(), "10 13 00 10 1F 00 52 ");
}

TEST_F(GdStreamTest, ATextGoesInOneSegmentThenPollsToggle) {
  stream_.StartText(kModule, "AZERO OFF\r", now_);
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0].control, 0x81);
  EXPECT_EQ(sent_[0].data.size(), 10u);
  // Another module's packet changes nothing.
  stream_.HandlePacket(StreamX(1, {}, BLOCK_ID{1077, 24}), now_);
  EXPECT_EQ(sent_.size(), 1u);
  stream_.HandlePacket(StreamX(1, {}), now_);
  ASSERT_EQ(sent_.size(), 2u);
  EXPECT_EQ(sent_[1], (Sent{0x04, {}}));
  // An empty answer segment is not taken; a new poll follows at once.
  stream_.HandlePacket(StreamX(4, {}), now_);
  ASSERT_EQ(sent_.size(), 3u);
  EXPECT_EQ(sent_[2], (Sent{0x04, {}}));
  stream_.HandlePacket(StreamX(4, {'O', 'K'}), now_);
  ASSERT_EQ(sent_.size(), 4u);
  EXPECT_EQ(sent_[3], (Sent{0x05, {}}));
  stream_.HandlePacket(StreamX(5, {'\r'}), now_);
  EXPECT_EQ(stream_.state, gas::GD_STREAM::Done);
  EXPECT_EQ(sent_.size(), 4u);
  EXPECT_EQ(stream_.ReceivedText(), "OK\r");
  EXPECT_TRUE(stream_.EndsWithOk());
}

TEST_F(GdStreamTest, LongMessagesGoInToggledSegments) {
  const Bytes message(80, 0x33);
  stream_.StartFrames(kModule, message, now_);
  stream_.HandlePacket(StreamX(1, {}), now_);
  stream_.HandlePacket(StreamX(2, {}), now_);
  stream_.HandlePacket(StreamX(3, {}), now_);
  ASSERT_EQ(sent_.size(), 4u);
  EXPECT_EQ(sent_[0].control, 0x01);
  EXPECT_EQ(sent_[1].control, 0x02);
  EXPECT_EQ(sent_[2].control, 0x83);
  EXPECT_EQ(sent_[0].data.size() + sent_[1].data.size() + sent_[2].data.size(), 80u);
  EXPECT_EQ(sent_[3].control, 0x04);
}

TEST_F(GdStreamTest, ASpanFloatWithADleByteHasItDoubled) {
  // 2.25 is 0x40100000: bytes 00 00 10 40.
  gas::DynamentSpan(stream_, kModule, 2.25f, now_);
  ASSERT_EQ(sent_.size(), 1u);
  const Bytes& m = sent_[0].data;
  ASSERT_EQ(m.size(), 9u + 12u);
  EXPECT_EQ(Bytes(m.begin(), m.begin() + 5), (Bytes{0x10, 0x15, 0xE5, 0xA2, 0x03}));
  EXPECT_EQ(Bytes(m.begin() + 9, m.begin() + 17), (Bytes{0x10, 0x1A, 0x05, 0x00, 0x00, 0x10, 0x10, 0x40}));
  const uint16_t sum = gas::DynamentSum(std::span<const uint8_t>(m.data() + 9, 10));
  EXPECT_EQ(m[19], sum >> 8);
  EXPECT_EQ(m[20], sum & 0xFF);
  gas::DynamentZero(stream_, kModule, now_);
  ASSERT_EQ(sent_.size(), 2u);
  EXPECT_EQ(sent_[1].data.size(), 16u);
  EXPECT_EQ(Bytes(sent_[1].data.begin() + 9, sent_[1].data.end()), (Bytes{0x10, 0x1A, 0x00, 0x10, 0x1F, 0x00, 0x59}));
}

TEST_F(GdStreamTest, TwentyTriesWithoutProgressFail) {
  gas::DynamentReadVariable(stream_, kModule, 1, now_);
  for (int k = 0; k < 100 && stream_.state == gas::GD_STREAM::Sending; ++k) {
    now_ += 50;
    stream_.Tick(now_);
  }
  EXPECT_EQ(stream_.state, gas::GD_STREAM::Failed);
  EXPECT_EQ(sent_.size(), 20u);
  for (const auto& s : sent_) EXPECT_EQ(s.control, 0x81);
  // Waiting: the polls repeat, then the exchange fails as well.
  sent_.clear();
  gas::DynamentReadVariable(stream_, kModule, 1, now_);
  stream_.HandlePacket(StreamX(1, {}), now_);
  for (int k = 0; k < 200 && stream_.state == gas::GD_STREAM::Waiting; ++k) {
    now_ += 50;
    stream_.Tick(now_);
  }
  EXPECT_EQ(stream_.state, gas::GD_STREAM::Failed);
  // A give-up from the module fails it at once.
  gas::DynamentReadVariable(stream_, kModule, 1, now_);
  stream_.HandlePacket(StreamX(1, {}), now_);
  stream_.HandlePacket(StreamX(0x7F, {}), now_);
  EXPECT_EQ(stream_.state, gas::GD_STREAM::Failed);
}

// A module that answers every packet at once, but never with progress,
// keeps the time-outs from ever running: the tries are counted per packet
// sent, so the exchange still fails after 20 of them.
TEST_F(GdStreamTest, AnswersWithoutProgressEndTheExchangeAfterTwentyPackets) {
  const struct {
    const char* name;
    Bytes answer;
  } cases[] = {{"empty answer segment", StreamX(4, {})},
               {"segment of the other toggle", StreamX(5, {0x10, 0x16})},
               {"stray acknowledgement", StreamX(2, {})}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sent_.clear();
    gas::DynamentReadVariable(stream_, kModule, 1, now_);
    stream_.HandlePacket(StreamX(1, {}), now_);  // the message is taken: progress
    ASSERT_EQ(stream_.state, gas::GD_STREAM::Waiting);
    const size_t after_progress = sent_.size() - 1;  // the first poll counts
    for (int k = 0; k < 400 && stream_.state == gas::GD_STREAM::Waiting; ++k) {
      now_ += 10;
      stream_.HandlePacket(c.answer, now_);
    }
    EXPECT_EQ(stream_.state, gas::GD_STREAM::Failed);
    EXPECT_EQ(sent_.size() - after_progress, static_cast<size_t>(gas::kGdStreamTries));
    // Failed: nothing more goes out, answers or time-outs.
    const size_t sent = sent_.size();
    stream_.HandlePacket(c.answer, now_);
    now_ += 1000;
    stream_.Tick(now_);
    EXPECT_EQ(sent_.size(), sent);
  }
}

// An answer frame fed to a waiting exchange in segments.
void Feed(gas::GD_STREAM& s, const Bytes& answer, uint32_t now) {
  s.HandlePacket(StreamX(1, {}), now);
  s.HandlePacket(StreamX(4, answer), now);
}

TEST_F(GdStreamTest, FramesCompleteAndExtractDataUndoesTheDoubling) {
  gas::DynamentReadVariable(stream_, kModule, 1, now_);
  Bytes frame{0x10, 0x1A, 0x05, 0x01, 0x10, 0x10, 0x02, 0x03, 0x10, 0x1F};
  const uint16_t sum = gas::DynamentSum(frame);
  frame.push_back(sum >> 8);
  frame.push_back(sum & 0xFF);
  Feed(stream_, frame, now_);
  EXPECT_EQ(stream_.state, gas::GD_STREAM::Done);
  EXPECT_EQ(sent_.back(), (Sent{0x7F, {}}));
  uint8_t out[16];
  ASSERT_EQ(stream_.ExtractData(out, sizeof out), 4u);
  EXPECT_EQ(Bytes(out, out + 4), (Bytes{0x01, 0x10, 0x02, 0x03}));
  EXPECT_EQ(stream_.ExtractData(out, 2), 2u);

  // A NAK completes with its reason; an ACK completes.
  gas::DynamentZero(stream_, kModule, now_);
  Feed(stream_, {0x10, 0x19, 0x07}, now_);
  EXPECT_EQ(stream_.state, gas::GD_STREAM::Done);
  ASSERT_EQ(stream_.ExtractData(out, sizeof out), 1u);
  EXPECT_EQ(out[0], 0x07);
  gas::DynamentZero(stream_, kModule, now_);
  Feed(stream_, {0x10, 0x16}, now_);
  EXPECT_TRUE(stream_.IsAck());
  EXPECT_EQ(stream_.ReceivedHex(), "10 16 ");

  // An ACK with more bytes after it is not complete.
  gas::DynamentZero(stream_, kModule, now_);
  Feed(stream_, {0x10, 0x16, 0x00}, now_);
  EXPECT_EQ(stream_.state, gas::GD_STREAM::Waiting);

  // A wrong sum never completes; a lone 0x10 or a length past the frame
  // extracts nothing.
  gas::DynamentReadVariable(stream_, kModule, 1, now_);
  Bytes bad = frame;
  bad.back() ^= 1;
  Feed(stream_, bad, now_);
  EXPECT_EQ(stream_.state, gas::GD_STREAM::Waiting);
  for (const Bytes& body : {Bytes{0x10, 0x1A, 0x02, 0x10, 0x05, 0x10, 0x1F}, Bytes{0x10, 0x1A, 0x09, 0x01, 0x10, 0x1F}}) {
    Bytes f = body;
    const uint16_t s = gas::DynamentSum(f);
    f.push_back(s >> 8);
    f.push_back(s & 0xFF);
    gas::DynamentReadVariable(stream_, kModule, 1, now_);
    Feed(stream_, f, now_);
    EXPECT_EQ(stream_.state, gas::GD_STREAM::Done);
    EXPECT_EQ(stream_.ExtractData(out, sizeof out), 0u);
  }
}

TEST_F(GdStreamTest, AnEmptyTextSendsNothingAndLongAnswersAreCut) {
  stream_.StartText(kModule, "", now_);
  EXPECT_EQ(stream_.state, gas::GD_STREAM::Idle);
  EXPECT_TRUE(sent_.empty());
  stream_.StartText(kModule, "F\r", now_);
  stream_.HandlePacket(StreamX(1, {}), now_);
  for (int k = 0; k < 20; ++k) stream_.HandlePacket(StreamX(k % 2 ? 5 : 4, Bytes(30, 'A')), now_);
  EXPECT_EQ(stream_.receive_length, gas::kGdStreamBuffer);
  EXPECT_EQ(stream_.state, gas::GD_STREAM::Waiting);
}

// An element that talks on without ever ending its answer: the module takes
// each message segment and answers every poll at once with 30 more bytes of
// text (no CR) or, in frame mode, of a frame that never closes. Once the
// 512-byte buffer is full a segment adds nothing, so it is no progress: the
// exchange fails after its tries instead of polling for ever.
TEST_F(GdStreamTest, AnElementThatStreamsWithoutEndFailsOnceTheBufferIsFull) {
  for (const bool text : {true, false}) {
    SCOPED_TRACE(text ? "text" : "frames");
    sent_.clear();
    if (text)
      stream_.StartText(kModule, "F\r", now_);
    else
      gas::DynamentReadVariable(stream_, kModule, 1, now_);
    size_t answered = 0;
    size_t data_segments = 0;
    for (int k = 0; k < 5000 && answered < sent_.size(); ++k) {
      const Sent request = sent_[answered++];
      now_ += 30;
      if (request.control == 0x04 || request.control == 0x05) {
        Bytes data(30, text ? 'A' : 0x1A);
        if (!text && data_segments == 0) data[0] = 0x10;
        ++data_segments;
        stream_.HandlePacket(StreamX(request.control, data), now_);
      } else {
        stream_.HandlePacket(StreamX(static_cast<uint8_t>(request.control & 0x7F), {}), now_);
      }
    }
    EXPECT_EQ(stream_.state, gas::GD_STREAM::Failed);
    EXPECT_EQ(stream_.receive_length, gas::kGdStreamBuffer);
    // 18 segments fill the buffer (the 18th in part); the tries run out
    // over the polls after it.
    EXPECT_LE(sent_.size(), 1 + 18 + static_cast<size_t>(gas::kGdStreamTries) + 1);
    // Failed: nothing more goes out.
    const size_t sent = sent_.size();
    stream_.HandlePacket(StreamX(4, Bytes(30, 'A')), now_);
    now_ += 1000;
    stream_.Tick(now_);
    EXPECT_EQ(sent_.size(), sent);
  }
}

}  // namespace
