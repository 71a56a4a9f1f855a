// ТЭМ-104: the address rule, the request bytes, the value texts, the archive
// ring's arithmetic, and the reads through the instrument's transceiver on a
// pseudo-terminal against the meter simulator with its faults.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "heat/tem104_meter.h"
#include "registry_meter_line.h"
#include "sim/tem104_meter_sim.h"

namespace {

using Tem104Line = heattest::RegistryMeterLine<device_TEM104, sim::Tem104Meter>;

TEST(Tem104Meter, AddressRuleAcceptsUpTo99AndNames254InItsText) {
  struct Case {
    const char* text;
    bool valid;
  };
  // Twenty nines exceed even an unsigned 64-bit integer, so this row shows that an overflowing
  // number is refused instead of wrapping round to an accepted address.
  for (const Case& c : {Case{"99", true}, Case{"0", true}, Case{"100", false}, Case{"7a", false},
                        Case{"-1", false}, Case{"99999999999999999999", false}}) {
    device_TEM104 meter;
    meter.set_addr(c.text);
    EXPECT_EQ(meter.get_addr().valid, c.valid) << c.text;
    if (!c.valid) {
      EXPECT_EQ(meter.get_addr().error, "Адрес должен быть десятичным числом от 0 до 254\r\n") << c.text;
    }
  }
  device_TEM104 meter;
  meter.set_addr("41");
  // The numeric address follows the text as soon as it is set, with no transceiver created;
  // stepping by 2 then shows up in the text form as 43.
  EXPECT_EQ(meter.address.load(), 41);
  meter.step_addr(2);
  EXPECT_EQ(meter.get_addr().value, "43");
  std::string first, last;
  meter.addr_range(&first, &last);
  // The range offered starts at 1, although 0 is also accepted when typed in.
  EXPECT_EQ(first + "-" + last, "1-99");
}

TEST(Tem104Meter, RequestBytesOfTheLinkTestAndTheSerialRead) {
  // The third byte is the inverted address, and the last is the inverted low byte of the sum: 55 +
  // 07 + F8 = 154, and 54 inverted is AB.
  EXPECT_EQ(heat::Tem104Request(7, 0, {}), (std::vector<uint8_t>{0x55, 0x07, 0xF8, 0x00, 0x00, 0x00, 0xAB}));
  // An address and its inverse add up to FF whatever the address, so with no data the checksum for
  // 99 is the same as for 7.
  EXPECT_EQ(heat::Tem104Request(99, 0, {}).back(), 0xAB);
  const uint8_t data[3] = {0x01, 0x52, 0x0C};
  // The 03 counts the data bytes that follow it. The sum is 1C6, and C6 inverted gives the closing
  // 39.
  EXPECT_EQ(heat::Tem104Request(7, heat::kTem104ReadMem2K, data),
            (std::vector<uint8_t>{0x55, 0x07, 0xF8, 0x0F, 0x01, 0x03, 0x01, 0x52, 0x0C, 0x39}));
  // Too much data yields an empty vector, not a truncated frame, so an empty result means there is
  // nothing to send.
  EXPECT_TRUE(heat::Tem104Request(7, 0, std::vector<uint8_t>(255)).empty());
}

TEST(Tem104Meter, ValueTexts) {
  struct Case {
    std::vector<uint8_t> bytes;
    char type;
    // Multiplies the raw integer: 0x28 is 40, and 40 * 0.05 gives 2.
    double scale;
    const char* text;
  };
  // Multi-byte numbers come high byte first. Type 'x' adds a four-byte integer and a float, 1234 +
  // 0.5, and keeps both decimals. Type 'b' reads its hex digits as decimal ones in the order hour,
  // day, month, year, with the minutes fixed at 00. Type '3' takes three characters and ignores
  // the fourth. An unknown type gives a visible marker, while missing bytes give an empty text.
  const Case cases[] = {
      {{0xC8}, 'C', 0, "200"},                     // scale 0 means 1
      {{0x28}, 'C', 0.05, "2"},
      {{0x02, 0x58}, 'S', 0.1, "60"},
      {{0x00, 0x00, 0x0E, 0x10}, 'L', 0, "3600"},
      {{0x00, 0x00, 0x0E, 0x10}, 'T', 0, "3600"},
      {{0x41, 0x44, 0x00, 0x00}, 'f', 0, "12.25"},
      {{0x00, 0x00, 0x04, 0xD2, 0x3F, 0x00, 0x00, 0x00}, 'x', 0, "1234.50"},
      {{0x12, 0x15, 0x03, 0x24}, 'b', 0, "12:00 15/03/2024"},
      {{'1', '2', '3', '4'}, '3', 0, "123"},
      {{0x01}, 'q', 0, "<!!!>"},
      {{0x01}, 'L', 0, ""},                       // too few bytes
      // Exact halves round away from zero (the C conversion gave 2, 0.12).
      {{0x05}, 'C', 0.5, "3"},
      {{0x00, 0x01}, 'S', 0.5, "1"},
      {{0x3E, 0x00, 0x00, 0x00}, 'f', 0, "0.13"},
      {{0xBE, 0x00, 0x00, 0x00}, 'f', 0, "-0.13"},
      {{0x00, 0x00, 0x00, 0x02, 0x3E, 0x00, 0x00, 0x00}, 'x', 0, "2.13"},
  };
  for (const Case& c : cases) EXPECT_EQ(heat::Tem104FormatValue(c.bytes, c.type, c.scale), c.text) << c.type;
}

TEST(Tem104Meter, TablesBlocksAndTheArchiveRing) {
  // These sizes are asserted, not expected, because the entries below are picked by position: a
  // shorter table must stop the test before it is indexed.
  ASSERT_EQ(heat::Tem104CurrentParams().size(), 44u);
  ASSERT_EQ(heat::Tem104ArchiveParams().size(), 16u);
  const heat::TEM104_PARAM& next_daily = heat::Tem104CurrentParams()[36];
  EXPECT_EQ(next_daily.address, 444u);
  EXPECT_EQ(heat::Tem104Block(next_daily), 7);
  EXPECT_EQ(heat::Tem104Block(heat::Tem104CurrentParams()[35]), 6);
  // The index is the pointer's distance from 0x18000 divided by the 64-byte record size.
  EXPECT_EQ(heat::Tem104Block(heat::Tem104CurrentParams()[38]), 1026);  // RAM bytes 0x80..0xBF
  // The last record of the ring, and a pointer at the ring's start.
  EXPECT_EQ(heat::Tem104NextIndex(0x18000 + 64 * 368), 368);
  // Stepping wraps modulo 368, so 368 and 0 both step back to 367. Likewise 3 - 10 = -7 becomes
  // 361, and 365 + 10 = 375 becomes 7.
  EXPECT_EQ(heat::Tem104StepIndex(368, -1), 367);
  EXPECT_EQ(heat::Tem104NextIndex(0x18000), 0);
  EXPECT_EQ(heat::Tem104StepIndex(0, -1), 367);
  // Pointers outside the ring name no record.
  for (uint32_t outside : {0x17FC0u, 0x18000u + 64 * 369, 0xFFFFFFFFu, 0u}) EXPECT_EQ(heat::Tem104NextIndex(outside), -1);
  EXPECT_EQ(heat::Tem104StepIndex(3, -10), 361);
  EXPECT_EQ(heat::Tem104StepIndex(365, 10), 7);
}

TEST(Tem104Meter, LinkTestSerialAndReadsAgainstTheSimulator) {
  Tem104Line line(81, "7");
  ASSERT_TRUE(line.ok()) << line.error;
  // Starts non-empty to prove that a successful link test clears the text.
  std::string text = "old";
  EXPECT_EQ(line.device->test_link(line.transceiver.get(), &text), kStatusAnswered);
  EXPECT_EQ(text, "");
  EXPECT_TRUE(line.device->read_serial(line.transceiver.get(), &text));
  EXPECT_EQ(line.device->serial, "104104");
  uint8_t bytes[64] = {};
  ASSERT_EQ(line.device->read_mem2k(line.transceiver.get(), 0, 64, bytes), 0) << line.device->error_text;
  EXPECT_EQ(std::string(bytes, bytes + 8), "12345678");
  ASSERT_EQ(line.device->read_ram(line.transceiver.get(), 0x80, 64, bytes), 0) << line.device->error_text;
  // The buffer starts at RAM address 0x80, so offset 0x38 is the float at 0xB8.
  EXPECT_EQ(heat::Tem104FormatValue(std::span<const uint8_t>(bytes + 0x38, 4), 'f', 0), "12.25");
  {
    // The block releases the lock before the read below, which needs the simulator to answer.
    auto lock = line.sim.Lock();
    line.sim.SetRecord(5, std::vector<uint8_t>(64, 0x21));
  }
  ASSERT_EQ(line.device->read_flash(line.transceiver.get(), 0x18000 + 64 * 5, 64, bytes), 0);
  EXPECT_EQ(bytes[63], 0x21);
  {
    auto lock = line.sim.Lock();
    const std::vector<uint8_t>& flash_request = line.sim.heard.back();
    // Record 5 starts at 0x18000 + 320 = 0x18140, sent as four bytes, high byte first, then the
    // count 64; the 5 before them is the data length. The checksum is compared with itself, so
    // this fixes only the bytes before it and the frame's length.
    EXPECT_EQ(flash_request, (std::vector<uint8_t>{0x55, 7, 0xF8, 0x0F, 0x03, 5, 0, 0x01, 0x81, 0x40, 64,
                                                   flash_request.back()}));
  }
  // One byte over the limit is refused with the requested count in the text. The buffer holds just
  // 64 bytes, so the refusal must come before anything is copied.
  EXPECT_EQ(line.device->read_mem2k(line.transceiver.get(), 0, 65, bytes), 1);
  EXPECT_EQ(line.device->error_text, "Слишком много байтов запрошено - 65");
}

TEST(Tem104Meter, FaultsOfTheSimulatorGiveTheirTexts) {
  using Fault = sim::Tem104Meter::Fault;
  struct Case {
    Fault fault;
    const char* text;  // null: the transceiver's own text
  };
  const Case cases[] = {{Fault::kWrongChecksum, "Неправильная контрольная сумма"},
                        {Fault::kWrongAddress, "Неправильный ответ от прибора"},
                        {Fault::kGarbled, "Неправильный ответ от прибора"},
                        {Fault::kShort, nullptr},
                        {Fault::kSilent, nullptr}};
  Tem104Line line(82, "7");
  ASSERT_TRUE(line.ok()) << line.error;
  line.device->answer_ms = 400;
  for (const Case& c : cases) {
    {
      auto lock = line.sim.Lock();
      line.sim.fault = c.fault;
      // One faulty exchange only, so the second read of each pass meets a healthy meter and proves
      // that the line has recovered.
      line.sim.fault_count = 1;
    }
    uint8_t bytes[64] = {};
    EXPECT_EQ(line.device->read_mem2k(line.transceiver.get(), 64, 16, bytes), 1);
    if (c.text) {
      EXPECT_EQ(line.device->error_text, c.text);
    } else {
      EXPECT_FALSE(line.device->error_text.empty());
    }
    // The next read, without the fault, succeeds (a late remainder is gone).
    EXPECT_EQ(line.device->read_mem2k(line.transceiver.get(), 64, 16, bytes), 0) << line.device->error_text;
  }
  // A link test whose answer fails the exchange.
  {
    auto lock = line.sim.Lock();
    line.sim.fault = Fault::kSilent;
    line.sim.fault_count = 1;
  }
  std::string text;
  // On failure the reason comes back through the text argument, which a successful test leaves
  // empty.
  EXPECT_EQ(line.device->test_link(line.transceiver.get(), &text), kStatusNoAnswer);
  EXPECT_FALSE(text.empty());
}

}  // namespace
