// The GDU-31 radio packets and module memory: field reading of the packets
// the modules send (refusing frames too short for their fields) and the
// bytes of the identifier record, the threshold and the date table.
#include "gas/gdu_radio.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/number_text.h"

namespace {

// Expected texts are written with a dot, while the formatter uses the system's decimal separator.
// With a comma set, "0.50 %" becomes "0,50 %". Every dot is replaced, so pass only texts whose
// dots are decimal points.
std::string GduSep(const std::string& text) {
  std::string t = text;
  for (auto& c : t)
    if (c == '.') c = foundation::SystemDecimalSeparator();
  return t;
}

// A frame of `size` bytes: length, type, identifier, zeros and a CRC byte
// (the readers leave the CRC to the workbench).
std::vector<uint8_t> GduFrame(uint8_t type, size_t size, BLOCK_ID id) {
  std::vector<uint8_t> p(size, 0);
  p[0] = static_cast<uint8_t>(size);
  p[1] = type;
  p[2] = id.Number & 0xFF;
  p[3] = id.Number >> 8;
  p[4] = id.Year;
  // Written last, so a `size` below 6 would let this byte overwrite the identifier.
  p[size - 1] = 0x5A;
  return p;
}

std::vector<uint8_t> SensorPacket(BLOCK_ID id, uint8_t element, uint16_t code, uint16_t state, float percent,
                                  uint8_t threshold) {
  // The 20 bytes hold the element at 5, code at 10, state at 12, percent at 14 to 17, threshold at
  // 18 and the CRC at 19. Bytes 6 to 9 stay 0.
  auto p = GduFrame(gas::kGduSensorPacket, 20, id);
  p[5] = element;
  p[10] = code & 0xFF;
  p[11] = code >> 8;
  p[12] = state & 0xFF;
  p[13] = state >> 8;
  // Copied bytewise because offset 14 need not be aligned for a float; the bytes keep the host's
  // order.
  std::memcpy(&p[14], &percent, 4);
  p[18] = threshold;
  return p;
}

TEST(GduRadioTest, SensorPacketFieldsAndTexts) {
  const auto p = SensorPacket({1077, 23}, 1, 2000, 0x0044, 0.5f, 88);
  const auto d = gas::ReadGduSensorPacket(p);
  ASSERT_TRUE(d);
  // The year sits above the 16-bit number, so equal numbers of different years give different
  // values.
  EXPECT_EQ(d->id.Value(), (23u << 16) + 1077u);
  EXPECT_EQ(d->element_type, 1);
  EXPECT_EQ(d->version_or_code, 2000);
  EXPECT_EQ(d->state, 0x0044);
  EXPECT_FLOAT_EQ(d->percent, 0.5f);
  EXPECT_EQ(d->threshold, 88);
  // `kept` holds the packet's raw bytes from its start, not decoded fields.
  EXPECT_TRUE(std::equal(d->kept.begin(), d->kept.end(), p.begin()));
  EXPECT_EQ(gas::FormatGdPercent(p), GduSep("0.50 %"));
  EXPECT_EQ(gas::SensorTypeText(p), "MIPEX");
  EXPECT_EQ(gas::SensorTypeText(SensorPacket({1, 1}, 0, 0, 0, 0, 0)), "DYNAMENT");
  EXPECT_EQ(gas::FormatGdPercent(SensorPacket({1, 1}, 0, 0, 0, -0.2f, 0)), GduSep("-0.20 %"));
  EXPECT_NEAR(gas::MipexTemperature(2000), 17.3, 1e-9);
}

// The last packet has number and year 0. The reader must return a value for it, since 0 is an
// ordinary identifier here and not a sign of failure.
TEST(GduRadioTest, ModulesAreToldApartByYearAndZeroIdentifierIsAModule) {
  const auto a = gas::ReadGduSensorPacket(SensorPacket({1077, 23}, 0, 0, 0, 0, 0));
  const auto b = gas::ReadGduSensorPacket(SensorPacket({1077, 24}, 0, 0, 0, 0, 0));
  const auto zero = gas::ReadGduSensorPacket(SensorPacket({0, 0}, 0, 0, 0, 0, 0));
  ASSERT_TRUE(a && b && zero);
  EXPECT_NE(a->id.Value(), b->id.Value());
  EXPECT_EQ(zero->id.Value(), 0u);
}

TEST(GduRadioTest, ShortOrMislabelledFramesAreRefused) {
  auto good = SensorPacket({5, 5}, 0, 0, 0, 0, 0);
  auto short_one = good;
  short_one.resize(19);
  // The length byte is lowered along with the size, so the frame agrees with itself and is refused
  // only for being too short for its fields. The next case is the reverse: 20 real bytes that
  // claim to be 40.
  short_one[0] = 19;
  auto lying_length = good;
  lying_length[0] = 40;
  auto other_type = good;
  other_type[1] = 'G';
  EXPECT_FALSE(gas::ReadGduSensorPacket(short_one));
  EXPECT_FALSE(gas::ReadGduSensorPacket(lying_length));
  EXPECT_FALSE(gas::ReadGduSensorPacket(other_type));
  EXPECT_FALSE(gas::ReadGduSensorPacket({}));
  // Percent ends at offset 17, so 17 bytes cannot hold it; the text falls back to a dash instead
  // of reading past the end.
  EXPECT_EQ(gas::FormatGdPercent(std::vector<uint8_t>(17, 0)), "-");
  // Each of these three frames is one byte under its minimum: 23 for the LED packet, 8 for the
  // acknowledgement and 8 for the stream packet.
  EXPECT_FALSE(gas::ReadGduKioStatePacket(GduFrame(gas::kGduKioStatePacket, 22, {1, 1})));
  EXPECT_FALSE(gas::ReadGduAckPacket(GduFrame(gas::kGduAckPacket, 7, {1, 1})));
  EXPECT_FALSE(gas::ReadGduStreamPacket(GduFrame(gas::kGduStreamPacket, 7, {1, 1})));
}

TEST(GduRadioTest, KioLedCodesKeepLowThreeBits) {
  auto p = GduFrame(gas::kGduKioStatePacket, 23, {7, 22});
  // The five high bits are set in every code to show that they are masked off. For i = 9 the byte
  // is 0xF9 and the LED code read is 1.
  for (int i = 0; i < 12; ++i) p[10 + i] = static_cast<uint8_t>(0xF8 | i);
  const auto s = gas::ReadGduKioStatePacket(p);
  ASSERT_TRUE(s);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(s->leds[i], i & 7) << i;
}

TEST(GduRadioTest, AckEpromAndStreamPackets) {
  auto ack = GduFrame(gas::kGduAckPacket, 8, {1077, 23});
  ack[6] = 'E';
  ASSERT_TRUE(gas::ReadGduAckPacket(ack));
  EXPECT_EQ(gas::ReadGduAckPacket(ack)->request_type, 'E');

  // Eight bytes of header, four of data and the CRC make 13. With a count of 5 the data would end
  // at 8 + 5 = 13 and take in the CRC byte at offset 12.
  auto eprom = GduFrame(gas::kGduEpromPacket, 9 + 4, {1077, 23});
  eprom[6] = 40;
  eprom[7] = 4;
  eprom[8] = 5, eprom[9] = 3, eprom[10] = 0x18, eprom[11] = 0xE0;
  const auto e = gas::ReadGduEpromPacket(eprom);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->address, 40);
  EXPECT_EQ(e->bytes, (std::vector<uint8_t>{5, 3, 0x18, 0xE0}));
  // A count running into the CRC or past the packet is refused.
  eprom[7] = 5;
  EXPECT_FALSE(gas::ReadGduEpromPacket(eprom));
  eprom[7] = 255;
  EXPECT_FALSE(gas::ReadGduEpromPacket(eprom));

