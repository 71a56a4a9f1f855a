/*
 * Checks the wired gas meter code on bytes built in memory, with no port or meter. Requests are
 * compared with literal frames, and answers come from WiredAnswer, which frames a body with a
 * correct length and checksum so that a test can spoil one field at a time. An accepted answer
 * goes on through the decoder and then to the display texts. The rest covers the EPROM write
 * lists, which are compared cell by cell because their order matters, and the address search,
 * which the caller drives by asking for the next address and reporting who answered.
 */
#include "gasverify/wired_gas_meter.h"
#include "radio/meter_packets.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include <vector>

namespace gasverify {
namespace {

// The address holds the part after the dash in its low 16 bits and the part before it in the high
// ones: 12345 is 0x3039 and 12 is 0x000C, so it travels as 39 30 0C 00.
constexpr uint32_t kWiredMeter = 12345 + 12 * 65536;  // serial 12-12345

// An answer frame with a right checksum: length, 0xFF, address, then `body`.
std::vector<uint8_t> WiredAnswer(uint32_t address, std::vector<uint8_t> body, uint8_t marker = 0xFF) {
  std::vector<uint8_t> a{0, marker};
  for (int i = 0; i < 4; ++i) a.push_back(static_cast<uint8_t>(address >> (8 * i)));
  a.insert(a.end(), body.begin(), body.end());
  a.push_back(0);
  // The length counts the whole frame, its own byte and the checksum included: a three-byte body
  // gives 2 + 4 + 3 + 1 = 10. It is filled in before the checksum, which is written last.
  a[0] = static_cast<uint8_t>(a.size());
  SetFrameChecksum(a, a.size() - 1);
  return a;
}

TEST(WiredGasMeterFrames, CurrentDataRequestOfSerial) {
  EXPECT_EQ(GazAddressOfSerial(12, 12345), kWiredMeter);
  // The last byte brings the sum of the frame to 0 modulo 256: 07+53+39+30+0C+00 is CFh, so 31h
  // completes it.
  EXPECT_EQ(BuildGazRequest(GazCommand::Current, kWiredMeter), (std::vector<uint8_t>{0x07, 0x53, 0x39, 0x30, 0x0C, 0x00, 0x31}));
  EXPECT_EQ(BuildGazRequest(GazCommand::Current, 0xA3A2A1A0),
            (std::vector<uint8_t>{0x07, 0x53, 0xA0, 0xA1, 0xA2, 0xA3, 0x20}));
  const uint8_t params[] = {20, 0xF9};
  // Parameters stand between the address and the checksum, so two of them stretch the seven-byte
  // frame to nine and land at indexes 6 and 7.
  const auto write = BuildGazRequest(GazCommand::EpromWrite, kWiredMeter, params);
  ASSERT_EQ(write.size(), 9u);
  EXPECT_EQ(write[6], 20);
  EXPECT_EQ(write[7], 0xF9);
  EXPECT_EQ(GazByteSum(write), 0);
  // A probe carries a one-byte address instead of four. Here 4 + 49 + 17 = 70, which leaves 186
  // for the checksum.
  const auto probe = BuildGazProbe(17);
  EXPECT_EQ(probe, (std::array<uint8_t, 4>{4, '1', 17, static_cast<uint8_t>(0u - (4 + '1' + 17))}));
  // With 58 parameters the frame would take 65 bytes; the builder refuses by returning an empty
  // vector, so a caller has to test for that before sending.
  EXPECT_TRUE(BuildGazRequest(GazCommand::EpromWrite, kWiredMeter, std::vector<uint8_t>(58)).empty());
  EXPECT_EQ(GazTries(GazCommand::Probe), 1);
  EXPECT_EQ(GazTries(GazCommand::EpromWrite), 5);
  // Nine bytes surround the EPROM data: two in front, four of address, two before the data and the
  // checksum. 32 + 9 = 41.
  EXPECT_EQ(GazAnswerLength(GazCommand::EpromRead, 32), 41u);
}

// Every refused answer carries a right checksum: only the field named fails.
TEST(WiredGasMeterFrames, AnswerChecksTable) {
  const auto good_e = WiredAnswer(kWiredMeter, {'e', 0, 0});
  // The expected length binds a write answer, so a nine-byte frame fails where 10 is wanted. An
  // EPROM read is judged by its own length byte instead: 17 bytes pass although 41 were asked for.
  // A request to address 0 accepts only an answer that carries address 0 as well.
  struct Case {
    const char* name;
    std::vector<uint8_t> answer;
    GazCommand command;
    uint32_t address;
    size_t expected;
    bool ok;
  } cases[] = {
      {"good write answer", good_e, GazCommand::EpromWrite, kWiredMeter, 10, true},
      {"wrong byte 1", WiredAnswer(kWiredMeter, {'e', 0, 0}, 0xFE), GazCommand::EpromWrite, kWiredMeter, 10, false},
      {"another address", WiredAnswer(kWiredMeter + 1, {'e', 0, 0}), GazCommand::EpromWrite, kWiredMeter, 10, false},
      {"another echo", WiredAnswer(kWiredMeter, {'t', 0, 0}), GazCommand::EpromWrite, kWiredMeter, 10, false},
      {"wrong length byte", WiredAnswer(kWiredMeter, {'e', 0}), GazCommand::EpromWrite, kWiredMeter, 10, false},
      {"broadcast answered with 0", WiredAnswer(0, {'K', 0}), GazCommand::Valve, 0, 9, true},
      {"broadcast answered with own address", WiredAnswer(kWiredMeter, {'K', 0}), GazCommand::Valve, 0, 9, false},
      {"current data has no echo", WiredAnswer(kWiredMeter, std::vector<uint8_t>(20, 0x11)), GazCommand::Current, kWiredMeter, 27,
       true},
      {"EPROM answer judged by its stated length", WiredAnswer(kWiredMeter, {'E', 0, 1, 2, 3, 4, 5, 6, 7, 8}),
       GazCommand::EpromRead, kWiredMeter, 41, true},
      {"truncated", std::vector<uint8_t>(good_e.begin(), good_e.begin() + 4), GazCommand::EpromWrite, kWiredMeter, 10,
       false},
  };
  for (const auto& c : cases) EXPECT_EQ(CheckGazAnswer(c.answer, c.command, c.address, c.expected), c.ok) << c.name;

  auto eprom = WiredAnswer(kWiredMeter, {'E', 0, 1, 2, 3, 4, 5, 6, 7, 8});
  EXPECT_TRUE(CheckGazAnswer(eprom, GazCommand::EpromRead, kWiredMeter, 17));
  auto bad_sum = good_e;
  // One flipped bit in the checksum byte alone is enough for refusal, with each other field still
  // right.
  bad_sum.back() ^= 1;
  EXPECT_FALSE(CheckGazAnswer(bad_sum, GazCommand::EpromWrite, kWiredMeter, 10));
  // A stated length past the bytes received is refused, not summed over
  // whatever lies after them.
  auto long_claim = eprom;
  long_claim[0] = 100;
  EXPECT_FALSE(CheckGazAnswer(long_claim, GazCommand::EpromRead, kWiredMeter, 17));
}

TEST(WiredGasMeterFrames, CurrentDataFillsRows) {
  // Numbers of several bytes come low byte first. The reading is packed decimal, so 78 56 34 12 00
  // reads backwards as 0012345678, with the point before the last four digits. Run time 10 27 00
  // is 2710h, or 10000.
  std::vector<uint8_t> body{
      0x78, 0x56, 0x34, 0x12, 0x00,  // reading 001234.5678
      0x00,                          // not interpreted
      0xFE, 0x80,                    // -2 degrees and a half
      0x00, 36,                      // battery 3.6 V
      0xF9, 0x00, 0x0F,              // corrections -7, 0, 15
      0x10, 0x27, 0x00,              // run time 10000 h
      0x01, 0x00, 0x01,              // sabotage 65537 h
      42,                            // version
  };
  const auto answer = WiredAnswer(kWiredMeter, body);
  ASSERT_EQ(answer.size(), 27u);
  ASSERT_TRUE(CheckGazAnswer(answer, GazCommand::Current, kWiredMeter, 27));
  const auto data = ReadGazCurrent(answer);
  ASSERT_TRUE(data);
  EXPECT_EQ(data->corrections, (std::array<int8_t, 3>{-7, 0, 15}));
  // The separator reaches the battery and correction texts only; the reading and the temperature
  // keep their point.
  const auto rows = GazRowsOf(*data, ',');
  EXPECT_EQ(rows.reading, "001234.5678");
  EXPECT_EQ(rows.temperature, "-2.5");
  EXPECT_EQ(rows.battery, "3,6 В");
  EXPECT_EQ(rows.run_time, "10000 час");
  EXPECT_EQ(rows.sabotage, "65537 час");
  EXPECT_EQ(rows.version, "42");
  // A correction unit is 1/1536 of the whole: -7 gives -0.4557 % and 15 gives 0.9766 %, both
  // rounded to two decimals.
  EXPECT_EQ(rows.correction, "мин=-0,46 %   ср=0,00 %  макс=0,98 %");
  EXPECT_EQ(GazRowsOf(*data, '.').battery, "3.6 В");

  std::vector<uint8_t> odd = answer;
  // The body starts at index 6, so index 10 is the highest byte of the reading, and its upper
  // nibble is the first digit shown.
  odd[10] = 0xA0;  // a nibble above 9 comes out as the character after '9'
  EXPECT_EQ(ReadGazCurrent(odd)->reading.substr(0, 2), ":0");
  // The version sits at index 25, so the first 25 bytes stop just short of it and the decoder
  // returns nothing.
  EXPECT_FALSE(ReadGazCurrent(std::span(answer).first(25)));
}

TEST(WiredGasMeterFrames, SerialRecord) {
  const auto answer = WiredAnswer(kWiredMeter, {'N', 0x39, 0x30, 0x0C, 0x00});
  ASSERT_TRUE(CheckGazAnswer(answer, GazCommand::Serial, kWiredMeter, 12));
  EXPECT_EQ(ReadGazSerial(answer), kWiredMeter);
  EXPECT_EQ(GazSerialText(kWiredMeter), "12-12345");
  // The serial fills indexes 7 to 10 after the echo; ten bytes lack its highest byte.
  EXPECT_FALSE(ReadGazSerial(std::span(answer).first(10)));
}

TEST(WiredGasMeterFrames, NewAddressWritesAllThreeCopies) {
  const auto writes = GazAddressWrites("12-12345");
  ASSERT_TRUE(writes);
  // Each copy is written from its highest cell down, followed by a check byte in the cell above.
  // That byte brings the copy's sum to 0 modulo 256: 0 + 0Ch + 30h + 39h is 75h, so 8Bh follows.
  const std::vector<GazEpromWrite> expected{
      {39, 0}, {38, 12}, {37, 0x30}, {36, 0x39}, {40, 0x8B},  //
      {44, 0}, {43, 12}, {42, 0x30}, {41, 0x39}, {45, 0x8B},  //
      {49, 0}, {48, 12}, {47, 0x30}, {46, 0x39}, {50, 0x8B},
  };
  EXPECT_EQ(*writes, expected);
  // Refused are a missing dash, an all-zero address, a second part above 65535, letters, an empty
  // half and trailing characters.
  for (const char* refused : {"1212345", "00-0000", "12-70000", "ab-12", "12-", "-12", "12-12345x"})
    EXPECT_FALSE(GazAddressWrites(refused)) << refused;
}

TEST(WiredGasMeterFrames, CorrectionUnits) {
  EXPECT_DOUBLE_EQ(radio::GasCorrectionUnits(2), 1536.0);
  EXPECT_DOUBLE_EQ(radio::GasCorrectionUnits(4), 768.0);
  // The conversion drops the fraction instead of rounding: -0.5 % of 1536 is -7.68, which becomes
  // -7.
  EXPECT_EQ(PercentToGazCorrection(-0.5), int8_t{-7});
  // Each correction takes two cells, the value and then its bitwise complement: F9h is followed by
  // 06h, and 0 by FFh.
  const auto writes = GazCorrectionWrites({*PercentToGazCorrection(-0.5), 0, 1});
  EXPECT_EQ(writes[0], (GazEpromWrite{20, 0xF9}));
  EXPECT_EQ(writes[1], (GazEpromWrite{21, 0x06}));
  EXPECT_EQ(writes[3], (GazEpromWrite{23, 0xFF}));
  EXPECT_EQ(writes[5], (GazEpromWrite{25, 0xFE}));
  EXPECT_NEAR(CorrectionToPercent(-7, 2), -0.4557, 1e-4);
  // Out of the byte's range is refused, never wrapped.
  EXPECT_FALSE(PercentToGazCorrection(9.0));
  // -8.4 % comes to -129.02, just below the -128 a signed byte can hold, while 8.3 % comes to
  // 127.49 and still fits as 127.
  EXPECT_FALSE(PercentToGazCorrection(-8.4));
  EXPECT_EQ(PercentToGazCorrection(8.3), int8_t{127});
}

// What a correction write that stopped after `confirmed` bytes tells.
TEST(WiredGasMeterFrames, CorrectionPartWrittenText) {
  const auto writes = GazCorrectionWrites({*PercentToGazCorrection(-0.5), 0, 1});
  // The count splits the write list: cells before it are listed with their values, the rest by
  // number only. Zero also changes the headline from partly written to not written.
  struct Case {
    size_t confirmed;
    const char* text;
  };
  const Case cases[] = {
      {0, "Коррекция не записана.\nПодтверждена запись: нет\n"
          "Не подтверждена: EPROM[20], EPROM[21], EPROM[22], EPROM[23], EPROM[24], EPROM[25]"},
      {1, "Коррекция записана не полностью.\nПодтверждена запись: EPROM[20]=F9h\n"
          "Не подтверждена: EPROM[21], EPROM[22], EPROM[23], EPROM[24], EPROM[25]"},
      {5, "Коррекция записана не полностью.\nПодтверждена запись: EPROM[20]=F9h, EPROM[21]=06h, EPROM[22]=00h, "
          "EPROM[23]=FFh, EPROM[24]=01h\nНе подтверждена: EPROM[25]"},
  };
  for (const Case& c : cases) EXPECT_EQ(GazCorrectionPartText(writes, c.confirmed), c.text) << c.confirmed;
}

TEST(WiredGasMeterFrames, SearchResultText) {
  const uint8_t found[] = {3, 17};
  EXPECT_EQ(GazSearchResultText(found), "Найдены счетчики: 3,17");
  EXPECT_EQ(GazSearchResultText({}), "Счетчики не найдены...");
}

TEST(WiredGasMeter, ClockDateAndDumpTitles) {
  // The value is divided by four and the remainder dropped, hence the + 3 that must not show; the
  // quotient goes out low byte first.
  EXPECT_EQ(GazClockParams(0x12345678ull * 4 + 3), (std::array<uint8_t, 4>{0x78, 0x56, 0x34, 0x12}));
  EXPECT_EQ(GazProductionDateWrites(0xA1B2C3D4u),
            (std::vector<GazEpromWrite>{{1, 0xD4}, {2, 0xC3}, {3, 0xB2}, {4, 0xA1}}));
  // Columns and rows count from 1, and the start address shifts the titles: column 1 of a dump
  // from 3 is x3.
  EXPECT_EQ(GazDumpColumnTitle(1, 0), "x0");
  EXPECT_EQ(GazDumpColumnTitle(16, 0), "xF");
  EXPECT_EQ(GazDumpColumnTitle(1, 3), "x3");
  EXPECT_EQ(GazDumpRowTitle(1, 0), "00x");
  EXPECT_EQ(GazDumpRowTitle(16, 0), "0Fx");
  // Start 65280 is FF00h, so the row title would be FF0x; only its last two digits stay.
  EXPECT_EQ(GazDumpRowTitle(1, 256 * 255), "F0x") << "kept to two digits";
  std::array<uint8_t, 256> bytes{};
  bytes[255] = 0x34;
  bytes[0] = 0x12;
  const auto texts = GazDumpCellTexts(bytes, 512, 255);
  // The address is 512 + 255 = 767. The word takes its low byte from the chosen cell and its high
  // byte from the next, which after cell 255 is cell 0.
  EXPECT_EQ(texts[0], "Адрес: 767  [0x2FF]");
  EXPECT_EQ(texts[1], "Значение: 52  [0x34]");
  EXPECT_EQ(texts[2], "Значение int: 4660  [0x1234]") << "the word wraps to the first byte";
  // The typed range keeps every correction within the meter's signed byte.
  EXPECT_TRUE(PercentToGazCorrection(kGazCorrectionMinPercent));
  EXPECT_TRUE(PercentToGazCorrection(kGazCorrectionMaxPercent));
}

TEST(WiredGasMeter, SearchProbesUpTo254AndListsTheAnswers) {
  // Address 254 is the last one probed, so a start of 250 gives five probes and 255 gives none.
  // The -1 for that case is never compared, because the list stays empty.
  const struct {
    std::optional<uint8_t> from;  // nothing: all addresses
    int first;
    int probes;
  } cases[] = {{std::nullopt, 1, 254}, {0, 0, 255}, {250, 250, 5}, {255, -1, 0}, {254, 254, 1}};
  for (const auto& c : cases) {
    GazSearch search = c.from ? GazSearch::From(*c.from) : GazSearch::AllAddresses();
    std::vector<int> probed;
    while (const auto a = search.Next()) {
      probed.push_back(*a);
      if (*a == 3 || *a == 17) search.Answered(*a);
      // Stops the loop if the search never reports its end; without it a broken Next would hang
      // the test.
      ASSERT_LE(probed.size(), 256u);
    }
    EXPECT_EQ(static_cast<int>(probed.size()), c.probes);
    if (!probed.empty()) {
      EXPECT_EQ(probed.front(), c.first);
      EXPECT_EQ(probed.back(), 254);
    }
    if (!c.from) EXPECT_EQ(search.ResultText(), "Найдены счетчики: 3,17");
  }
  GazSearch none = GazSearch::From(250);
  while (none.Next()) {
  }
  EXPECT_EQ(none.ResultText(), "Счетчики не найдены...");
}

}  // namespace
}  // namespace gasverify
