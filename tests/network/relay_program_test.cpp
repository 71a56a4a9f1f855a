// Relay programs of the I/O block: the bytes of one relay in the five
// groups, the program table and which groups each program and kind show.

#include "network/relay_program.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <numeric>

namespace {

using namespace network;

// The block is five groups of four bytes, one byte per relay: relay r has its loop mask at r,
// program and kind at 4 + r, on time at 8 + r, flash on at 12 + r and flash off at 16 + r. Bytes
// 20 to 23 belong to none of them.
TEST(RelayProgram, LoadAndStoreTouchOnlyTheirRelay) {
  std::array<uint8_t, 24> block{};
  // Byte i holds 100 + i, so a loaded value names the place it came from: on_time 110 is byte 10,
  // which is 8 + 2.
  std::iota(block.begin(), block.end(), uint8_t{100});
  block[4 + 2] = 0xC5;  // relay 3: program 5, kind 3
  const RelaySettings s = LoadRelay(block, 2);
  EXPECT_EQ(s.loop_mask, 102);
  EXPECT_EQ(s.program, 5);
  EXPECT_EQ(s.kind, 3);
  EXPECT_EQ(s.on_time, 110);
  EXPECT_EQ(s.flash_on, 114);
  EXPECT_EQ(s.flash_off, 118);

  RelaySettings edited;
  edited.loop_mask = 0x81;
  edited.program = 1;
  edited.kind = 2;
  edited.on_time = 255;
  edited.flash_on = 0;
  edited.flash_off = 100;
  std::array<uint8_t, 24> out = block;
  StoreRelay(out, 1, edited);
  for (size_t i = 0; i < out.size(); ++i) {
    // Relay 1 owns bytes 1, 5, 9, 13 and 17. Byte 21 fits the same step of four but lies past the
    // groups, so it must stay unchanged too.
    if (i % 4 == 1 && i < 20) continue;
    EXPECT_EQ(out[i], block[i]) << "byte " << i;
  }
  EXPECT_EQ(out[1], 0x81);
  EXPECT_EQ(out[5], 2 * 64 + 1);
  EXPECT_EQ(out[9], 255);
  EXPECT_EQ(out[13], 0);
  EXPECT_EQ(out[17], 100);
  // A short block or a relay outside 0..3 is left alone.
  std::array<uint8_t, 19> shorter{};
  // The five groups need 20 bytes. With 19 nothing is written, not even the first byte, which
  // would fit.
  StoreRelay(shorter, 0, edited);
  EXPECT_EQ(shorter[0], 0);
  StoreRelay(out, 4, RelaySettings{});
  EXPECT_EQ(out[1], 0x81);
  // A program number beyond the list is stored back as it came.
  block[4] = 0x54;  // kind 1, program 20
  // 0x54 is 1 * 64 + 20. The copy in out still has 104 at this byte, so the check below passes
  // only if the store really writes.
  RelaySettings odd = LoadRelay(block, 0);
  StoreRelay(out, 0, odd);
  EXPECT_EQ(out[4], 0x54);
}

// The kind matters only for programs that show the kind group: in program 5, kind 1 adds the on
// time, kind 2 the flash times and kind 3 both, while program 6 shows no times even with kind 3.
// Numbers outside the table, -1 and 40, show the loops and "..." as help.
TEST(RelayProgram, GroupsShownByProgramAndKind) {
  struct Case {
    int program, kind;
    bool loops, kind_group, on_time, flash_on;
    const char* help;
  };
  const Case cases[] = {
      {0, 3, false, false, false, false, "Реле включается/выключается по команде из ЦДП..."},
      {1, 1, false, false, false, false, "Реле включается при поднесении ключей контроля доступа..."},
      {2, 0, true, true, false, false, "Реле включается при появлении тревоги..."},
      {5, 1, true, true, true, false, "Реле включается после взятия на охрану..."},
      {5, 2, true, true, false, true, "Реле включается после взятия на охрану..."},
      {5, 3, true, true, true, true, "Реле включается после взятия на охрану..."},
      {6, 3, true, false, false, false, "Реле мигает при взятии, включается после взятия на охрану..."},
      {12, 3, true, false, false, false, "Мигает 1 Гц при тревоге или невзятии..."},
      {-1, 3, true, false, false, false, "..."},
      {40, 1, true, false, false, false, "..."},
  };
  for (const Case& c : cases) {
    const RelayLayout l = RelayLayoutOf(c.program, c.kind);
    EXPECT_EQ(l.loops, c.loops) << c.program << "/" << c.kind;
    EXPECT_EQ(l.kind, c.kind_group) << c.program << "/" << c.kind;
    EXPECT_EQ(l.on_time, c.on_time) << c.program << "/" << c.kind;
    EXPECT_EQ(l.flash_on, c.flash_on) << c.program << "/" << c.kind;
    // Both flash groups appear together, so one column of the table serves for both.
    EXPECT_EQ(l.flash_off, c.flash_on) << c.program << "/" << c.kind;
    EXPECT_EQ(l.help, c.help);
  }
  EXPECT_STREQ(RelayProgram(8).name, "Срабатывание+Тревога");
  EXPECT_STREQ(RelaySwitchKindName(3), "Мигание на время");
  // An unknown kind gives an empty string, not a null pointer, which EXPECT_STREQ would tell
  // apart.
  EXPECT_STREQ(RelaySwitchKindName(4), "");
}

TEST(RelayProgram, FlashStepsAsSeconds) {
  EXPECT_EQ(RelayFlashText(3), "0.6");
  EXPECT_EQ(RelayFlashText(0), "0.3");
  EXPECT_EQ(RelayFlashText(7), "1.0");
  EXPECT_EQ(RelayFlashText(100), "10.3");
}

}  // namespace
