// The key-fob tile's state and texts: status messages with and without
// acceleration, the EPROM data views, the CSV line, the typed-text checks,
// the countdowns of a tick, the layout; the link test's key-fob levels; the
// fob EPROM requests of the task queue.

#include "radio/fobs/key_fob_tile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "foundation/number_text.h"
#include "radio/counters/link_test.h"
#include "radio/packet_format.h"
#include "radio/task_queue.h"
#include "support/temp_dir.h"

namespace {

// Fills in the length first and the checksum after it, in the placeholder bytes at both ends.
// Level and source belong to the reception and not to the bytes, so they are set separately; a
// tile takes its route from them.
BUFFER_PACKET FobTestPacket(std::vector<uint8_t> bytes, uint8_t level = 120) {
  bytes[0] = static_cast<uint8_t>(bytes.size());
  radio::SetPacketCrc(bytes);
  BUFFER_PACKET p;
  p.SetPacket(bytes);
  p.Info.Level = level;
  p.Info.Source = 3;
  return p;
}

// One-digit values show that the texts pad with zeros: 07:05:09 03/12. Month 11 is December, as
// std::tm counts from 0.
std::tm FobTestTime() {
  std::tm t{};
  t.tm_hour = 7;
  t.tm_min = 5;
  t.tm_sec = 9;
  t.tm_mday = 3;
  t.tm_mon = 11;
  return t;
}

}  // namespace

TEST(KeyFobTile, StatusMessagesSetNumberAccelerationButtonsAndTheCsvLine) {
  radio_fobs::KeyFobTile tile;
  const auto shown = tile.ShowMessage(FobTestPacket({0, '9', 0x2C, 0x01, 0, 0, 0xE0, 0x02, 0x40, 0}), FobTestTime());
  EXPECT_TRUE(shown.accelerometer);
  EXPECT_EQ(tile.number, 300u);
  EXPECT_EQ(tile.route.Source, 3);
  EXPECT_EQ(tile.xyz[0], -32);
  // A pressed button is stored as 3, the number of ticks it still has to run, and not as a plain
  // flag.
  EXPECT_EQ(tile.button1, 3);
  EXPECT_EQ(tile.button2, 0);
  EXPECT_TRUE(tile.led_on);
  EXPECT_EQ(tile.CsvLine(), "07:05:09 03/12;120;" + radio_fobs::KeyFobLevelText(120) + ";-32;2;64;\r\n");

  // Length 9: no acceleration, three fields only.
  tile.ShowMessage(FobTestPacket({0, ':', 0x2C, 0x01, 0, 0, 0, 0, 0}, 0), FobTestTime());
  EXPECT_FALSE(tile.accelerometer);
  EXPECT_EQ(tile.xyz[0], 0);
  EXPECT_EQ(tile.button1, 0);
  EXPECT_EQ(tile.button2, 3);
  EXPECT_EQ(tile.CsvLine(), "07:05:09 03/12;0;-беск. дБ;\r\n");
}

TEST(KeyFobTile, BothButtonsEndThePromptButNotTheRenumberingBlink) {
  radio_fobs::KeyFobTile tile;
  // Both blinks run together but in opposite phase: on odd ticks the red picture is shown and the
  // number label is hidden.
  tile.StartRenumbering();
  tile.StartPending();
  tile.Tick();
  EXPECT_FALSE(tile.id_visible);
  EXPECT_TRUE(tile.red_visible);  // blink 1: odd
  tile.Tick();
  EXPECT_FALSE(tile.red_visible);
  const auto shown = tile.ShowMessage(FobTestPacket({0, ';', 1, 0, 0, 0, 0, 0, 0}), FobTestTime());
  EXPECT_TRUE(shown.pending_cleared);
  EXPECT_FALSE(tile.pending);
  EXPECT_TRUE(tile.renumbering);
  // This is the third tick, an odd one, so the label is hidden again. Just the arrival of the new
  // number through SetNumber ends this blink and leaves the label visible.
  tile.Tick();
  EXPECT_FALSE(tile.id_visible) << "the number label keeps blinking";
  tile.SetNumber(77);
  EXPECT_TRUE(tile.id_visible);
  EXPECT_FALSE(tile.renumbering);
  EXPECT_EQ(tile.number, 77u);
}

TEST(KeyFobTile, TheLightStaysThreeTicksAndTheButtonsCountDown) {
  radio_fobs::KeyFobTile tile;
  tile.ShowMessage(FobTestPacket({0, ';', 1, 0, 0, 0, 0, 0, 0}), FobTestTime());
  int lit = 0;
  // The light is checked before each tick, so it counts as lit for i = 0, 1 and 2 and the third
  // tick turns it off. The other three ticks show that the button counters stop at 0 and don't
  // wrap.
  for (int i = 0; i < 6; ++i) {
    if (tile.led_on) ++lit;
    tile.Tick();
  }
  EXPECT_EQ(lit, 3);
  EXPECT_EQ(tile.button1, 0);
  EXPECT_EQ(tile.button2, 0);
}

