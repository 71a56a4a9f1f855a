// The equipment-table editor's work without a window: the row list's texts
// and pictures, the loop details, sorting, the device pages' byte mappings,
// the link-statistics file, the report, the gatekeeper text and the bulk
// settings of the contact hubs.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "editors/table_editor_data.h"
#include "editors/table_editor_exchanges.h"
#include "editors/table_editor_pages.h"
#include "editors/table_editor_report.h"
#include "editors/table_editor_rows.h"
#include "link/controller_connection.h"
#include "site/legend_list.h"
#include "site/link_stats_file.h"
#include "site/trace_list.h"
#include "support/source_files.h"
#include "support/temp_dir.h"

namespace {

// Builds a row from the bytes a case cares about. The order differs from the byte order of the row
// itself, where ADDR is the second byte and TYPE the third: here TYPE follows the number and ADDR
// comes last, so most cases can leave the tail at its defaults.
SZvdRow Row(uint8_t number, uint8_t type, uint8_t state = 0, int8_t temp = 0, uint8_t add = 0, uint8_t left = 0,
            uint8_t right = 0, uint8_t addr = 1) {
  SZvdRow row;
  row.number = number;
  row.ADDR = addr;
  row.TYPE = type;
  row.STATE = state;
  row.TEMP = temp;
  row.ADD = add;
  row.LEFT = left;
  row.RIGHT = right;
  return row;
}

// Several cases satisfy more than one rule, so a changed order of checks shows up here. STATE 0x60
// has both 0x20 and 0x40 set and must give 4, not 5; TYPE 9 with TEMP 5 gives 6, but 4 as soon as
// 0x20 is set.
TEST(TableEditorRows, StateImageFollowsTheOrderOfItsRules) {
  struct Case {
    SZvdRow row;
    // The expected picture index. For the types with inputs it depends on ADD together with the
    // bytes that put an input in use: TYPE 3 with ADD 0x02 gives 3 when LEFT is 0x02 and 2 when
    // LEFT is 0x01, while TYPE 29 gets 3 through RIGHT alone.
    int image;
  } cases[] = {
      {Row(0, 9, 0x20, 5), 4},            // poll off wins over the type
      {Row(0, 3, 0x60, 0, 1, 1), 4},
      {Row(0, 3, 0x40), 5},
      {Row(0, 9, 0, 5), 6},               // line interface unit, states 1, 5, 6
      {Row(0, 9, 0, 1), 6},
      {Row(0, 9, 0, 8), 3},               // and 3, 4, 8
      {Row(0, 9, 0x80, 0), 2},            // its alarm bit does not count
      {Row(0, 3, 0, 0, 0x02, 0x02), 3},   // input in use
      {Row(0, 3, 0, 0, 0x02, 0x01), 2},   // input not in use
      {Row(0, 29, 0, 0, 0x04, 0, 0x04), 3},
      {Row(0, 32, 0, 0, 0x01, 0x01, 0x01), 2},  // LEFT xor RIGHT
      {Row(0, 32, 0, 0, 0x01, 0x01, 0x00), 3},
      {Row(0, 16, 0, 0, 0x01), 3},
      {Row(0, 1, 0x80), 3},
      {Row(0, 1, 0x10), 2},
  };
  for (const Case& c : cases) {
    // The cast makes the trace print a number, since a uint8_t is streamed as a character. Several
    // cases share a TYPE, so the expected image is needed too to tell which one failed.
    SCOPED_TRACE(static_cast<int>(c.row.TYPE));
    EXPECT_EQ(editors::RowStateImage(c.row), c.image);
  }
  // The icon follows STATE bit 0x10; another bit such as 0x08 leaves it at 0.
  EXPECT_EQ(editors::RowIcon(Row(0, 1, 0x10)), 1);
  EXPECT_EQ(editors::RowIcon(Row(0, 1, 0x08)), 0);
}

// The high byte of a detail selects both character and colour: 0x0203 gives 'x' and lime. A stored
// detail wins over the ADD bit, as loop 1 shows with '0' although its bit is passed as set. Loops
// 6 and 7 have no detail and fall back to the bit.
TEST(TableEditorRows, LoopDetailsGiveTheInputCharactersAndColours) {
  editors::LoopDetailMap details;
  details[editors::LoopDetailKey(4, 1)] = 0x0000;
  details[editors::LoopDetailKey(4, 2)] = 0x0100;
  details[editors::LoopDetailKey(4, 3)] = 0x0203;
  details[editors::LoopDetailKey(4, 4)] = 0x0300;
  details[editors::LoopDetailKey(4, 5)] = 0x0900;
  // The key is text made from the row number and the loop number, so tests may also write such
  // keys out literally.
  EXPECT_EQ(editors::LoopDetailKey(4, 5), "A4C5");
  using editors::LoopColor;
  const struct {
    int loop;
    bool add;
    char ch;
    LoopColor colour;
  } cases[] = {{1, true, '0', LoopColor::kButtonFace}, {2, false, '1', LoopColor::kRed},
               {3, false, 'x', LoopColor::kLime},      {4, false, '_', LoopColor::kYellow},
               {5, false, '?', LoopColor::kWhite},     {6, true, '1', LoopColor::kRed},
               {7, false, '0', LoopColor::kButtonFace}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.loop);
    EXPECT_EQ(editors::LoopDetailChar(details, 4, c.loop, c.add), c.ch);
    EXPECT_EQ(editors::LoopDetailColor(details, 4, c.loop, c.add), c.colour);
  }
  // The inputs column: bit 7 first; hubs by their details, others 1/0.
  TLegendList legends(10);
  // ADD 0b00100011 read from channel 8 down to 1: 8, 7 and 6 have no detail and show their bits 0,
  // 0, 1; channels 5 to 1 show their details ?, _, x, 1, 0. Channel 1 ends as 0 although its bit
  // is set.
  SZvdRow hub = Row(4, 3, 0, 0, 0b00100011);
  EXPECT_EQ(editors::RowTexts(hub, legends, nullptr, 0, details)[editors::kColInputs], "001?_x10");
  EXPECT_EQ(editors::RowTexts(hub, legends, nullptr, 0, {})[editors::kColInputs], "00100011");
  // Same row number as the hub, so the details for row 4 are there to be found; the plain bits
  // prove that TYPE 1 does not use them.
  SZvdRow other = Row(4, 1, 0, 0, 0b10000001);
  EXPECT_EQ(editors::RowTexts(other, legends, nullptr, 0, details)[editors::kColInputs], "10000001");
}

