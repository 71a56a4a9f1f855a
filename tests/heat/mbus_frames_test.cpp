// M-Bus telegrams and records on byte fixtures: the codec, the answer check
// as bytes arrive, the numbers of the fixed header, the typed addresses,
// and the record decoder's names, values, notes, rows and journal analysis.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "foundation/typed_number.h"
#include "heat/mbus_frames.h"
#include "heat/mbus_records.h"

namespace {

using heat::MBUS_FRAME;

// Checks the M-Bus code on fixed bytes, without a line or a meter. One helper serialises a frame
// into a full-size buffer and shrinks it to the returned length, so a frame that cannot be
// serialised gives an empty vector. Another wraps record bytes in a long answer with a constant
// header, which the row, value and journal tests share. The remaining tests feed typed text to the
// parsers for addresses, parameters and byte lists, and check both the accepted value and the
// wording of a refusal. Tests share no state and may run in any order.
std::vector<uint8_t> MbusTestBytes(MBUS_FRAME frame) {
  std::vector<uint8_t> buffer(heat::kMbusBufferSize);
  buffer.resize(heat::MbusFrameToBytes(frame, buffer));
  return buffer;
}

// A variable-data answer with the 12 header bytes and `records`.
MBUS_FRAME MbusTestAnswer(const std::vector<uint8_t>& records) {
  // Header fields go low byte first: the number 12345678 as BCD, maker 0x0443, version 1, medium
  // 7, access number 0x2A (42), status 0 and two signature bytes. The maker code holds three
  // five-bit letters: 0x0443 splits into 1, 2, 3, which gives ABC.
  std::vector<uint8_t> data = {0x78, 0x56, 0x34, 0x12, 0x43, 0x04, 0x01, 0x07, 0x2A, 0x00, 0x12, 0x34};
  data.insert(data.end(), records.begin(), records.end());
  MBUS_FRAME answer = heat::MbusLongRequest(0x08, 5, 0x72, data);
  return answer;
}

TEST(MbusCodec, SerialisesEveryKind) {
  // The checksum is the low byte of the sum of control and address: 0x7B + 0x05 = 0x80.
  EXPECT_EQ(MbusTestBytes(heat::MbusShortRequest(0x7B, 0x05)), (std::vector<uint8_t>{0x10, 0x7B, 0x05, 0x80, 0x16}));
  const std::vector<uint8_t> empty_long = MbusTestBytes(heat::MbusApplicationReset(3));
  // Nine bytes are the four of the start group, then control, address and control information,
  // then checksum and stop. The length byte counts just the middle three, hence 3 twice below.
  ASSERT_EQ(empty_long.size(), 9u);
  EXPECT_EQ(empty_long[1], 3);
  EXPECT_EQ(empty_long[2], 3);
  MBUS_FRAME control;
  heat::MbusFrameInit(control, heat::kMbusControl);
  control.control = 0x53;
  control.address = 1;
  control.control_information = 0x50;
  // A control frame has the long layout without data, and its checksum covers the three middle
  // bytes: 0x53 + 0x01 + 0x50 = 0xA4.
  EXPECT_EQ(MbusTestBytes(control), (std::vector<uint8_t>{0x68, 3, 3, 0x68, 0x53, 0x01, 0x50, 0xA4, 0x16}));
  MBUS_FRAME single;
  heat::MbusFrameInit(single, heat::kMbusSingle);
  EXPECT_EQ(MbusTestBytes(single), (std::vector<uint8_t>{0xE5}));
  MBUS_FRAME unknown;
  // 9 is no known frame kind: the serialiser reports zero bytes, and the helper turns that into an
  // empty vector.
  heat::MbusFrameInit(unknown, 9);
  EXPECT_TRUE(MbusTestBytes(unknown).empty());
  // The free request of the request dialog.
  const uint8_t data[3] = {0x01, 0x7A, 0x07};
  // Three data bytes raise the length to 6. The sum of the six counted bytes is 0x14B, of which
  // the checksum keeps the low byte, 0x4B.
  EXPECT_EQ(MbusTestBytes(heat::MbusLongRequest(0x73, 5, 0x51, data)),
            (std::vector<uint8_t>{0x68, 0x06, 0x06, 0x68, 0x73, 0x05, 0x51, 0x01, 0x7A, 0x07, 0x4B, 0x16}));
  // The selection carries the number and four wildcard bytes.
  const std::array<uint8_t, 4> id = {0x78, 0x56, 0x34, 0x12};
  const std::vector<uint8_t> selection = MbusTestBytes(heat::MbusSelection(id));
  // Skips the four start bytes and drops checksum and stop, leaving control, address 0xFD, control
  // information and the eight data bytes.
  EXPECT_EQ(std::vector<uint8_t>(selection.begin() + 4, selection.end() - 2),
            (std::vector<uint8_t>{0x53, 0xFD, 0x52, 0x78, 0x56, 0x34, 0x12, 0xFF, 0xFF, 0xFF, 0xFF}));
  // Index 1 of a short frame is the control byte; with false it is 0x5B, which is 0x7B without bit
  // 0x20.
  EXPECT_EQ(MbusTestBytes(heat::MbusReqUd2(0xFE, false))[1], 0x5B);
}

TEST(MbusCodec, ParsesAndRefusesLongFrames) {
  MBUS_FRAME frame;
  const std::vector<uint8_t> good = {0x68, 0x03, 0x03, 0x68, 0x08, 0x05, 0x72, 0x7F, 0x16};
  ASSERT_TRUE(heat::MbusFrameFromBytes(frame, good));
  EXPECT_EQ(frame.control_information, 0x72);
  // The length byte 3 is used up by control, address and control information, so no data remain.
  EXPECT_EQ(frame.data_length, 0);
  struct Case {
    std::vector<uint8_t> bytes;
    heat::MbusAnswerState state;
    std::string text;
  };
  // Each case is the bytes received so far. One byte 0xE5 already completes an acknowledgement,
  // whatever follows it, and a wrong start or unequal lengths are reported as soon as that byte is
  // in. Checksum and stop are judged once the frame is complete: 0x08 + 0x05 + 0x72 = 0x7F, so
  // 0x7E fails. A length of 0 makes six bytes a complete frame, yet one too short for its three
  // fixed fields.
  const std::vector<Case> cases = {
      {good, heat::MbusAnswerState::kLong, ""},
      {{0x68, 0x03, 0x03, 0x68, 0x08, 0x05, 0x72, 0x7F, 0x17}, heat::MbusAnswerState::kBadFrame,
       "Ошибка в ответном LONG пакете..."},
      {{0x68, 0x03, 0x03, 0x68, 0x08, 0x05, 0x72, 0x7E, 0x16}, heat::MbusAnswerState::kBadFrame,
       "Ошибка в ответном LONG пакете..."},
      {{0xE5, 0x68, 0x00}, heat::MbusAnswerState::kAck, ""},
      {{0x10}, heat::MbusAnswerState::kBadStart, "Получен байт 0x10 вместо 0x68..."},
      {{0x68, 0x03, 0x05}, heat::MbusAnswerState::kBadLength, "Ошибка в байте длины 0x05 вместо 03"},
      {{0x68, 0x03, 0x03, 0x69}, heat::MbusAnswerState::kBadSecondStart, "Получен 3-й байт 0x69 вместо 0x68..."},
      {{0x68, 0x03, 0x03, 0x68, 0x08}, heat::MbusAnswerState::kMore, ""},
      {{0x68, 0x00, 0x00, 0x68, 0x08, 0x05}, heat::MbusAnswerState::kBadFrame, "Ошибка в ответном LONG пакете..."},
  };
  for (const Case& c : cases) {
    MBUS_FRAME parsed;
    const heat::MbusAnswerStep step = heat::MbusCheckAnswer(c.bytes, &parsed);
    EXPECT_EQ(step.state, c.state) << c.text;
    // The text is empty for the states that are no fault: a long frame, an acknowledgement and an
    // answer still under way.
    EXPECT_EQ(heat::MbusAnswerFaultText(step.state, c.bytes), c.text);
  }
}

TEST(MbusCodec, HeaderNumbersAndTypedAddresses) {
  uint32_t value = 1;
  const uint8_t bcd[4] = {0x78, 0x56, 0x34, 0x12};
  // Each byte holds two decimal digits and the lowest byte comes first, so the bytes read
  // backwards give 12 34 56 78.
  EXPECT_TRUE(heat::MbusBcdToInt(bcd, &value));
  EXPECT_EQ(value, 12345678u);
  const uint8_t bad[2] = {0x12, 0x3A};
  EXPECT_FALSE(heat::MbusBcdToInt(bad, &value));
  // The low half of 0x3A is no decimal digit. The output still held 12345678 from the call above,
  // so 0 shows that a refusal clears it.
  EXPECT_EQ(value, 0u);
  const uint8_t maker[2] = {0x43, 0x04};
  EXPECT_EQ(heat::MbusManufacturerText(maker), "ABC");
  EXPECT_EQ(std::string(heat::MbusMediumText(0x1A)), "Unknown");
  EXPECT_EQ(std::string(heat::MbusMediumText(0x07)), "Вода");
  EXPECT_EQ(heat::MbusLeToInt(std::vector<uint8_t>{0x01, 0x02, 0x03}), 0x030201u);

  uint8_t address = 0;
  std::array<uint8_t, 4> id{};
  EXPECT_TRUE(heat::MbusParseAddress("5", &address, &id));
  EXPECT_EQ(address, 5);
  // Eight digits are an identification number: the address becomes 0xFD, the one used for selected
  // slaves, and the digits are packed as BCD with the last pair first.
  EXPECT_TRUE(heat::MbusParseAddress("12345678", &address, &id));
  EXPECT_EQ(address, 0xFD);
  EXPECT_EQ(id, (std::array<uint8_t, 4>{0x78, 0x56, 0x34, 0x12}));
  // A refused number keeps the earlier one.
  EXPECT_FALSE(heat::MbusParseAddress("1234567a", &address, &id));
  EXPECT_EQ(id, (std::array<uint8_t, 4>{0x78, 0x56, 0x34, 0x12}));
}

// A typed address is taken whole or refused: never wrapped to its low byte,
// read as 0, or cut to its leading or last digits; a refusal keeps the
// address and identification number before it and names the range.
TEST(MbusAddress, ATypedAddressIsTakenWholeOrRefusedWithItsRange) {
  // The length of the text decides which range a refusal names: the eight-character "1234567a" and
  // the longer "123456789" get the identification range, shorter ones get 0 to 255.
  const struct {
    const char* text;
    bool taken;
    uint8_t address;
    const char* range;  // of the refusal
  } cases[] = {{"5", true, 5, ""},
               {"255", true, 255, ""},
               {"0", true, 0, ""},
               {"12345678", true, 0xFD, ""},
               {"", false, 9, ""},
               {"x", false, 9, "от 0 до 255"},
               {"7x", false, 9, "от 0 до 255"},
               {"300", false, 9, "от 0 до 255"},
               {"-1", false, 9, "от 0 до 255"},
               {"1234567a", false, 9, "от 0 до 99999999"},
               {"123456789", false, 9, "от 0 до 99999999"}};
  for (const auto& c : cases) {
    // 9 and 1, 2, 3, 4 are marks that no accepted case produces, so a parser that writes before it
    // refuses is caught.
    uint8_t address = 9;
    std::array<uint8_t, 4> id{1, 2, 3, 4};
    EXPECT_EQ(heat::MbusParseAddress(c.text, &address, &id), c.taken) << c.text;
    EXPECT_EQ(address, c.address) << c.text;
    // An accepted eight-digit text rewrites the number, so the check that it is unchanged applies
    // to refusals alone.
    if (c.taken) continue;
    EXPECT_EQ(id, (std::array<uint8_t, 4>{1, 2, 3, 4})) << c.text;
    // Empty text is refused as well, but its range message is not part of this check.
    if (*c.text) EXPECT_NE(heat::MbusAddressRangeText(c.text).find(c.range), std::string::npos) << c.text;
  }
}

// The text is hexadecimal with or without the 0x prefix. Blanks around it and leading zeros are
// accepted, so "00FF" is 0xFF, while a blank inside, a prefix without digits or a value above FF
// is refused.
TEST(MbusResetParam, ATypedParameterIsOneByteWholeOrRefused) {
  const struct {
    const char* text;
    std::optional<uint8_t> value;
  } cases[] = {{"1F", 0x1F}, {"1f", 0x1F}, {" 0x1F ", 0x1F}, {"0XFF", 0xFF}, {"0", 0}, {"00FF", 0xFF},
               {"100", std::nullopt}, {"1G", std::nullopt}, {"", std::nullopt}, {"0x", std::nullopt},
               {"-1", std::nullopt}, {"1 F", std::nullopt}, {"FFFFFFFFFF", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(heat::MbusResetParamFromText(c.text), c.value) << c.text;
  // The message quotes the text without its outer blanks.
  EXPECT_EQ(heat::MbusResetParamRefusal(" 1G "), "Значение «1G» не принято: введите HEX число от 00 до FF");
}

TEST(MbusRecords, NamesValuesAndNotes) {
  struct Case {
    std::vector<uint8_t> record;
    std::string name;
    std::string value;
    std::string dif_note;
    std::string vif_note;
  };
  // Most cases are one record: a DIF that gives coding and function, a VIF that gives quantity and
  // power of ten, then the data, low byte first. For 0x0C 0x13 the eight BCD digits 12345678 are
  // scaled by 10^-3 to 12345.678. In the date 0x35 0x1C the low five bits of 0x35 are day 21, the
  // low four of 0x1C are month 12, and the upper three bits of both join to year 9. The float 1.5
  // becomes 1500 W with VIF 0x2E. A BCD byte with a non-decimal digit shows "-", and
  // variable-length data under a numeric quantity shows "?".
  const std::vector<Case> cases = {
      {{0x0C, 0x13, 0x78, 0x56, 0x34, 0x12}, "Объем,м3", "12345.678", "Текущее значение", ""},
      {{0x04, 0x6D, 0x2A, 0x0F, 0x35, 0x1C}, "Точка времени", "15:42 21/12/09", "Текущее значение", ""},
      {{0x02, 0x6C, 0x35, 0x1C}, "Точка времени", "21/12/09", "Текущее значение", ""},
      {{0x05, 0x2E, 0x00, 0x00, 0xC0, 0x3F}, "Мощность,Вт", "1500.000", "Текущее значение", ""},
      {{0x05, 0x0E, 0x00, 0x00, 0xC0, 0x3F}, "Энергия,Дж", "1500000.000", "Текущее значение", ""},
      {{0x05, 0x6E, 0x00, 0x00, 0xC0, 0x3F}, "Units for H.C.A.", "1.500E+00", "Текущее значение", ""},
      {{0x01, 0xFD, 0x17, 0x81}, "Error flags (binary)", "129", "Текущее значение", ""},
      {{0x8C, 0x01, 0x13, 0x01, 0x00, 0x00, 0x00}, "Объем,м3", "0.001",
       "Текущее значение, Тариф:0 Номер хранения:1 Ед:0", ""},
      {{0x01, 0x93, 0x3A, 0x05}, "Объем,м3", "0.005", "Текущее значение",
       "VIF contains uncorrected unit instead of corrected unit"},
      {{0x0A, 0x13, 0x1A, 0x00}, "Объем,м3", "-", "Текущее значение", ""},
      {{0x0D, 0x13, 0x03, 0x01, 0x02, 0x03}, "Объем,м3", "?", "Текущее значение", ""},
      {{0x01, 0x7C, 0x03, 'a', 'b', 'c', 0x07}, "abc", "7", "Текущее значение", ""},
      {{0x14, 0x13, 0xFF, 0xFF, 0xFF, 0xFF}, "Объем,м3", "-0.001", "Максимум", ""},
      {{0x07, 0x13, 0x01, 0, 0, 0, 0, 0, 0, 0}, "Объем,м3", "0.001", "Текущее значение", ""},
      {{0x03, 0x22, 0x10, 0x00, 0x00}, "Время во включенном состоянии,часов", "16", "Текущее значение", ""},
      {{0x01, 0xFB, 0x01, 0x02}, "Энергия,МВт•ч", "2", "Текущее значение", ""},
  };
  for (const Case& c : cases) {
    const heat::MBUS_FRAME answer = MbusTestAnswer(c.record);
    const std::vector<heat::MbusRow> rows = heat::MbusTelegramRows(answer);
    // The fixed header fills rows 0 to 6, so the single record of each case is row 7. The check is
    // fatal because that row is indexed next.
    ASSERT_EQ(rows.size(), 8u) << c.name;
    EXPECT_EQ(rows[7].cells[0], c.name);
    EXPECT_EQ(rows[7].cells[1], c.value) << c.name;
    EXPECT_EQ(rows[7].cells[2], c.dif_note) << c.name;
    EXPECT_EQ(rows[7].cells[3], c.vif_note) << c.name;
  }
  // Variable-length data begin with their own length byte, which is counted in: 1 + 3 = 4.
  EXPECT_EQ(heat::MbusDataLength(std::vector<uint8_t>{0x0D, 0x13, 0x03}), 4u);
  // Three bits select the wording of these limit texts: 0x08 upper or lower, 0x04 last or first,
  // 0x01 end or begin. 0x4E has the first two set, 0x43 just the last.
  EXPECT_EQ(heat::MbusVifeText(0x4E), "begin of last upper limit exceed");
  EXPECT_EQ(heat::MbusVifeText(0x43), "end of first lower limit exceed");
  EXPECT_EQ(heat::MbusVifeText(0x5D), "Duration 1 of last upper limit exceed");
  EXPECT_EQ(heat::MbusVifeText(0x22), " per hour");
  // The low three bits minus 6 give the exponent: 5 - 6 = -1.
  EXPECT_EQ(heat::MbusVifeText(0x75), "Multiplicative correction factor: 10(-1)");
}

TEST(MbusRecords, HeaderRowsFollowUpAndVendorData) {
  const heat::MBUS_FRAME more = MbusTestAnswer({0x01, 0xFD, 0x17, 0x81, 0x1F});
  const std::vector<heat::MbusRow> rows = heat::MbusTelegramRows(more);
  // Seven header rows, one record and one row for the closing 0x1F, which has no value of its own
  // but says that another telegram follows.
  ASSERT_EQ(rows.size(), 9u);
  EXPECT_EQ(rows[0].cells[0], "Идентификационный номер");
  EXPECT_EQ(rows[0].cells[1], "12345678");
  EXPECT_EQ(rows[1].cells[1], "ABC");
  EXPECT_EQ(rows[3].cells[1], "Вода");
  EXPECT_EQ(rows[4].cells[1], "42");
  EXPECT_EQ(rows[6].cells[1], "1234");
  EXPECT_EQ(rows[8].cells[2], "Следующий пакет данных");
  EXPECT_TRUE(rows[8].cells[0].empty());
  EXPECT_TRUE(heat::MbusMoreRecordsFollow(more));

  const heat::MBUS_FRAME vendor = MbusTestAnswer({0x0F, 0x01, 0x02});
  const std::vector<heat::MbusRow> vendor_rows = heat::MbusTelegramRows(vendor);
  ASSERT_EQ(vendor_rows.size(), 8u);
  // After DIF 0x0F the content belongs to the maker: the next byte is shown as the VIF and the
  // rest as plain hex, with no scaling or unit.
  EXPECT_EQ(vendor_rows[7].cells[0], "VENDOR_SPECIFIC");
  EXPECT_EQ(vendor_rows[7].cells[2], "DIF=0F");
  EXPECT_EQ(vendor_rows[7].cells[3], "VIF=01");
  EXPECT_EQ(vendor_rows[7].cells[1], "02");
  EXPECT_FALSE(heat::MbusMoreRecordsFollow(vendor));

  // A record that runs past the data reads the missing bytes as zeros.
  const heat::MBUS_FRAME cut = MbusTestAnswer({0x0C, 0x13, 0x78});
  const std::vector<heat::MbusRow> cut_rows = heat::MbusTelegramRows(cut);
  ASSERT_EQ(cut_rows.size(), 8u);
  // The BCD bytes 78 00 00 00 read as 78, and VIF 0x13 scales that to 0.078.
  EXPECT_EQ(cut_rows[7].cells[1], "0.078");
}

TEST(MbusRecords, NeverReadPastTheFrameData) {
  // A data length past the frame's buffer is cut to the buffer: the rows
  // and the analysis read only bytes the frame holds.
  MBUS_FRAME answer = MbusTestAnswer({0x01, 0x7A, 0x05});
  // Set after the frame was built, because the builder would not produce a length larger than its
  // data.
  answer.data_length = 255;
  EXPECT_EQ(answer.Data().size(), heat::kMbusMaxData);
  EXPECT_GE(heat::MbusTelegramRows(answer).size(), 8u);
  EXPECT_FALSE(heat::MbusLogAnalysis(answer, 0x7B).empty());

  // Each record read through a record that ends early: a chain without an
  // end, a plain-text VIF whose text is cut, a vendor record with no data.
  const std::vector<std::vector<uint8_t>> cut = {{0x84}, {0x84, 0x80}, {0x0D, 0x7C, 0x05, 'a', 'b'}, {0x0F}};
  for (const std::vector<uint8_t>& bytes : cut) {
    const heat::MbusRecord record(bytes);
    // The header bytes counted must never exceed the bytes present, or the start of the data would
    // lie past the record.
    EXPECT_LE(heat::MbusDifCount(record) + heat::MbusVifCount(record), bytes.size());
    (void)heat::MbusValueText(record);
    (void)heat::MbusVifesText(record);
    (void)heat::MbusDifesText(record);
  }
  // The text is cut to the two characters that are there, though its length byte says 5.
  EXPECT_EQ(heat::MbusQuantityText(heat::MbusRecord(cut[2])), "ab");
}

TEST(MbusRecords, JournalAnalysis) {
  // The trailing 0x1F after the volume record makes the journal end with the request to go on
  // reading.
  const heat::MBUS_FRAME answer = MbusTestAnswer({0x0C, 0x13, 0x78, 0x56, 0x34, 0x12, 0x1F});
  const std::vector<std::string> lines = heat::MbusLogAnalysis(answer, 0x7B);
  ASSERT_GE(lines.size(), 16u);
  EXPECT_EQ(lines.front(), std::string(55, '*'));
  EXPECT_EQ(lines[1], "Анализ ответа на команду 0x7B");
  // The answer's control byte is 0x08, in which the ACD bit 0x20 is clear.
  EXPECT_EQ(lines[2], "Control.ACD=0");
  EXPECT_EQ(lines[4], "Идентификационный номер:12345678");
  EXPECT_EQ(lines[11], "DIF: 0C Формат:8 digit BCD Номер хранения(LSB):0 ");
  EXPECT_EQ(lines[12], "VIF: 13 Объем, м3, *10(-3)");
  // The journal names the scale of the VIF separately: the low three bits of 0x13 are 3, and 3 - 6
  // gives the exponent -3.
  EXPECT_EQ(lines[13], "DATA: 78563412 Значение:12345.678");
  // The raw bytes stay in the order received, while the value beside them is decoded low byte
  // first and scaled.
  EXPECT_EQ(lines[16], "Запрос продолжения чтения");
  EXPECT_EQ(lines.back(), std::string(55, '*'));
}

}  // namespace

namespace {

// Numbers here are decimal unless they start with 0x, unlike the reset parameter, which is always
// hexadecimal. A field ends at the first blank after its number, so the description behind it is
// ignored, but "12,5" is refused because a comma does not end the word.
TEST(MbusCommandFields, NumbersAndByteLists) {
  // The C, A and CI fields: the first word one byte, taken whole.
  const struct {
    const char* text;
    std::optional<uint8_t> value;
  } fields[] = {{"0x53 Send User Data to Slave SND_UD", 0x53},
                {"12 blanks", 12},
                {" 255 ", 255},
                {"0XfF", 0xFF},
                {"0x5", 0x05},
                {"x12", std::nullopt},
                {"", std::nullopt},
                {"7x", std::nullopt},
                {"300", std::nullopt},
                {"-1", std::nullopt},
                {"0x", std::nullopt},
                {"0x123", std::nullopt},
                {"0x5g", std::nullopt},
                {"12,5", std::nullopt}};
  for (const auto& f : fields) EXPECT_EQ(heat::MbusCmdParseByte(f.text), f.value) << f.text;
  // The data list: every item one byte, or the list is refused naming the
  // item (never its leading digits, never kept to 8 bits).
  struct Case {
    std::string text;
    // No value means the list is refused; an empty vector means it is accepted and carries no
    // data.
    std::optional<std::vector<uint8_t>> bytes;
    // The item as typed, which the dialog can quote back to the user.
    std::string refused;
  };
  // Commas, semicolons and blanks separate items, and a separator at the end is allowed. Words
  // after a blank end the list, so the label in "0x00 All(App Reset)" does no harm. After a comma
  // an item is due, which is why "1,,2" is refused at ",2".
  const std::vector<Case> cases = {
      {"0x01, 0x7A, 7", std::vector<uint8_t>{0x01, 0x7A, 0x07}, ""},
      {"1,2,3", std::vector<uint8_t>{1, 2, 3}, ""},
      {"1;2 3,", std::vector<uint8_t>{1, 2, 3}, ""},
      {"1 ,2", std::vector<uint8_t>{1}, ""},
      {"0x00 All(App Reset)", std::vector<uint8_t>{0x00}, ""},
      {" 255, 0XfF ", std::vector<uint8_t>{0xFF, 0xFF}, ""},
      {"", std::vector<uint8_t>{}, ""},
      {"   ", std::vector<uint8_t>{}, ""},
      // out of range
      {"  300", std::nullopt, "300"},
      {"1, 256, 3", std::nullopt, "256"},
      {"0x100", std::nullopt, "0x100"},
      {"99999999999999999999", std::nullopt, "99999999999999999999"},
      // slips
      {"12a,3", std::nullopt, "12a"},
      {"1, 0x1G", std::nullopt, "0x1G"},
      {"7.5", std::nullopt, "7.5"},
      {"1,-2", std::nullopt, "-2"},
      {"1,,2", std::nullopt, ",2"},
      {"FF", std::nullopt, "FF"},
      {"0x", std::nullopt, "0x"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> buffer(heat::kMbusMaxData);
    std::string refused;
    const std::optional<size_t> count = heat::MbusCmdParseBytes(c.text, buffer, &refused);
    // Fatal so that the expected bytes are opened below only in cases that have them.
    ASSERT_EQ(count.has_value(), c.bytes.has_value()) << c.text;
    if (count) {
      // The parser fills a prefix of the buffer and returns its length; the unused tail has to go
      // before the comparison.
      buffer.resize(*count);
      EXPECT_EQ(buffer, *c.bytes) << c.text;
    } else {
      EXPECT_EQ(refused, c.refused) << c.text;
    }
  }
}

// A data list longer than a frame takes is refused whole, never cut to its
// first 252 bytes; the dialog's box names the limit, or the item that is no
// byte.
TEST(MbusFrames, FreeRequestDataLongerThanAFrameIsRefused) {
  const auto items = [](int n, const std::string& separator) {
    std::string text;
    // The remainder by 10 keeps each item a valid byte. Plain counting would reach 256 in the
    // 300-item case and get the list refused for its value instead of its length.
    for (int i = 0; i < n; ++i) text += (i ? separator : std::string()) + std::to_string(i % 10);
    return text;
  };
  // 252 data bytes and the three fixed fields make 255, the largest value a one-byte length can
  // hold.
  const std::string limit = "Данные: не более 252 байтов";
  const struct {
    std::string text;
    std::optional<size_t> count;
    std::string refusal;
  } cases[] = {
      {items(252, ","), 252, ""},
      {items(252, ", ") + ",", 252, ""},
      {items(252, " ") + " All(App Reset)", 252, ""},
      {items(253, ","), std::nullopt, limit},
      {items(253, " "), std::nullopt, limit},
      {items(300, ";"), std::nullopt, limit},
      {items(252, ",") + ",0x00 All(App Reset)", std::nullopt, limit},
      {items(252, ",") + ",300", std::nullopt, "Данные: " + foundation::FieldRangeMessage("300", 0, 255)},
      {"1, 300", std::nullopt, "Данные: " + foundation::FieldRangeMessage("300", 0, 255)},
  };
  for (const auto& c : cases) {
    // The lists run to hundreds of characters, so the trace shows the first 40.
    SCOPED_TRACE(c.text.substr(0, 40));
    std::vector<uint8_t> buffer(heat::kMbusMaxData, 0xEE);
    // Starts with old text to show that a refusal for length clears it: there is no single item to
    // blame.
    std::string refused = "old";
    EXPECT_EQ(heat::MbusCmdParseBytes(c.text, buffer, &refused), c.count);
    if (!c.count && c.refusal == limit) EXPECT_EQ(refused, "");
    // The dialog's message must agree with the parser: empty for a list that was accepted.
    EXPECT_EQ(heat::MbusCmdDataRefusal(c.text), c.refusal);
  }
}

}  // namespace