TEST(KeyFobTile, EpromDataViews) {
  struct Case {
    std::vector<uint8_t> packet;
    const char* title;
    std::vector<std::string> lines;
  };
  // Byte 6 is the address, byte 7 the count, and the data starts at byte 8. Address 5 with one
  // byte is a period and 17 with seven a calibration; the other cases are listed byte by byte. F0
  // FF is 0xFFF0, so -16. A first calibration byte of 0xFF means none was made, whatever follows.
  // Labels run on past 0xFF to 0x100.
  const std::vector<Case> cases = {
      {{0, 'O', 1, 0, 0, 0, 5, 1, 255, 0}, "Период", {"0 сек"}},
      {{0, 'O', 1, 0, 0, 0, 5, 1, 30, 0}, "Период", {"30 сек"}},
      {{0, 'O', 1, 0, 0, 0, 17, 7, 90, 0x10, 0x00, 0xF0, 0xFF, 0x05, 0x00, 0}, "Калибровка", {"X=16", "Y=-16", "Z=5"}},
      {{0, 'O', 1, 0, 0, 0, 17, 7, 0xFF, 1, 2, 3, 4, 5, 6, 0}, "Калибровка", {"Не проводилась..."}},
      {{0, 'O', 1, 0, 0, 0, 0xFE, 3, 0xAB, 0x01, 0x00, 0}, "EPROM", {"[0xFE]=AB", "[0xFF]=01", "[0x100]=00"}},
      // A count byte promising more than the packet holds: only what it holds.
      {{0, 'O', 1, 0, 0, 0, 0, 48, 0x11, 0x22, 0}, "EPROM", {"[0x00]=11", "[0x01]=22"}},
  };
  for (const Case& c : cases) {
    const auto view = radio_fobs::KeyFobEpromData(FobTestPacket(c.packet).Bytes());
    EXPECT_EQ(view.title, c.title);
    EXPECT_EQ(view.lines, c.lines) << c.title;
  }
}

TEST(KeyFobTile, TypedTextChecks) {
  // Period: "0" goes as 255, "255" is not taken.
  EXPECT_EQ(radio_fobs::KeyFobPeriodToSend("0"), uint8_t{255});
  EXPECT_EQ(radio_fobs::KeyFobPeriodToSend("254"), uint8_t{254});
  // 255 is what stands for 0 on the fob, so taking it as typed would set another period than the
  // operator asked for.
  EXPECT_EQ(radio_fobs::KeyFobPeriodToSend("255"), std::nullopt);
  EXPECT_EQ(radio_fobs::KeyFobPeriodToSend("-1"), std::nullopt);
  // The whole text has to be a number; a valid start such as the 5 isn't enough.
  EXPECT_EQ(radio_fobs::KeyFobPeriodToSend("5s"), std::nullopt);
  // An EPROM read of 1..48 bytes.
  EXPECT_EQ(radio_fobs::KeyFobEpromReadCount("48"), uint8_t{48});
  EXPECT_EQ(radio_fobs::KeyFobEpromReadCount("49"), std::nullopt);
  EXPECT_EQ(radio_fobs::KeyFobEpromReadCount("0"), std::nullopt);
  EXPECT_EQ(radio_fobs::KeyFobEpromAddress("256"), std::nullopt);
  EXPECT_EQ(radio_fobs::KeyFobNewNumber("abc"), std::nullopt) << "a slip does not renumber the fob to 0";
  // Spaces around the number are ignored, and the range is that of an unsigned 32-bit number:
  // 4000000000 wouldn't fit a signed one.
  EXPECT_EQ(radio_fobs::KeyFobNewNumber(" 4000000000 "), 4000000000u);
  // 0 is a valid number, so a refusal has to be an empty optional and can't be reported as 0.
  EXPECT_EQ(radio_fobs::KeyFobNewNumber("0"), 0u);
  // The axis letter gives the address: two bytes per axis from 18 on, so Z is at 22. Lines that
  // aren't an axis give nothing, which keeps other EPROM lists from being edited as calibration.
  const auto z = radio_fobs::KeyFobCalibrationLineOf("Z=-12");
  ASSERT_TRUE(z);
  EXPECT_EQ(z->address, 22);
  EXPECT_EQ(z->number, "-12");
  EXPECT_FALSE(radio_fobs::KeyFobCalibrationLineOf("Не проводилась..."));
  EXPECT_FALSE(radio_fobs::KeyFobCalibrationLineOf("[0x00]=11"));
  EXPECT_EQ(radio_fobs::KeyFobCalibrationRecord(-2), (std::array<uint8_t, 2>{0xFE, 0xFF}));
}