TEST(TableEditorRows, RowTextsNameTheRowAndItsLinkQuality) {
  TLegendList legends(10);
  legends.Add(3, 2, "Вход 2");
  legends.Add(3, 1, "Вход 1");
  // A record is matched by its row field and not by its index: the one for row 3 sits at index 1.
  SLinkStatRecord stats[3];
  stats[0].row = 2;
  stats[1].row = 3;
  stats[1].quality = 128;
  stats[1].failures = 7;
  // STATE 0x92 has the bits 0x80, 0x10 and 0x02 set and gives three letters below. The address 44
  // differs from the row number so that a mix-up of the two columns would show.
  const SZvdRow row = Row(3, 3, 0x92, -5, 0, 0, 0, 44);
  const auto texts = editors::RowTexts(row, legends, stats, 3, {});
  EXPECT_EQ(texts[editors::kColNumber], "3");
  EXPECT_EQ(texts[editors::kColAddr], "44");
  EXPECT_EQ(texts[editors::kColType], GetEquipmentTypeName(row));
  EXPECT_EQ(texts[editors::kColState], "СОК");
  EXPECT_EQ(texts[editors::kColTemp], "-5");
  EXPECT_EQ(texts[editors::kColName], "Вход 1");  // channel 1 comes before 2
  EXPECT_EQ(texts[editors::kColLink], "50");      // 128 * 100 / 255
  EXPECT_EQ(texts[editors::kColFailures], "7");
  // Only the first `search` records are looked at; no legend gives "?".
  const auto unsearched = editors::RowTexts(Row(3, 1), TLegendList(1), stats, 1, {});
  EXPECT_EQ(unsearched[editors::kColLink], "0");
  EXPECT_EQ(unsearched[editors::kColFailures], "0");
  EXPECT_EQ(unsearched[editors::kColName], "?");
  // All eight bits set give only five letters, always in this order; the other bits have no letter
  // of their own.
  EXPECT_EQ(editors::ListStateLetters(0xFF), "СНВОК");
}

// Whole UTF-8 sequences only (no stray continuation byte, no cut sequence).
bool IsUtf8(const std::string& text) {
  // There is no step in the loop header: the position moves on by a whole sequence at the bottom,
  // so each pass starts at what must be a lead byte.
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The leading bits give the length: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3, 11110xxx is
    // 4. Anything else, a continuation byte included, gives 0. The letter "С" starts with 0xD0,
    // and 0xD0 >> 5 is 6, so it takes two bytes.
    const size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
    // Must come before the inner loop, which reads up to length - 1 bytes ahead. Without the test
    // for 0 the outer loop would also never advance.
    if (length == 0 || i + length > text.size()) return false;
    for (size_t k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    i += length;
  }
  return true;
}

