// The logger's service work on byte fixtures: the trial Modbus read's
// request, checks and value texts, the loop test's verdicts, the memory
// dump's lines, the firmware file's head and blocks, and the calibration.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "logger/kvf_frames.h"
#include "logger/kvf_service.h"
#include "sim/akron_meter_sim.h"

namespace {

// Feeds hand-built byte frames to the logger's pure service functions and compares the requests,
// texts and verdicts that come back, with no port or window involved. Modbus frames are closed
// with a CRC-16 sent low byte first, while the logger's own frames end in one checksum byte that
// brings the sum of the frame to zero modulo 256. The helpers build a sealed frame, a channel
// setup and a firmware file, so a case spells out just the bytes it is about. Refusals come back
// as status texts, head codes or empty optionals, and the tests pin the limits on both sides.
std::vector<uint8_t> ServiceSealed(std::vector<uint8_t> frame) {
  const uint16_t crc = sim::AkronSimCrc(frame.data(), frame.size());
  frame.push_back(static_cast<uint8_t>(crc));
  frame.push_back(static_cast<uint8_t>(crc >> 8));
  return frame;
}

// The register setup byte packs the register kind in bits 0-1, the count code in bits 2-3 and the
// value type in bits 4-5; bit 6 (0x40) turns the byte order round. The remaining fields start at
// zero from the braces, so a case depends on nothing it does not set.
logger::KVF_CHANNEL TrialChannel(uint8_t reg_setup, uint8_t chan_setup, double mul = 1.0, uint16_t adr = 0) {
  logger::KVF_CHANNEL channel{};
  channel.Adr = adr;
  channel.RegSetup = reg_setup;
  channel.ChanSetup = chan_setup;
  channel.Mul = mul;
  channel.SetName("ch");
  return channel;
}

// Register kind 2 (holding), count code 1 (two registers), value type 2 (float).
constexpr uint8_t kFloatPair = 2 | (1 << 2) | (2 << 4);

// The expected answer length is slave, function and byte count (3), the data, then the CRC (2).
// Two registers give 3 + 4 + 2 = 9, a single coil packs into one byte and gives 6, and count code
// 2 on kind 3 means four registers, 3 + 8 + 2 = 13. For the coil the same count code still asks
// for a quantity of 1, and the address 0x1234 goes out high byte first.
TEST(KvfModbusTrial, RequestOfAFloatPair) {
  const logger::KvfModbusTrial trial = logger::KvfModbusTrialRequest(1, TrialChannel(kFloatPair, 5));
  EXPECT_EQ(trial.request, ServiceSealed({0x01, 0x03, 0x00, 0x00, 0x00, 0x02}));
  EXPECT_EQ(trial.request, (std::vector<uint8_t>{0x01, 0x03, 0x00, 0x00, 0x00, 0x02, 0xC4, 0x0B}));
  EXPECT_EQ(trial.expected, 9u);
  const logger::KvfModbusTrial coil = logger::KvfModbusTrialRequest(3, TrialChannel(0 | (2 << 2), 0, 1, 0x1234));
  EXPECT_EQ(coil.request, ServiceSealed({3, 1, 0x12, 0x34, 0, 1}));
  EXPECT_EQ(coil.expected, 6u);
  EXPECT_EQ(logger::KvfModbusTrialRequest(3, TrialChannel(3 | (2 << 2), 0)).expected, 13u);
}

TEST(KvfModbusTrial, AnswersAndTheirTexts) {
  // Copies the float's bits with memcpy, which is the defined way to read them, and sends them low
  // byte first: 12.5 is 0x41480000 and travels as 00 00 48 41. The sealed frame is 9 bytes, with
  // the CRC at indexes 7 and 8.
  const auto float_pair = [](float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    // Register order high word first, bytes big-endian inside; the channel
    // swaps both to make the little-endian value.
    return ServiceSealed({1, 3, 4, static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8), static_cast<uint8_t>(bits >> 16),
                   static_cast<uint8_t>(bits >> 24)});
  };
  // The two value texts are separate because decoding can stop between them: a NaN still yields a
  // register text but no channel text, while a frame that fails its checks yields neither.
  struct Case {
    std::vector<uint8_t> answer;
    logger::KVF_CHANNEL channel;
    std::string status, reg, chan;
  };
  // Without bit 6 a register is taken low byte first: 10 00 is 16, and FF FE is 0xFEFF, or -257 as
  // a signed value; with 0x40 the same -257 arrives as FE FF. With channel type 2 the factor 10
  // leaves the integer 16 alone but turns 2.75 into 27.5, cut to 27. A value type must fit the
  // register count, so a float in one register, a double in two and an integer in four are refused
  // even though their frames are sound.
  const Case cases[] = {
      {float_pair(12.5f), TrialChannel(kFloatPair, 5), "ОК", "12.5", "12.5"},
      {float_pair(std::numeric_limits<float>::quiet_NaN()), TrialChannel(kFloatPair, 5), "Ошибка float !", "NaN", ""},
      {ServiceSealed({1, 0x83, 2}), TrialChannel(kFloatPair, 5), "Exclusive Error 2", "", ""},
      // A garbled exception answer names no error of the device.
      {{1, 0x83, 2, 0x12, 0x34}, TrialChannel(kFloatPair, 5), "Ошибка CRC: 3412", "", ""},
      {ServiceSealed({1, 0x03, 2}), TrialChannel(kFloatPair, 5), "Ошибка в ответе", "", ""},
      {{}, TrialChannel(kFloatPair, 5), "Нет ответа от прибора...", "", ""},
      {ServiceSealed({2, 3, 4, 0, 0, 0, 0}), TrialChannel(kFloatPair, 5), "Ошибка в ответе: Slave=2", "", ""},
      {ServiceSealed({1, 3, 4, 0, 0, 0}), TrialChannel(kFloatPair, 5), "Принято байтов 8 вместо 9", "", ""},
      {{1, 3, 4}, TrialChannel(kFloatPair, 5), "Получено мало байтов (3)", "", ""},
      {ServiceSealed({1, 4, 4, 0, 0, 0, 0}), TrialChannel(kFloatPair, 5), "Ошибка функции: 4", "", ""},
      // Channel type 2: an integer register unscaled, a float scaled and cut.
      {ServiceSealed({1, 3, 2, 0x10, 0x00}), TrialChannel(2 | (1 << 4), 2, 10.0), "ОК", "16", "16"},
      {float_pair(2.75f), TrialChannel(kFloatPair, 2, 10.0), "ОК", "2.75", "27"},
      {ServiceSealed({1, 3, 2, 0xFF, 0xFE}), TrialChannel(2 | (0 << 4), 1), "ОК", "-257", "-257"},
      {ServiceSealed({1, 3, 2, 0xFE, 0xFF}), TrialChannel(2 | (0 << 4) | 0x40, 1), "ОК", "-257", "-257"},
      {ServiceSealed({1, 3, 2, 0, 0}), TrialChannel(2 | (2 << 4), 0), "Ошибка float !", "", ""},
      {ServiceSealed({1, 3, 4, 0, 0, 0, 0}), TrialChannel(2 | (1 << 2) | (3 << 4), 0), "Ошибка double !", "", ""},
      {ServiceSealed({1, 3, 8, 0, 0, 0, 0, 0, 0, 0, 0}), TrialChannel(2 | (2 << 2) | (0 << 4), 0), "Ошибка int !", "", ""},
      {ServiceSealed({1, 1, 1, 1}), TrialChannel(0, 0), "ОК", "1", "1"},
  };
  for (const Case& c : cases) {
    const logger::KvfModbusResult result = logger::KvfModbusTrialDecode(c.answer, 1, c.channel);
    EXPECT_EQ(result.status, c.status) << c.status;
    EXPECT_EQ(result.reg_text, c.reg) << c.status;
    EXPECT_EQ(result.chan_text, c.chan) << c.status;
    // The flag must agree with the status in both directions, so a failure text can never come
    // with ok set.
    EXPECT_EQ(result.ok, c.status == "ОК");
  }
  // A CRC that does not match names the one received.
  std::vector<uint8_t> bad = float_pair(1.0f);
  // Overwrites the CRC pair at the end of the 9-byte frame. Low byte first, 34 12 is named as
  // 1234.
  bad[7] = 0x34, bad[8] = 0x12;
  EXPECT_EQ(logger::KvfModbusTrialDecode(bad, 1, TrialChannel(kFloatPair, 5)).status, "Ошибка CRC: 1234");
}

