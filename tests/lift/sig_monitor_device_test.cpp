// The signal monitor's sampling against the simulated block on an
// in-memory controller line: the ring of 640 columns, a failed lift
// controller query that keeps the column, stop and clear, and the signal
// file with its group word and short files.

#include <gtest/gtest.h>

#include <string>

#include "lift/sig_monitor.h"
#include "lift/sig_names.h"
#include "support/temp_dir.h"
#include "zfr_fixture.h"

namespace {

using lifttest::ZfrOnLine;

class SigMonitorOnLine : public ZfrOnLine {
 protected:
  void SetUp() override {
    // The base fixture's set-up has to be called by hand, because this override replaces it.
    ZfrOnLine::SetUp();
    SigNamesFilePath = dir.File("SigNames.ini");
  }
  testsupport::TempDir dir;
};

// A view of the string's own bytes, with no copy: the string must live until the call that reads
// the span has finished. A temporary passed within the same expression does.
std::span<const uint8_t> SigSpan(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

TEST_F(SigMonitorOnLine, LiftSignalsFillTheRingAndWrapAfter640Ticks) {
  lift::SigMonitor mon(lifttest::kAddress, 1);
  EXPECT_EQ(mon.Caption(), "Сигналы лифта: Адрес5");
  EXPECT_EQ(mon.strips[0].name, "X6.2: " + GetSignalName(1, 0));
  EXPECT_EQ(mon.strips[7].hint, "X9.1  X9.2");
  EXPECT_EQ(mon.strips[9].name, "Большая скорость");
  // A tick before Start returns false and doesn't use up a column: after the first recorded tick
  // the position is 1.
  EXPECT_FALSE(mon.Tick());  // not recording
  With([](sim::ZfrState& s) {
    // The two bytes set four signals in all, which appear as ones in strips 0, 2, 7 and 8.
    s.speed2 = 0x05;    // low speed and TO
    s.lk_state = 0x84;  // SIG0 and FS
  });
  mon.Start();
  ASSERT_TRUE(mon.Tick());
  EXPECT_EQ(mon.status, "OK");
  EXPECT_EQ(mon.column, 1);
  EXPECT_EQ(mon.strips[3].cursor, 1);
  const int expected[10] = {1, 0, 1, 0, 0, 0, 0, 1, 1, 0};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(mon.strips[static_cast<size_t>(i)].samples[0], expected[i]) << i;
  // With the tick above this makes 640, so the last one fills column 639 and the position returns
  // to 0.
  for (int t = 1; t < 640; ++t) ASSERT_TRUE(mon.Tick()) << t;
  EXPECT_EQ(mon.column, 0);
  EXPECT_EQ(mon.strips[0].cursor, 0);
  // Changing the input after the wrap tells new samples from old: column 0 turns to 0 while column
  // 1 keeps its 1 from the first round.
  With([](sim::ZfrState& s) { s.speed2 = 0; });
  ASSERT_TRUE(mon.Tick());
  EXPECT_EQ(mon.strips[0].samples[0], 0);  // column 0 overwritten
  EXPECT_EQ(mon.strips[0].samples[1], 1);

  mon.Stop();
  EXPECT_FALSE(mon.recording);
  for (const auto& s : mon.strips) {
    // The position is 1 after the extra tick, so that is the column Stop blanks in all strips; a
    // cursor of -1 means none is shown.
    EXPECT_EQ(s.samples[1], 0);
    EXPECT_EQ(s.cursor, -1);
  }
  mon.Clear();
  EXPECT_EQ(mon.column, 0);
  // Column 200 held ones from the first round, so a zero sum there shows that Clear reaches beyond
  // the current column.
  for (const auto& s : mon.strips) EXPECT_EQ(s.samples[0] + s.samples[200], 0);
}

TEST_F(SigMonitorOnLine, AFailedQueryKeepsTheColumn) {
  lift::SigMonitor mon(lifttest::kAddress, 0);
  mon.Start();
  ASSERT_TRUE(mon.Tick());
  With([](sim::ZfrState& s) {
    s.speed2 = 0x01;
    // The block itself still answers, so its samples are already stored in column 1 when the lift
    // controller query fails. The position stays, and the next successful tick would write the
    // same column again.
    s.lk_present = false;
  });
  EXPECT_FALSE(mon.Tick());
  EXPECT_EQ(mon.status, "Не удалось опросить ЛК");
  EXPECT_EQ(mon.column, 1);
  EXPECT_EQ(mon.strips[8].samples[1], 1);  // the controller's samples stay
  // Now the block is silent too. The status names КС although ЛК is still absent, so КС is asked
  // first and its failure ends the tick.
  With([](sim::ZfrState& s) { s.answers_left = 0; });
  EXPECT_FALSE(mon.Tick());
  EXPECT_EQ(mon.status, "Не удалось опросить КС");
  EXPECT_EQ(mon.column, 1);
}

TEST_F(SigMonitorOnLine, ButtonsGroupAndTheSignalFile) {
  lift::SigMonitor mon(lifttest::kAddress, 0);
  mon.SetGroup(lift::SigGroup::kButtons);
  EXPECT_EQ(mon.Caption(), "Сигналы КС: Адрес 5");
  EXPECT_EQ(mon.strips[4].name, "X5.1 X5.6: Шлейф 1");
  EXPECT_EQ(mon.strips[9].hint, "Охрана OHR6");
  With([](sim::ZfrState& s) {
    // Bits 0 and 7 of both bytes give ones in strips 0, 1, 8 and 9.
    s.inputs1 = 0x81;  // lift call, loop 5
    s.inputs2 = 0x81;  // lid button, test loop
  });
  mon.Start();
  ASSERT_TRUE(mon.Tick());
  const int expected[10] = {1, 1, 0, 0, 0, 0, 0, 0, 1, 1};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(mon.strips[static_cast<size_t>(i)].samples[0], expected[i]) << i;

  const std::string file = mon.FileBytes();
  ASSERT_EQ(file.size(), 6404u);
  // The length is passed because the literal contains zero bytes, which would otherwise end the
  // string after the first byte. The group word is little-endian.
  EXPECT_EQ(file.substr(0, 4), std::string("\x01\0\0\0", 4));
  EXPECT_EQ(file[4], 1);
  // Strips follow one another whole, so strip 9 begins at 4 + 9 * 640 = 5764.
  EXPECT_EQ(file[4 + 9 * 640], 1);

  // No group is set here, so the group and the strip names checked below must follow from the
  // file.
  lift::SigMonitor other(lifttest::kAddress, 0);
  ASSERT_TRUE(other.ReadFile(SigSpan(file)));
  EXPECT_EQ(other.group, lift::SigGroup::kButtons);
  EXPECT_EQ(other.strips[2].name, "X3.5 X3.6: Вызов РЗЛ подвала");
  EXPECT_EQ(other.strips[9].samples, mon.strips[9].samples);

  // A short file fills what it reaches; the rest stays.
  lift::SigMonitor partial(lifttest::kAddress, 0);
  partial.strips[5].samples[3] = 1;
  // 654 bytes: the group word, all of strip 0 and the first ten samples of strip 1. The mark set
  // in strip 5 lies beyond that and must survive.
  std::string cut = std::string(4, '\0') + std::string(640, '\1') + std::string(10, '\1');
  ASSERT_TRUE(partial.ReadFile(SigSpan(cut)));
  EXPECT_EQ(partial.group, lift::SigGroup::kLift);
  EXPECT_EQ(partial.strips[0].samples[639], 1);
  EXPECT_EQ(partial.strips[1].samples[9], 1);
  EXPECT_EQ(partial.strips[1].samples[10], 0);
  EXPECT_EQ(partial.strips[5].samples[3], 1);
  // Three bytes can't hold the group word, so the read is refused.
  EXPECT_FALSE(partial.ReadFile(SigSpan(std::string(3, '\0'))));
}

// Dots and slashes become underscores, colons become hyphens, and spaces stay.
TEST(SigFileName, DateTimeTextMadeSafe) {
  EXPECT_EQ(lift::MakeFileNameSafe("10.12.2026 18:20:00"), "10_12_2026 18-20-00");
  EXPECT_EQ(lift::MakeFileNameSafe("12/10/26 6:20 PM"), "12_10_26 6-20 PM");
}

}  // namespace