// The link frame's lines for the other ends of a channel's links: the
// channel as one character; a switched-off end (channel 100 and up) gives a
// line of whole UTF-8 characters, and a contact hub's state letter there
// comes from no bit of ADD.
TEST(TableEditorRows, LinkFrameLinesOfSwitchedOffEnds) {
  TZVDList table(10);
  // ADD is 0xFF so that reading any of its bits for a switched-off end would produce a letter; a
  // blank for channels 100 and up then shows that no bit was read.
  table.SetRow(Row(1, 3, 0, 0, 0xFF));
  table.SetRow(Row(2, 1));
  TLegendList legends(10);
  TTraceList links(10);
  const struct {
    uint8_t channel;
    const char* letter;
  } ends[] = {{3, "С"}, {100, " "}, {104, " "}, {132, " "}, {200, " "}, {255, " "}};
  // All links start at channel 1 of device 2, the pair asked for below, and differ only in the far
  // channel.
  for (const auto& end : ends) {
    STrace link;
    link.device1 = 2;
    link.channel1 = 1;
    link.device2 = 1;
    link.channel2 = end.channel;
    link.length = 5;
    links.Add(link);
  }
  const std::vector<std::string> lines = site::TraceLines(table, legends, links, 2, 1);
  // Fatal on purpose: the loop below indexes ends by line number, relying on one line per link in
  // the order they were added.
  ASSERT_EQ(lines.size(), std::size(ends));
  EXPECT_NE(lines[0].find("[3] "), std::string::npos) << lines[0];
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(static_cast<int>(ends[i].channel));
    EXPECT_TRUE(IsUtf8(lines[i])) << lines[i];
    // The state letter is found at a fixed byte offset, bracket + 18. That works because no legend
    // was added, so the padded field is 15 one-byte blanks; a Cyrillic legend would take more
    // bytes than characters. The letter's own byte size sets the length compared, two for "С" and
    // one for a blank.
    const size_t bracket = lines[i].find("] ");
    ASSERT_NE(bracket, std::string::npos);
    // "] ", the legend padded to 15, a blank, then the first state letter.
    EXPECT_EQ(lines[i].substr(bracket + 2 + 15 + 1, std::string(ends[i].letter).size()), ends[i].letter);
  }
}

// A link whose far end has no row in the table is listed all the same,
// with the empty row's type name and no state letters, so that no link of
// the channel is hidden from the frame.
TEST(TableEditorRows, LinkFrameListsLinksToAbsentRows) {
  TZVDList table(10);
  // Only the near end gets a row. Number 7, used as the far end, fits in the table's size of 10
  // but is never set.
  table.SetRow(Row(2, 1));
  TLegendList legends(10);
  TTraceList links(10);
  STrace link;
  link.device1 = 2;
  link.channel1 = 1;
  link.device2 = 7;
  link.channel2 = 3;
  link.length = 5;
  links.Add(link);
  const std::vector<std::string> lines = site::TraceLines(table, legends, links, 2, 1);
  ASSERT_EQ(lines.size(), 1u);
  // The trailing blanks are part of the expected text: the legend and state fields keep their
  // width when empty.
  EXPECT_EQ(lines[0], "7. ?    [3]                     ");
}

TEST(TableEditorRows, CaptionsAndSortKinds) {
  // The last argument is the changed mark: " *" when set and two blanks when not, so the caption
  // keeps its length.
  EXPECT_EQ(editors::EditorCaption(0, "Дом", false), "Редактор конфигурации: Дом  ");
  EXPECT_EQ(editors::EditorCaption(2, "Дом", true), "Редактор очень старой конфигурации: Дом *");
  EXPECT_EQ(editors::EditorCaption(3, "Дом", false), "Редактор очень очень старой конфигурации: Дом  ");
  EXPECT_EQ(editors::GroupCaption(20), "Конфигурация [20]");
  using editors::SortKind;
  // As plain text "9" would sort after "10"; the integer kind has to compare values.
  EXPECT_LT(editors::CompareListTexts(SortKind::kInteger, "9", "10"), 0);
  // Text that is no number counts as 0, so "x" ties with "0" instead of failing.
  EXPECT_EQ(editors::CompareListTexts(SortKind::kInteger, "x", "0"), 0);
  // Plain text comparison is case-sensitive and goes by character code, 'b' (0x62) after 'B'
  // (0x42).
  EXPECT_GT(editors::CompareListTexts(SortKind::kText, "b", "B"), 0);
  EXPECT_LT(editors::CompareListTexts(SortKind::kName, "Кв. 9", "Кв. 10"), 0);
  // The same first letter compares by the digits, not by the letters after it.
  EXPECT_LT(editors::CompareListTexts(SortKind::kName, "Кв. 9", "Ка 10"), 0);
  EXPECT_LT(editors::CompareListTexts(SortKind::kName, "Аб", "Ба"), 0);
  EXPECT_GT(editors::CompareListTexts(SortKind::kTime, "1:00:00", "0:59:59"), 0);
  EXPECT_LT(editors::CompareListTexts(SortKind::kFloat, "1.5", "2.25"), 0);
  EXPECT_EQ(editors::ColumnSortKind(editors::kColName), SortKind::kName);
  EXPECT_EQ(editors::ColumnSortKind(editors::kColFailures), SortKind::kInteger);
  EXPECT_EQ(editors::ColumnSortKind(editors::kColInputs), SortKind::kText);
}