// An empty verdict means the loop passed. The four bytes 5A FF 00 55 must come back unchanged; the
// count is judged as well as the content, with different texts for too few and too many bytes, and
// a wrong byte is named next to the one expected.
TEST(KvfLoopTest, Verdicts) {
  EXPECT_EQ(logger::KvfLoopVerdict(std::vector<uint8_t>{0x5A, 0xFF, 0x00, 0x55}), "");
  EXPECT_EQ(logger::KvfLoopVerdict(std::vector<uint8_t>{0x5A, 0xFE, 0x00, 0x55}), "Принят байт 0xFE вместо 0xFF");
  EXPECT_EQ(logger::KvfLoopVerdict({}), "Нет ответа от прибора...");
  EXPECT_EQ(logger::KvfLoopVerdict(std::vector<uint8_t>{0x5A, 0xFF}), "Получено мало байтов (2)");
  EXPECT_EQ(logger::KvfLoopVerdict(std::vector<uint8_t>(5, 0x5A)), "Принято байтов 5 вместо 4");
}

TEST(KvfDump, LinesAndTheNextAddress) {
  // The answer is the letter, the address 0x0800E800 low byte first, 256 data bytes and a checksum
  // place, 262 bytes in total. The place has to be there before the checksum is set, and the data
  // must not change afterwards.
  std::vector<uint8_t> answer{'H', 0x00, 0xE8, 0x00, 0x08};
  for (int n = 0; n < 256; ++n) answer.push_back(static_cast<uint8_t>(n));
  answer.push_back(0);
  logger::KvfSetChecksum(answer);
  uint32_t next = 0;
  const auto lines = logger::KvfDumpLines(answer, &next);
  ASSERT_TRUE(lines);
  // 256 bytes at 16 a line make 16 data lines, and three heading lines stand before them. Data
  // therefore starts at index 3, and index 18 is the line at offset 15 * 16 = 0xF0.
  ASSERT_EQ(lines->size(), 19u);
  EXPECT_EQ((*lines)[1], "           00 01 02 03 04 05 06 07   08 09 0A 0B 0C 0D 0E 0F");
  EXPECT_EQ((*lines)[3], " 800E800:  00 01 02 03 04 05 06 07   08 09 0A 0B 0C 0D 0E 0F ");
  EXPECT_EQ((*lines)[18].substr(0, 14), " 800E8F0:  F0 ");
  // The next address is the answered one plus 256, so dumps can be chained. Its text is padded
  // with a blank to eight places, which is why the field reader has to accept a leading blank,
  // though not one between digits.
  EXPECT_EQ(logger::KvfDumpAddressText(next), " 800E900");
  // The address field is read whole: as the dump writes it back, or typed
  // with "0x"; a slip, nine digits or nothing is no address (never a slip
  // read as 0 nor a longer number kept to its low digits).
  EXPECT_EQ(logger::KvfHexFieldValue(" 800E900"), 0x0800E900u);
  EXPECT_EQ(logger::KvfHexFieldValue("0x0800e800"), 0x0800E800u);
  for (const char* text : {"08G0", "108000000", "", "0x", "800 E900"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(logger::KvfHexFieldValue(text), std::nullopt);
  }
  EXPECT_FALSE(logger::KvfDumpLines(std::vector<uint8_t>(100, 'H'), &next));
  answer[0] = 'X';
  EXPECT_FALSE(logger::KvfDumpLines(answer, &next));
  // The closing byte is the negated sum of the others: 0x48 + 0xE8 + 0x08 is 0x138, so 0xC8 brings
  // the low byte of the total to zero.
  EXPECT_EQ(logger::KvfDumpRequest(0x0800E800), (std::vector<uint8_t>{'H', 0x00, 0xE8, 0x00, 0x08,
                                                                        static_cast<uint8_t>(0u - 'H' - 0xE8 - 0x08)}));
}

// The head is 16 bytes: an 8-byte signature, the image length and the check word 0x12345678, both
// low byte first. The signature must hold at least 8 characters, since exactly 8 are copied. The
// length is passed apart from the real image size so that the two can disagree.
std::vector<uint8_t> FirmwareFile(uint32_t length, size_t image_bytes, const char* signature = "KVF_FILE") {
  std::vector<uint8_t> file(signature, signature + 8);
  for (int i = 0; i < 4; ++i) file.push_back(static_cast<uint8_t>(length >> (8 * i)));
  for (uint8_t b : {0x78, 0x56, 0x34, 0x12}) file.push_back(b);
  for (size_t i = 0; i < image_bytes; ++i) file.push_back(static_cast<uint8_t>(i * 7));
  return file;
}

TEST(KvfFirmware, HeadAndBlocks) {
  struct Case {
    std::vector<uint8_t> file;
    logger::KvfFirmwareHead head;
  };
  // Lengths from 4096 to 59392 are accepted with both ends included. The head is judged without
  // its image, so files with no image bytes still count as good here; a file shorter than the
  // 16-byte head is unreadable, whatever its signature.
  const Case cases[] = {
      {FirmwareFile(4096, 0), logger::KvfFirmwareHead::kGood},
      {FirmwareFile(59392, 0), logger::KvfFirmwareHead::kGood},
      {FirmwareFile(4095, 0), logger::KvfFirmwareHead::kBadLength},
      {FirmwareFile(59393, 0), logger::KvfFirmwareHead::kBadLength},
      {FirmwareFile(4096, 0, "KVF_FILF"), logger::KvfFirmwareHead::kNotFirmware},
      {std::vector<uint8_t>{'K', 'V', 'F'}, logger::KvfFirmwareHead::kUnreadable},
      {[] {
         std::vector<uint8_t> cut = FirmwareFile(4096, 0);
         cut.resize(13);
         return cut;
       }(),
       logger::KvfFirmwareHead::kUnreadable},
  };
  for (const Case& c : cases) EXPECT_EQ(logger::KvfReadFirmwareHead(c.file).head, c.head);
  EXPECT_EQ(logger::KvfFirmwareHeadText(logger::KvfFirmwareHead::kBadLength), "Ошибочная длина файла прошивки...");
  const std::vector<uint8_t> file = FirmwareFile(4100, 4100);
  EXPECT_EQ(logger::KvfReadFirmwareHead(file).check, 0x12345678u);
  // Offset 4096 leaves 4 of the 4100 image bytes for the last block. The request is the letter,
  // the offset low byte first (00 10), 128 data bytes and the checksum, 132 in total. The 4 image
  // bytes take indexes 3 to 6 and the other 124 places are filled with 0xFF.
  const auto last = logger::KvfFirmwareBlockRequest(file, 4100, 4096);
  ASSERT_TRUE(last);
  ASSERT_EQ(last->size(), 132u);
  EXPECT_EQ((*last)[1], 0x00);
  EXPECT_EQ((*last)[2], 0x10);
  EXPECT_EQ((*last)[3], static_cast<uint8_t>(4096 * 7));
  EXPECT_EQ(std::count(last->begin() + 7, last->end() - 1, 0xFF), 124);
  EXPECT_TRUE(logger::KvfChecksumValid(*last));
  // A file cut short of its image gives no block, and is not whole.
  EXPECT_FALSE(logger::KvfFirmwareBlockRequest(FirmwareFile(4100, 4000), 4100, 3968));
  struct Whole {
    size_t image_bytes;
    bool whole;
  };
  // Bytes beyond the stated length do no harm, but a single missing one makes the image
  // incomplete.
  for (const Whole& w : {Whole{4100, true}, Whole{4200, true}, Whole{4099, false}, Whole{4000, false},
                         Whole{0, false}}) {
    const std::vector<uint8_t> f = FirmwareFile(4100, w.image_bytes);
    EXPECT_EQ(logger::KvfFirmwareImageWhole(f, logger::KvfReadFirmwareHead(f)), w.whole) << w.image_bytes;
  }
  // Here the image has as many bytes as its head says, yet it is not whole, because a length of
  // 4095 already fails the head check.
  const std::vector<uint8_t> too_small = FirmwareFile(4095, 4095);
  EXPECT_FALSE(logger::KvfFirmwareImageWhole(too_small, logger::KvfReadFirmwareHead(too_small)));
  const std::vector<uint8_t> finish = logger::KvfFirmwareFinishRequest(4100, 0x12345678);
  // The length 4100 is 0x1004 and goes out as 04 10 00 00. The checksum is copied from the frame
  // itself, so this comparison says nothing about it and the next one has to.
  EXPECT_EQ(finish, (std::vector<uint8_t>{'F', 0x04, 0x10, 0, 0, 0x78, 0x56, 0x34, 0x12, finish.back()}));
  EXPECT_TRUE(logger::KvfChecksumValid(finish));
}

// The divider is (reading - zero) / true value: (3300 - 0) / 3.3 = 1000. There is none unless the
// reading lies above the zero and the true value is positive, which also keeps out a division by
// zero. The way back takes the reading first and the zero second, and a divider of 0 means no
// division: 3300 - 100 = 3200.
TEST(KvfCalibration, DividerAndValue) {
  EXPECT_FLOAT_EQ(*logger::KvfCalibrationDivider(0, 3300, 3.3), 1000.0f);
  EXPECT_FALSE(logger::KvfCalibrationDivider(3300, 3300, 3.3));
  EXPECT_FALSE(logger::KvfCalibrationDivider(4000, 3300, 3.3));
  EXPECT_FALSE(logger::KvfCalibrationDivider(0, 3300, 0.0));
  EXPECT_FALSE(logger::KvfCalibrationDivider(0, 3300, -1.0));
  EXPECT_FLOAT_EQ(logger::KvfCalibratedValue(3300, 100, 0.0f), 3200.0f);
  EXPECT_FLOAT_EQ(logger::KvfCalibratedValue(3300, 0, 1000.0f), 3.3f);
}

}  // namespace
