// ТЭРМ-02: the character coding, the number formats, the address rule, the
// archive ring, and both generations' exchanges through the instrument's
// transceiver on a pseudo-terminal against the meter simulator.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "heat/term02_meter.h"
#include "registry_meter_line.h"
#include "sim/term02_meter_sim.h"

namespace {

using Term02OldLine = heattest::RegistryMeterLine<device_TERM02_0102, sim::Term02Meter>;
using Term02NewLine = heattest::RegistryMeterLine<device_TERM02_030405, sim::Term02Meter>;

// Checks the conversions one by one on hand-worked bytes. An address becomes four characters, each
// a hex digit added to 0x30: 9999 is 0x270F and gives 32 37 30 3F, and 1234 is 0x04D2.
TEST(Term02Meter, CodingNumbersAndTheAddressRule) {
  const std::array<uint8_t, 4> chars = heat::Term02AddressChars(9999);
  EXPECT_EQ(std::vector<uint8_t>(chars.begin(), chars.end()), (std::vector<uint8_t>{0x32, 0x37, 0x30, 0x3F}));
  const std::array<uint8_t, 4> chars1234 = heat::Term02AddressChars(1234);
  EXPECT_EQ(std::vector<uint8_t>(chars1234.begin(), chars1234.end()), (std::vector<uint8_t>{0x30, 0x34, 0x3D, 0x32}));
  // Two characters make a byte, and the third, left without a partner, is dropped.
  EXPECT_EQ(heat::Term02Decode(std::vector<uint8_t>{0x34, 0x3D, 0x3F}), std::vector<uint8_t>{0x4D});
  // The first byte holds the sign bit and an exponent offset by 0x40, the rest a fraction below 1:
  // 41 80 00 is 2^1 * 0.5 = 1, C1 turns the sign, and 42 C0 00 00 in the long form is 2^2 * 0.75 =
  // 3.
  EXPECT_EQ(heat::Term02ShortFloat(std::vector<uint8_t>{0x41, 0x80, 0x00}), 1.0);
  EXPECT_EQ(heat::Term02ShortFloat(std::vector<uint8_t>{0xC1, 0x80, 0x00}), -1.0);
  EXPECT_EQ(heat::Term02ShortFloat(std::vector<uint8_t>{0x40, 0x00, 0x00}), 0.0);
  EXPECT_EQ(heat::Term02ShortFloat(std::vector<uint8_t>{0x41, 0x80}), 0.0);  // too short
  EXPECT_EQ(heat::Term02LongFloat(std::vector<uint8_t>{0x42, 0xC0, 0x00, 0x00}), 3.0);
  // The ring starts at 28080 and has 60 slots of 26 bytes. 29614 is 28080 + 26 * 59, the last
  // slot, so one step on wraps to the start. Pointers of 0 and 0xFFFF give -1.
  EXPECT_EQ(heat::Term02RecordAddress(29614, 1), 28080);
  EXPECT_EQ(heat::Term02RecordAddress(28080, 59), 28080 + 26 * 59);
  EXPECT_EQ(heat::Term02RecordAddress(0, 0), -1);
  EXPECT_EQ(heat::Term02RecordAddress(0xFFFF, 3), -1);
  EXPECT_EQ(heat::Term02ModelText(0x40), "ТЭРМ-02-1-2");
  EXPECT_EQ(heat::Term02ModelText(0x11), "Неизвестно: 11");
  // A data area that ends inside a field reads the field as absent, never
  // past its end (each cut is a copy of its own).
  const std::vector<uint8_t> area(80, 0x41);
  for (const heat::TERM02_ROW& row : heat::Term02NewRows())
    for (size_t n = 0; n <= static_cast<size_t>(row.offset) + 4; ++n)
      (void)heat::Term02RowText(row, std::vector<uint8_t>(area.begin(), area.begin() + static_cast<std::ptrdiff_t>(n)));
  EXPECT_EQ(heat::Term02RowText(heat::Term02NewRows()[26], std::vector<uint8_t>{7}), "");
  // The field has two bytes, low byte first: 7 + 1 * 256 = 263. With one byte it counts as absent.
  EXPECT_EQ(heat::Term02RowText(heat::Term02NewRows()[26], std::vector<uint8_t>{7, 1}), "263");
  // Length matters as well as the sum: zeros pass at 76 bytes and fail at 75.
  EXPECT_FALSE(heat::Term02BlockSumOk(std::vector<uint8_t>(75, 0)));
  EXPECT_TRUE(heat::Term02BlockSumOk(std::vector<uint8_t>(76, 0)));
  for (const char* bad : {"12a", "10000", "-1"}) {
    device_TERM02_030405 meter;
    meter.set_addr(bad);
    EXPECT_FALSE(meter.get_addr().valid) << bad;
    EXPECT_EQ(meter.get_addr().error, "Адрес должен быть числом от 0 до 9999\r\n") << bad;
  }
  device_TERM02_0102 meter;
  meter.set_addr("9999");
  EXPECT_TRUE(meter.get_addr().valid);
  EXPECT_EQ(meter.address.load(), 9999);
}

TEST(Term02Meter, NewVersionReadsItsBlockAndRefusesABadSum) {
  Term02NewLine line(95, "1234", false);
  ASSERT_TRUE(line.ok()) << line.error;
  std::string text;
  // In this generation begin_exchange itself reads the block, so data is filled without a
  // read_current call.
  ASSERT_TRUE(line.device->begin_exchange(line.transceiver.get())) << line.transceiver->error_text;
  EXPECT_EQ(line.device->data[0], 3);
  const auto rows = heat::Term02NewRows();
  ASSERT_EQ(rows.size(), 27u);
  EXPECT_EQ(heat::Term02RowText(rows[0], line.device->data), "1.00");
  EXPECT_EQ(heat::Term02RowText(rows[8], line.device->data), "65.5");
  EXPECT_EQ(heat::Term02RowText(rows[15], line.device->data), "1234.50");
  EXPECT_EQ(heat::Term02RowText(rows[24], line.device->data), "125");
  EXPECT_EQ(heat::Term02RowText(rows[26], line.device->data), "3");
  {
    auto lock = line.sim.Lock();
    line.sim.fault = sim::Term02Meter::Fault::kWrongChecksum;
    line.sim.fault_count = 2;  // the state byte and the block
  }
  // Wipes the 3 left by the good exchange, so the 0 checked below shows that the failed one stored
  // nothing.
  line.device->data.fill(0);
  EXPECT_FALSE(line.device->begin_exchange(line.transceiver.get()));
  EXPECT_EQ(line.transceiver->error_text, "Неверная контрольная сумма");
  EXPECT_EQ(line.device->data[0], 0);  // nothing of the bad block is kept
  {
    auto lock = line.sim.Lock();
    line.sim.fault = sim::Term02Meter::Fault::kGarbled;
    line.sim.fault_count = 1;
  }
  EXPECT_EQ(line.device->test_link(line.transceiver.get(), &text), kStatusNoAnswer);
  EXPECT_EQ(text, "Неверный ответ от ТЭРМ-02: ожидали 7, получили 5 (они снова поменяли протокол?)");
}

// An answer cut short (the state byte's, or the block's after it) keeps
// nothing of the block.
TEST(Term02Meter, NewVersionKeepsNothingOfAnAnswerCutShort) {
  Term02NewLine line(95, "1234", false);
  ASSERT_TRUE(line.ok()) << line.error;
  // With 1, the block's own answer would be whole, yet begin_exchange must still store nothing.
  for (const int cut : {1, 2}) {  // the state byte's answer; both
    SCOPED_TRACE(cut);
    {
      auto lock = line.sim.Lock();
      line.sim.fault = sim::Term02Meter::Fault::kShort;
      line.sim.fault_count = cut;
    }
    line.device->data.fill(0xAB);
    EXPECT_FALSE(line.device->begin_exchange(line.transceiver.get()));
    for (const uint8_t b : line.device->data) ASSERT_EQ(b, 0xAB);
  }
  {
    auto lock = line.sim.Lock();
    // A failed exchange may leave part of the fault count unused, so the fault is cleared before
    // the meter has to answer whole.
    line.sim.fault = sim::Term02Meter::Fault::kNone;
  }
  ASSERT_TRUE(line.device->begin_exchange(line.transceiver.get())) << line.transceiver->error_text;
  EXPECT_EQ(line.device->data[0], 3);  // the same meter whole
}

TEST(Term02Meter, NewVersionLinkTestAnswersSeven) {
  Term02NewLine line(97, "1234", false);
  ASSERT_TRUE(line.ok()) << line.error;
  // A marker: a successful link test must leave the caller's text alone.
  std::string text = "old";
  EXPECT_EQ(line.device->test_link(line.transceiver.get(), &text), kStatusAnswered);
  EXPECT_EQ(text, "old");
  // Another meter number is not answered.
  line.device->set_addr("4321");
  line.transceiver.reset();  // the port is free for the next one
  // The argument is evaluated before reset deletes the old object, so without the separate reset
  // above both transceivers would exist at once. The new one is owned by the line from here on.
  line.transceiver.reset(line.device->create_transceiver(&text));
  ASSERT_TRUE(line.transceiver);
  EXPECT_EQ(line.device->test_link(line.transceiver.get(), &text), kStatusNoAnswer);
  EXPECT_FALSE(text.empty());
}

TEST(Term02Meter, OldVersionValuesRamAndArchive) {
  Term02OldLine line(96, "1234", true);
  ASSERT_TRUE(line.ok()) << line.error;
  line.device->pause_scale_percent = 0;
  std::vector<uint8_t> record(26, 0);
  // The day is split over two bytes: high bits 01 here and low bits 010 in the next make 01010, or
  // 10. The bytes come to 0x0D and 0x4E.
  record[0] = 3 << 2 | 0x01;  // March, day bits 3..4 = 01
  record[1] = 2 << 5 | 14;    // day low bits 2: day 10, hour 14
  record[2] = 24;
  sim::Term02Meter::PutShort(record, 5, 100.0);
  sim::Term02Meter::PutShort(record, 17, 41.862);
  {
    auto lock = line.sim.Lock();
    line.sim.SetRecord(1, record);
  }
  std::string text;
  ASSERT_EQ(line.device->test_link(line.transceiver.get(), &text), kStatusAnswered) << text;
  ASSERT_TRUE(line.device->begin_exchange(line.transceiver.get()));
  ASSERT_TRUE(line.device->read_current(line.transceiver.get())) << line.transceiver->error_text;
  const auto rows = heat::Term02OldRows();
  ASSERT_EQ(rows.size(), 18u);
  // The first read_current fills row 2 but not yet the model, which comes with the second call, so
  // a full set takes both.
  EXPECT_EQ(heat::Term02RowText(rows[0], line.device->data), "Данные ещё не получены");
  EXPECT_EQ(heat::Term02RowText(rows[2], line.device->data), "12.50");
  ASSERT_TRUE(line.device->read_current(line.transceiver.get())) << line.transceiver->error_text;
  EXPECT_EQ(heat::Term02RowText(rows[0], line.device->data), "ТЭРМ-02-1-2");
  EXPECT_EQ(heat::Term02RowText(rows[1], line.device->data), "1337");
  uint8_t bytes[26] = {};
  ASSERT_EQ(line.device->read_archive(line.transceiver.get(), bytes, 1, 26, &text), 26) << text;
  EXPECT_EQ(line.device->archive_pointer, 28080);
  double values[10] = {};
  const QDate date = line.device->decode_archive_record(bytes, values);
  EXPECT_EQ(date, QDate(2024, 3, 10));
  // The hour is not part of the returned date; it comes as the first value.
  EXPECT_EQ(values[0], 14);
  EXPECT_NEAR(values[1], 100.0, 0.01);
  // The short form keeps 16 fraction bits, so 41.862 lies on steps of 2^6 / 65536, about 0.001,
  // and is compared with a tolerance.
  EXPECT_NEAR(values[6], 10.0, 0.01);  // 41.862 GJ in Gcal
  // A wrong closing byte of an archive answer.
  {
    auto lock = line.sim.Lock();
    line.sim.fault = sim::Term02Meter::Fault::kWrongChecksum;
    line.sim.fault_count = 2;
  }
  EXPECT_LT(line.device->read_archive(line.transceiver.get(), bytes, 2, 26, &text), 26);
  EXPECT_EQ(text, "Неверный ответ от ТЭРМ-02");
  // A pointer outside the ring is refused instead of read from.
  line.device->archive_pointer = 100;
  EXPECT_EQ(line.device->read_archive(line.transceiver.get(), bytes, 0, 26, &text), 0);
  EXPECT_EQ(text, "Неверный указатель архива ТЭРМ-02: 100");
  EXPECT_TRUE(line.device->end_exchange(line.transceiver.get()));
}

}  // namespace