  auto stream = GduFrame(gas::kGduStreamPacket, 8 + 3, {1077, 23});
  // The high bit is split off into `more` and the rest is the control number, so 0x81 reads as 1
  // with `more` set.
  stream[6] = 0x81;
  stream[7] = 0x10, stream[8] = 0x1A, stream[9] = 0x00;
  const auto s = gas::ReadGduStreamPacket(stream);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->control, 1);
  EXPECT_TRUE(s->more);
  EXPECT_EQ(s->data, (std::vector<uint8_t>{0x10, 0x1A, 0x00}));
  // Eight bytes is the shortest stream packet: it is accepted, and the CRC at offset 7 must not
  // show up as data.
  EXPECT_TRUE(gas::ReadGduStreamPacket(GduFrame(gas::kGduStreamPacket, 8, {1, 1}))->data.empty());
}

TEST(GduRadioTest, IdentifierRecord) {
  // The four bytes sum to 0xFF: 0x35 + 0x04 + 0x17 = 0x50, leaving 0xAF. One year more lowers the
  // check byte by one.
  EXPECT_EQ(gas::GduIdRecord({0x0435, 23}), (std::array<uint8_t, 4>{0x35, 0x04, 0x17, 0xAF}));
  EXPECT_EQ(gas::GduIdRecord({0x0435, 24}), (std::array<uint8_t, 4>{0x35, 0x04, 0x18, 0xAE}));
}