TEST(TableEditorPages, BytesOfTheSettingControls) {
  // A byte cannot hold 256, so 0 stands for it in both directions; 255 is the highest count stored
  // as itself.
  EXPECT_EQ(editors::SignalCountText(0), "256");
  EXPECT_EQ(editors::SignalCountByte(256), 0);
  EXPECT_EQ(editors::SignalCountByte(255), 255);
  // The threshold is stored with an offset of 0x80 to allow negative values: 0 is 0x80 and -1 is
  // 0x7F.
  EXPECT_EQ(editors::AozrThresholdText(0x80), "0");
  EXPECT_EQ(editors::AozrThresholdByte(-1), 0x7F);
  // Zone and position share one byte, the position in the top two bits. Setting zone 0x47 leaves
  // 0xC0 alone and changes the low part from 5 to 7; setting position 1 replaces 0xC0 by 0x40 and
  // keeps the 5.
  EXPECT_EQ(editors::WithAozrZone(0xC5, 0x47), 0xC7);
  EXPECT_EQ(editors::WithAozrPosition(0xC5, 1), 0x45);
  SZvdRow row = Row(0, 29);
  // The mode is spread over one bit in each of two bytes: 0 clears both, 2 sets RIGHT only and 3
  // sets both. The second argument is the channel's bit mask, here 0x04 for channel 3, not its
  // number.
  editors::SetChannelMode(row, 0x04, 3);  // "дымовой" on channel 3
  EXPECT_EQ(row.LEFT, 0x04);
  EXPECT_EQ(row.RIGHT, 0x04);
  EXPECT_EQ(editors::ChannelModeIndex(row, 0x04), 3);
  editors::SetChannelMode(row, 0x04, 0);
  EXPECT_EQ(row.LEFT, 0);
  EXPECT_EQ(row.RIGHT, 0);
  // For TYPE 32 the upper four bits of LEFT and RIGHT are cleared along with the change: 0xF0 and
  // 0xF0 end as 0x00 and 0x02.
  SZvdRow matching = Row(0, 32, 0, 0, 0, 0xF0, 0xF0);
  editors::SetChannelMode(matching, 0x02, 2);
  EXPECT_EQ(matching.LEFT, 0x00);
  EXPECT_EQ(matching.RIGHT, 0x02);
  EXPECT_EQ(editors::DevicePageCaption(0), "НЕТ");
  EXPECT_EQ(editors::DevicePageCaption(6), "Пульт (МЗР)");
  EXPECT_EQ(editors::DevicePageCaption(17), "КЗА (ДРБФ)");
}

TEST(TableEditorPages, StateTexts) {
  // Read by bits: 0x04 is power, 0x02 running, 0x01 remote control, and 0x10 clear means water.
  // Water is reported only under remote control: 0x05 is flooded, while 0x04, with 0x10 just as
  // clear, is merely switched off.
  const struct {
    uint8_t add;
    const char* pump;
  } pumps[] = {{0x00, "Насос обесточен"},        {0x06, "Насос ВКЛЮЧЕН (местн.)"},
               {0x04, "Насос выключен (местн.)"}, {0x05, "Насос затоплен (дист.)"},
               {0x07, "Насос ВКЛЮЧЕН, вода (дист.)"}, {0x17, "Насос ВКЛЮЧЕН (дист.)"},
               {0x15, "Насос выключен (дист.)"}};
  for (const auto& p : pumps) EXPECT_EQ(editors::PumpStateText(p.add), p.pump) << int(p.add);
  // Power, bit 0x40, is checked before the running bit 0x02, so 0x02 alone still reads as
  // unpowered.
  EXPECT_EQ(editors::FanStateText(0x02), "Вентилятор обесточен");
  EXPECT_EQ(editors::FanStateText(0x42), "Вентилятор ВКЛЮЧЕН");
  EXPECT_EQ(editors::FanStateText(0x40), "Вентилятор выключен");
  EXPECT_EQ(editors::OmvrStateText(12), "ожидание (ничего не делает)");
  EXPECT_EQ(editors::OmvrStateText(9), "передача блока P9 в диспетчерскую №2");
  EXPECT_EQ(editors::OmvrStatusText(0xF5), "Номер набран, можно передать блок данных");
  using editors::LoopColor;
  EXPECT_EQ(editors::ChannelLabelColor(Row(0, 24, 0, 0x02, 0), 10, {}), LoopColor::kRed);  // zone 10 from TEMP
  // For TYPE 21 bit 0x02 of ADD belongs to channel 3 and not to channel 2, so the usual 1 <<
  // (channel - 1) does not hold there. TYPE 31 below does follow it, channel 8 being 0x80.
  EXPECT_EQ(editors::ChannelLabelColor(Row(0, 21, 0, 0, 0x02), 3, {}), LoopColor::kRed);
  EXPECT_EQ(editors::ChannelLabelColor(Row(0, 21, 0, 0, 0x02), 2, {}), LoopColor::kButtonFace);
  EXPECT_EQ(editors::ChannelLabelColor(Row(0, 31, 0, 0, 0x80), 8, {}), LoopColor::kRed);
}