TEST(KeyFobTile, AxisTextsBarsSignalAndLayout) {
  // Units of G with the user's decimal separator (a comma on a Russian
  // desktop).
  const std::string point(1, foundation::SystemDecimalSeparator());
  EXPECT_EQ(radio_fobs::KeyFobAxisText('X', -32, true), "X=-0" + point + "5 g");
  EXPECT_EQ(radio_fobs::KeyFobAxisText('X', -32, false), "X=-32");
  EXPECT_EQ(radio_fobs::KeyFobAxisText('Y', 64, true), "Y=1" + point + "0 g");
  // -1 / 64 is about -0.016 and rounds to zero; the text then drops the minus sign.
  EXPECT_EQ(radio_fobs::KeyFobAxisText('Z', -1, true), "Z=0" + point + "0 g");
  // -32 in a box of 64 rows: a quarter of the half height below the middle.
  EXPECT_EQ(radio_fobs::KeyFobBarEnd(64, -32), 32 + 8);
  // 127 * 32 / 128 is 31.75, cut to 31, so the longest upward bar still ends inside the box, at
  // row 1.
  EXPECT_EQ(radio_fobs::KeyFobBarEnd(64, 127), 32 - 31);
  EXPECT_EQ(radio_fobs::KeyFobSignalPicture(102), 5);
  EXPECT_EQ(radio_fobs::KeyFobSignalPicture(101), 4);
  EXPECT_EQ(radio_fobs::KeyFobSignalPicture(0), 1);
  // A client narrower than a tile: one column.
  const auto second = radio_fobs::KeyFobTilePosition(1, 250, 132, 100, 0);
  EXPECT_EQ(second.left, 4);
  EXPECT_EQ(second.top, 140 + 8);
  // With 600 there is room beside the first tile: 4 + 250 + 8 = 262. The scroll position of 10 is
  // subtracted from the top, 8 - 10 = -2.
  const auto beside = radio_fobs::KeyFobTilePosition(1, 250, 132, 600, 10);
  EXPECT_EQ(beside.left, 262);
  EXPECT_EQ(beside.top, -2);
}

TEST(KeyFobTile, CsvLinesAreAppended) {
  testsupport::TempDir dir;
  ASSERT_TRUE(radio_fobs::AppendKeyFobCsv(dir.path(), 300, "a;\r\n"));
  // The second call must keep the first line. The file is read back in binary so that the line
  // ends are compared as written.
  ASSERT_TRUE(radio_fobs::AppendKeyFobCsv(dir.path(), 300, "b;\r\n"));
  std::ifstream in(dir.File("300.csv"), std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  EXPECT_EQ(all.str(), "a;\r\nb;\r\n");
  // A missing folder isn't created; the call reports failure.
  EXPECT_FALSE(radio_fobs::AppendKeyFobCsv(dir.File("missing/folder"), 300, "c;\r\n"));
}

TEST(KeyFobLinkTest, LevelsUpToTheSetCount) {
  radio_counters::BLOCKTEST t;
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(radio_counters::StoreKeyFobLevel(t, static_cast<uint8_t>(100 + i), 3, true, 1));
  // With the limit switched on, a fourth level is refused and the stored ones stay as they are, so
  // the mean is (100 + 101 + 102) / 3 = 101. The last check passes false for the limit, and the
  // same level is taken.
  EXPECT_FALSE(radio_counters::StoreKeyFobLevel(t, 99, 3, true, 1));
  EXPECT_EQ(t.Count, 3);
  EXPECT_EQ(radio_counters::LinkTestRxListText(t, false), "100;101;102;");
  EXPECT_EQ(radio_counters::LinkTestMeanRxText(t, false), "101");
  EXPECT_EQ(radio_counters::LinkTestMeanTxText(t, false), "") << "a fob reports no transmission level";
  EXPECT_TRUE(radio_counters::StoreKeyFobLevel(t, 99, 3, false, 1));
}

TEST(KeyFobRequests, EpromReadAndWriteOfAFob) {
  radio::RadioTaskQueue q;
  // A count outside 1..48 queues nothing and returns null, so a caller has to check the pointer
  // before using it.
  EXPECT_EQ(q.QueueKeyFobEpromRead(TTDVE{}, 300, 0, 49), nullptr);
  EXPECT_EQ(q.QueueKeyFobEpromRead(TTDVE{}, 300, 0, 0), nullptr);
  radio::RF_TASK* read = q.QueueKeyFobEpromRead(TTDVE{}, 300, 17, 7);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->text, "Запрос в EPROM брелка ...");
  EXPECT_EQ(read->Type(), 'e');
  EXPECT_EQ(read->Addressee(), 300u);
  EXPECT_EQ(read->packet[10], 17);
  EXPECT_EQ(read->packet[11], 7);
  const uint8_t record[2] = {0xFE, 0xFF};
  radio::RF_TASK* write = q.QueueKeyFobEpromWrite(TTDVE{}, 300, 22, record);
  ASSERT_NE(write, nullptr);
  EXPECT_EQ(write->text, "Запись в EPROM брелка ...");
  EXPECT_EQ(write->Type(), 'E');
  // Twelve bytes up to and including the count, two data bytes and the closing checksum byte make
  // 15.
  EXPECT_EQ(write->packet[0], 15);
  EXPECT_EQ(write->packet[10], 22);
  EXPECT_EQ(write->packet[11], 2);
  EXPECT_EQ(write->packet[12], 0xFE);
  EXPECT_EQ(write->packet[13], 0xFF);
  EXPECT_FALSE(write->retrans.Enabled);
}