TEST(GduRadioTest, DateRecords) {
  const auto rec = gas::GduDateRecord(5, 3, 2024);
  // Day, month, year less 2000, then a check byte that makes the sum 0 modulo 256: 5 + 3 + 0x18 =
  // 0x20, and 0x20 + 0xE0 = 0x100. The identifier record sums to 0xFF instead, so the two check
  // bytes are not interchangeable.
  EXPECT_EQ(rec, (std::array<uint8_t, 4>{0x05, 0x03, 0x18, 0xE0}));
  EXPECT_TRUE(gas::GduDateRecordValid(rec));
  EXPECT_EQ(gas::GduDateRecordText(rec), "05/03/2024");
  EXPECT_EQ(gas::GduDateParamValue(rec), 0xE0180305u);
  const std::array<uint8_t, 4> zeros{}, ones{0xFF, 0xFF, 0xFF, 0xFF};
  // Validity rests on the sum, not on the calendar: four zeros sum to 0 and pass as 00/00/2000.
  // Four 0xFF bytes sum to 0x3FC, whose low byte is 0xFC, and fail.
  EXPECT_TRUE(gas::GduDateRecordValid(zeros));
  EXPECT_EQ(gas::GduDateRecordText(zeros), "00/00/2000");
  EXPECT_FALSE(gas::GduDateRecordValid(ones));

  std::vector<uint8_t> table(gas::kGduDateTableBytes, 0xFF);
  // Offset 8 is the third 4-byte slot; records are looked for at slot boundaries.
  std::copy(rec.begin(), rec.end(), table.begin() + 8);
  // Zeros are the telling choice, because a full slot of them would count as valid.
  table.resize(table.size() + 3, 0);  // a torn record at the end is not one
  const auto valid = gas::GduValidDateRecords(table);
  ASSERT_EQ(valid.size(), 1u);
  EXPECT_EQ(valid[0], rec);
}

// Thresholds are stored in hundredths, so a byte ends at 2,55. Both separators are accepted, and a
// trailing zero as in 0,880 does no harm. 0,29 and 0,57 guard the rounding: in binary floating
// point 0.29 * 100 falls just under 29, and cutting it would store 28.
TEST(GduRadioTest, ThresholdEntries) {
  struct Case {
    const char* text;
    gas::GduThresholdEntry::Outcome outcome;
    int byte;
  } cases[] = {
      {"0,88", gas::GduThresholdEntry::Write, 88},  {"0.88", gas::GduThresholdEntry::Write, 88},
      {"2,55", gas::GduThresholdEntry::Write, 255}, {"0,1", gas::GduThresholdEntry::Write, 10},
      {"0,29", gas::GduThresholdEntry::Write, 29},  {"0,57", gas::GduThresholdEntry::Write, 57},
      {"0,05", gas::GduThresholdEntry::Ignore, 0},  {"2,56", gas::GduThresholdEntry::Refuse, 0},
      {"3", gas::GduThresholdEntry::Refuse, 0},     {"abc", gas::GduThresholdEntry::Refuse, 0},
      // Finer than the byte's hundredths: refused, not cut to 0.12 / 0.88.
      {"0,129", gas::GduThresholdEntry::Refuse, 0}, {"0.885", gas::GduThresholdEntry::Refuse, 0},
      {"0,880", gas::GduThresholdEntry::Write, 88},
  };
  for (const auto& c : cases) {
    const auto e = gas::ReadGduThreshold(c.text);
    EXPECT_EQ(e.outcome, c.outcome) << c.text;
    // The byte has meaning only for Write; the zeros in the other rows are not compared.
    if (c.outcome == gas::GduThresholdEntry::Write) EXPECT_EQ(e.byte, c.byte) << c.text;
    if (c.outcome == gas::GduThresholdEntry::Refuse) EXPECT_NE(e.message.find("2"), std::string::npos) << c.text;
  }
}

}  // namespace