TEST(LinkStatsFile, AppendedBlocksReadBackTheLastOne) {
  testsupport::TempDir dir;
  const std::string path = dir.File("zvd.dat");
  SLinkStatRecord first[2];
  first[0].row = 0;
  first[0].quality = 10;
  first[1].row = 1;
  ASSERT_TRUE(site::AppendLinkStats(path, first, 2, 100.5));
  SLinkStatRecord second[3];
  for (int i = 0; i < 3; ++i) {
    second[i].row = static_cast<uint8_t>(i);
    second[i].quality = static_cast<uint8_t>(200 + i);
    second[i].failures = static_cast<uint16_t>(1000 + i);
  }
  ASSERT_TRUE(site::AppendLinkStats(path, second, 3, 200.25));
  SLinkStatRecord out[255];
  double time = 0;
  // The file is read from its end: the closing record tells how many records belong to the last
  // block, so the first block is passed over. Fatal because out[2] is read next.
  ASSERT_EQ(site::ReadLastLinkStats(path, out, 255, &time), 3);
  EXPECT_DOUBLE_EQ(time, 200.25);
  EXPECT_EQ(out[2].quality, 202);
  // 1002 does not fit in a byte, so this also shows that both bytes of the failure count survive
  // the file.
  EXPECT_EQ(static_cast<int>(out[2].failures), 1002);
  // The buffer size caps the result: two of the block's three records are returned, and this is
  // not an error.
  EXPECT_EQ(site::ReadLastLinkStats(path, out, 2, &time), 2);
  // A closing record that counts more records than lie before it, a length
  // that is no multiple of 12, and no file at all give nothing.
  std::string bytes(24, '\0');
  // Two zeroed records of 12 bytes; byte 8 of the second, the closing one, is its record count. It
  // claims 5 where only one record lies before it.
  bytes[12 + 8] = 5;
  EXPECT_EQ(site::ParseLastLinkStats(bytes, out, 255, &time), 0);
  EXPECT_EQ(site::ParseLastLinkStats(std::string(13, '\0'), out, 255, &time), 0);
  EXPECT_EQ(site::ReadLastLinkStats(dir.File("none.dat"), out, 255, &time), 0);
}

TEST(TableEditorExchanges, AutoRefreshPauseAndChannelCommands) {
  // A read of 3500 ms: the next one after more than 3500 ms; of 800 ms:
  // after more than 2000 ms.
  EXPECT_FALSE(editors::AutoRefreshDue(1000, 4500, 8000));
  // The pause runs from the end of the read, not from its start: 4500 + 3500 = 8000 is not yet
  // due, 8001 is. For the short read it is 1800 + 2000 = 3800.
  EXPECT_TRUE(editors::AutoRefreshDue(1000, 4500, 8001));
  EXPECT_FALSE(editors::AutoRefreshDue(1000, 1800, 3800));
  EXPECT_TRUE(editors::AutoRefreshDue(1000, 1800, 3801));
  // The low four bits carry channel - 1, cut to four bits, on top of the base: channel 3 on 0x50
  // gives 0x52, channel 16 on 0x10 gives 0x1F, and channel 0 wraps to 0x0F.
  EXPECT_EQ(editors::ChannelCommand(0x00, 0), 0x0F);
  EXPECT_EQ(editors::ChannelCommand(0x10, 16), 0x1F);
  EXPECT_EQ(editors::ChannelCommand(0x40, 1), 0x40);
  EXPECT_EQ(editors::ChannelCommand(0x50, 3), 0x52);
}

// The row written to the controller: the edited bytes from the editor's
// row, the live bytes from the controller's; a contact hub (TYPE 3, by the
// edited type) with its call unit's bit cleared.
TEST(TableEditorExchanges, TheWrittenRowTakesTheLiveBytesFromTheController) {
  using Bytes = std::array<uint8_t, 8>;
  // Bytes run number, ADDR, TYPE, STATE, TEMP, ADD, LEFT, RIGHT. STATE, TEMP and ADD are the live
  // ones, the rest is taken from the editor. In the second case the live ADD 0x13 is written as
  // 0x03 because the edited TYPE is 3; in the third it stays 0x13, since only the controller's row
  // still has TYPE 3.
  const struct {
    Bytes edited, present, written;
  } kCases[] = {
      {{3, 44, 1, 0x10, 22, 0x01, 0x05, 0x00}, {3, 4, 1, 0x30, 25, 0x00, 0x00, 0x00}, {3, 44, 1, 0x30, 25, 0x00, 0x05, 0x00}},
      {{1, 2, 3, 0x30, 19, 0x11, 0x3F, 0x00}, {1, 2, 3, 0x10, 20, 0x13, 0x1F, 0x01}, {1, 2, 3, 0x10, 20, 0x03, 0x3F, 0x00}},
      // A hub no longer: its ADD goes as the controller has it.
      {{1, 2, 4, 0x10, 0, 0x00, 0x03, 0x00}, {1, 2, 3, 0x90, 20, 0x13, 0x1F, 0x01}, {1, 2, 4, 0x90, 20, 0x13, 0x03, 0x00}},
      // TEMP -3 and ADD: the live zones 9..16 and 1..8 of a ЕГЗ5.
      {{9, 9, 24, 0x10, 0, 0x00, 0xFF, 0xFF}, {9, 9, 24, 0x00, 0xFD, 0x81, 0xFF, 0xFF}, {9, 9, 24, 0x00, 0xFD, 0x81, 0xFF, 0xFF}},
  };
  for (const auto& c : kCases) {
    SZvdRow edited, present;
    std::memcpy(edited.Bytes(), c.edited.data(), 8);
    std::memcpy(present.Bytes(), c.present.data(), 8);
    const SZvdRow row = editors::RowForController(edited, present);
    Bytes written{};
    std::memcpy(written.data(), row.Bytes(), 8);
    EXPECT_EQ(written, c.written) << "row " << int(c.edited[0]);
  }
}

// A table of its own in an editor's data (no site behind it).
class EditorTable : public ::testing::Test {
 protected:
  // A failed ASSERT here returns from Add only; the test is marked failed but its body goes on.
  void Add(const SZvdRow& row) { ASSERT_TRUE(data_.Table.SetRow(row)); }
  editors::TableEditorData data_{-1, 0, true};
};

TEST_F(EditorTable, NotesAndDetailLines) {
  // RIGHT 0xE1 holds the fire flag of channel 1 (0x01) and the two filter bits (0x60). ADD 0x41
  // makes channel 1 and the smoke line, bit 0x40, active, while the break line, bit 0x20, is
  // listed without the activation mark.
  Add(Row(0, 3, 0x10, 21, 0x41, 0x61, 0xE1, 5));
  // A channel gets a detail line when it is in use or has a legend. Channel 1 is in use without a
  // name, channel 3 is only named and shows "_", and the active zone 10 (TEMP 0x02) has neither
  // and is left out.
  Add(Row(1, 24, 0x10, 0x02, 0x01, 0x01, 0x00, 6));
  Add(Row(2, 17, 0, 0, 0, 0, 7, 7));
  // RIGHT 0x85 splits into position 2 in the top two bits and zone 5 below them.
  Add(Row(3, 22, 0, 0, 0, 0x80, 0x85, 8));
  // One channel for each mode: LEFT 0x05 and RIGHT 0x06 give channel 1 LEFT only, channel 2 RIGHT
  // only and channel 3 both. ADD 0x04 switches on the third.
  Add(Row(4, 32, 0, 0, 0x04, 0x05, 0x06, 9));
  data_.Legends.Add(0, 0, "ЛБН кв. 1");
  data_.Legends.Add(0, 1, "Вход");
  data_.Legends.Add(0, 7, "Дым");
  data_.Legends.Add(1, 3, "Склад");
  data_.Legends.Add(4, 3, "Клапан");
  const std::string text = editors::TableReport(data_, {0, 1, 2, 3, 4}, "13.12.2026 01:00:00");
  // Detail lines start with five tabs so that their text falls under the sixth column, the notes.
  // Type names come from the same function the program uses, so renaming a type does not break
  // this text.
  const std::string expected =
      "Конфигурация ФНВ объекта \"\" [5 устройств РУФ47]  (13.12.2026 01:00:00 ORMIX®)\r\n\r\n"
      "№\tАдрес\tТип\tСтатус\tНазвание\tПримечание\tТемпература\tСвязь%\tСбоев\r\n"
      "0\t5\t" + GetEquipmentTypeName(Row(0, 3)) + "\tО\tЛБН кв. 1\tФильтр контактов Фильтр дым Контакт вместо дыма \t21\t0\t0\r\n"
      "\t\t\t\t\t1. X Вход [ПОЖ] <СРАБАТЫВАНИЕ>\r\n"
      "\t\t\t\t\tX  Обрыв дымового шлейфа\r\n"
      "\t\t\t\t\tX <СРАБАТЫВАНИЕ> Сработка дыма Дым\r\n"
      "1\t6\t" + GetEquipmentTypeName(Row(0, 24)) + "\tО\t\t\t2\t0\t0\r\n"
      "\t\t\t\t\t1. X  <СРАБАТЫВАНИЕ>\r\n"
      "\t\t\t\t\t3. _ Склад \r\n"
      "2\t7\t" + GetEquipmentTypeName(Row(0, 17)) + "\t\t\tСигн.: 0  Пункт: 7\t0\t0\t0\r\n"
      "3\t8\t" + GetEquipmentTypeName(Row(0, 22)) + "\t\t\tЗона: 5  Расположение: левый\t0\t0\t0\r\n"
      "4\t9\t" + GetEquipmentTypeName(Row(0, 32)) + "\t\t\t\t0\t0\t0\r\n"
      "\t\t\t\t\t1. ОХР  \r\n"
      "\t\t\t\t\t2. ПОЖ  \r\n"
      "\t\t\t\t\t3. СОГЛ Клапан <ВКЛЮЧЕНО>\r\n";
  EXPECT_EQ(text, expected);
}

TEST_F(EditorTable, GatekeeperNumbersAliasesAcrossSubordinateControllers) {
  // Two subordinate controllers, three call units each (and a relay unit).
  Add(Row(0, 8, 0, 0, 0, 4));
  // LEFT 4 of the controller row above claims the four rows after it, 1 to 4; LEFT 3 of row 5
  // claims 6 to 8. The addresses 11 to 24 reappear after the star in the translate lines.
  Add(Row(1, 22, 0, 0, 0, 0, 0, 11));
  Add(Row(2, 22, 0, 0, 0, 0, 0, 12));
  // The TYPE 26 row gets the fixed number 00 after the prefix and uses up no running number: the
  // rows around it become 702 and 703. The running number is not restarted for the second
  // controller, which begins at 804.
  Add(Row(3, 26, 0, 0, 0, 0, 0, 13));
  Add(Row(4, 22, 0, 0, 0, 0, 0, 14));
  Add(Row(5, 8, 0, 0, 0, 3));
  Add(Row(6, 22, 0, 0, 0, 0, 0, 21));
  Add(Row(7, 22, 0, 0, 0, 0, 0, 22));
  Add(Row(8, 22, 0, 0, 0, 0, 0, 23));
  Add(Row(9, 22, 0, 0, 0, 0, 0, 24));  // behind no controller
  data_.Legends.Add(1, 0, "АОЗ 1");
  std::vector<std::string> prefixes = {"7", "8"};
  std::vector<std::string> defaults;
  std::string text;
  ASSERT_TRUE(editors::GatekeeperConfig(
      data_,
      [&](std::string& prefix) {
        // The offered value has to be recorded before it is overwritten. On the second call it is
        // the previous answer, "7".
        defaults.push_back(prefix);
        // The entry was just pushed, so size() - 1 is the index of this call. There are two
        // prefixes for two controllers; a third call would read past the end.
        prefix = prefixes[defaults.size() - 1];
        return true;
      },
      &text));
  EXPECT_EQ(defaults, (std::vector<std::string>{"", "7"}));
  EXPECT_EQ(text,
            "  alias \"701\"; // АОЗ 1\r\n  alias \"702\"; // \r\n  alias \"700\"; // \r\n  alias \"703\"; // \r\n"
            "  alias \"804\"; // \r\n  alias \"805\"; // \r\n  alias \"806\"; // \r\n\r\n"
            "  translate incoming callee alias \"701\" to \"1*11\"; // АОЗ 1\r\n"
            "  translate incoming callee alias \"702\" to \"1*12\"; // \r\n"
            "  translate incoming callee alias \"700\" to \"1*13\"; // \r\n"
            "  translate incoming callee alias \"703\" to \"1*14\"; // \r\n"
            "  translate incoming callee alias \"804\" to \"1*21\"; // \r\n"
            "  translate incoming callee alias \"805\" to \"1*22\"; // \r\n"
            "  translate incoming callee alias \"806\" to \"1*23\"; // \r\n\r\n"
            "  translate outgoing caller alias \"1*11*0\" to \"701\"; // АОЗ 1\r\n"
            "  translate outgoing caller alias \"1*12*0\" to \"702\"; // \r\n"
            "  translate outgoing caller alias \"1*13*0\" to \"700\"; // \r\n"
            "  translate outgoing caller alias \"1*14*0\" to \"703\"; // \r\n"
            "  translate outgoing caller alias \"1*21*0\" to \"804\"; // \r\n"
            "  translate outgoing caller alias \"1*22*0\" to \"805\"; // \r\n"
            "  translate outgoing caller alias \"1*23*0\" to \"806\"; // \r\n");
  // Cancel ends it; no call units give no text.
  EXPECT_FALSE(editors::GatekeeperConfig(data_, [](std::string&) { return false; }, &text));
  // The controller claims one row, but that row is no call unit. The call still succeeds, and
  // text, which the test does not clear itself, must come back empty.
  editors::TableEditorData empty(-1, 0, true);
  ASSERT_TRUE(empty.Table.SetRow(Row(0, 8, 0, 0, 0, 1)));
  ASSERT_TRUE(empty.Table.SetRow(Row(1, 1)));
  ASSERT_TRUE(editors::GatekeeperConfig(empty, [](std::string&) { return true; }, &text));
  EXPECT_TRUE(text.empty());
}

TEST_F(EditorTable, BulkSettingsOfTheContactHubs) {
  // LEFT 0x07 puts channels 1 to 3 in use. Of the names with "кв." only channel 1 qualifies, so
  // RIGHT goes from 0x84 to 0x85 and back; bits 0x04 and 0x80 must survive both calls.
  Add(Row(0, 3, 0, 0, 0, 0x07, 0x84));
  Add(Row(1, 3, 0, 0, 0, 0x01, 0x60));
  Add(Row(2, 1, 0, 0, 0, 0x01, 0x00));
  data_.Legends.Add(0, 1, "кв. 12");
  data_.Legends.Add(0, 2, "подвал");
  data_.Legends.Add(0, 4, "кв. 14");  // channel 4 not in use
  data_.Legends.Add(2, 1, "кв. 1");   // not a hub
  // Filling the table may leave it marked as changed; clearing the mark ties what is seen
  // afterwards to the call under test.
  data_.Table.SetModified(false);
  editors::ApplyFireFlagByName(data_, "кв.", true);
  EXPECT_EQ(data_.Table.at(0).RIGHT, 0x85);
  EXPECT_EQ(data_.Table.at(2).RIGHT, 0x00);
  EXPECT_TRUE(data_.Table.IsModified());
  editors::ApplyFireFlagByName(data_, "кв.", false);
  EXPECT_EQ(data_.Table.at(0).RIGHT, 0x84);
  data_.Table.SetModified(false);
  editors::ApplyFireFlagByName(data_, "", true);
  EXPECT_FALSE(data_.Table.IsModified());
  // The filter value replaces the bit pair 0x60 instead of being added to it: 0x84 becomes 0xA4
  // and 0x60 becomes 0x20.
  editors::ApplyHubFilters(data_, 0x20);
  EXPECT_EQ(data_.Table.at(0).RIGHT, 0xA4);
  EXPECT_EQ(data_.Table.at(1).RIGHT, 0x20);
  EXPECT_EQ(data_.Table.at(2).RIGHT, 0x00);
  EXPECT_TRUE(data_.Table.IsModified());
}

// A connection of a given kind that records the blocks written to it and
// answers every read with two bytes 0x12, 0x02; its table rows are those of
// `rows` (the editor's, as the controller holds them).
class RecordingConnection final : public TZVDConnection {
 public:
  // Sets the base class's state directly, so the object counts as connected without any call to
  // Open or Connect.
  explicit RecordingConnection(int32_t kind) {
    kind_ = kind;
    connected_ = 1;
  }
  bool ReadBlock(uint8_t command, uint8_t* buffer, int32_t count, int32_t) override {
    reads.push_back(command);
    for (int32_t i = 0; i < count; ++i) buffer[i] = i == 0 ? 0x12 : 0x02;
    return true;
  }
  bool WriteBlock(uint8_t command, const uint8_t* data, int32_t count, int32_t) override {
    // Copies the bytes, because the caller's buffer need not outlive the call.
    writes.emplace_back(command, std::vector<uint8_t>(data, data + count));
    return true;
  }
  bool Transact(const uint8_t*, int32_t, uint8_t*, int32_t, int32_t) override { return false; }
  bool DirectLineCommand(uint8_t, uint8_t, uint8_t, uint16_t*, uint16_t*) override { return false; }
  bool SetPortString(const std::string&) override { return true; }
  bool Open() override { return true; }
  bool Close() override { return true; }
  bool Connect() override { return true; }
  // The count is reported only after every row was found; a missing row, or no table set, fails
  // with 0 rows read.
  bool ReadTable(SZvdRow* out, int32_t first_row, int32_t count, int32_t* rows_read, bool) override {
    *rows_read = 0;
    for (int32_t i = 0; i < count; ++i)
      if (!rows || !rows->GetRow(first_row + i, &out[i])) return false;
    *rows_read = count;
    return true;
  }
  std::vector<uint8_t> reads;
  std::vector<std::pair<uint8_t, std::vector<uint8_t>>> writes;
  // Not owned. It has to be set before anything that reads the table, and the list must outlive
  // its use here.
  const TZVDList* rows = nullptr;
};

TEST_F(EditorTable, PollOffOfTheLineInterfaceUnitIsRefusedOverTheTelephoneLine) {
  Add(Row(0, 9, 0x10));
  Add(Row(1, 1, 0x10));
  RecordingConnection telephone(2);
  telephone.rows = &data_.Table;
  // Command 48 is the poll-off, 0x30. A refusal must leave no trace: nothing written and STATE
  // unchanged in the editor's table.
  EXPECT_FALSE(editors::SendRowCommand(data_, telephone, 0, 48));
  EXPECT_TRUE(telephone.writes.empty());
  EXPECT_EQ(data_.Table.at(0).STATE, 0x10);
  // Other rows, other commands and other kinds are sent.
  EXPECT_TRUE(editors::SendRowCommand(data_, telephone, 1, 48));
  EXPECT_EQ(data_.Table.at(1).STATE, 0x30);
  RecordingConnection serial(0);
  // The connection reads the very table being edited, where STATE is still 0x10, so the 0x30 seen
  // afterwards was put there by the command's own handling.
  serial.rows = &data_.Table;
  EXPECT_TRUE(editors::SendRowCommand(data_, serial, 0, 48));
  ASSERT_EQ(serial.writes.size(), 1u);
  EXPECT_EQ(serial.writes[0].first, 65);
  // The block is the row number followed by the command, sent under block command 65.
  EXPECT_EQ(serial.writes[0].second, (std::vector<uint8_t>{0, 48}));
  EXPECT_EQ(data_.Table.at(0).STATE, 0x30);
}

TEST_F(EditorTable, LoopDetailsOnlyFromLineBusControllersAbove389) {
  Add(Row(0, 29, 0, 0, 0x05));
  data_.LoopDetails["A0C3"] = 1;  // an entry of an earlier read goes
  RecordingConnection old_controller(0);
  old_controller.SetVersionNumber(389);
  // Version 389 is just below the limit. The stale entry is dropped all the same, so old details
  // cannot linger beside a controller that gives none.
  editors::ReadLoopDetails(data_, old_controller, 0, 29, 0x05);
  EXPECT_TRUE(data_.LoopDetails.empty());
  EXPECT_TRUE(old_controller.writes.empty());
  RecordingConnection controller(0);
  controller.SetVersionNumber(390);
  editors::ReadLoopDetails(data_, controller, 0, 29, 0x05);
  // Mask 0x05 asks for loops 1 and 3 only, one write for each. The canned answer 0x12, 0x02 is
  // taken low byte first, hence 0x0212.
  EXPECT_EQ(data_.LoopDetails, (editors::LoopDetailMap{{"A0C1", 0x0212}, {"A0C3", 0x0212}}));
  ASSERT_EQ(controller.writes.size(), 2u);
  EXPECT_EQ(controller.writes[1].second, (std::vector<uint8_t>{0, 3}));
  // A type without loops asks nothing.
  editors::ReadLoopDetails(data_, controller, 0, 1, 0xFF);
  EXPECT_EQ(controller.writes.size(), 2u);
}

}  // namespace
