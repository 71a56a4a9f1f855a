// The tiles' rules: the ten remembered retransmitters in "Retrans", the
// task's time-out and caption, the master tile's looks, hint and timed
// deactivation.

#include "radio/frames/workbench_frames.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "foundation/fast_ini_file.h"
#include "radio/send_path.h"
#include "support/temp_dir.h"

namespace {

radio::RETRANS_ADDR FramesRoute(uint16_t number, uint8_t year, uint8_t zone) {
  return radio::MakeRetransAddr(number + (static_cast<uint32_t>(year) << 16), zone);
}

}  // namespace

TEST(RadioWorkbenchFrames, RecentRetransmitters) {
  testsupport::TempDir dir;
  TFastIniFile ini(dir.File("params.ini"));
  radio_frames::RecentRetrans recent;
  recent.Load(ini);
  EXPECT_EQ(recent.Count(), 0);
  EXPECT_EQ(recent.Get(0).Enabled, 0);

  // Ten remembered: 21-1 (zone 1) .. 21-10 (zone 10), most recent first.
  for (int n = 10; n >= 1; --n) recent.Save(FramesRoute(static_cast<uint16_t>(n), 21, static_cast<uint8_t>(n)), ini);
  ASSERT_EQ(recent.Count(), 10);
  EXPECT_EQ(ini.ReadString("Retrans", "Id1", ""), "21-1");
  EXPECT_EQ(ini.ReadString("Retrans", "Id10", ""), "21-10");

  // Position 5 (21-6) moves to the head; 21-1..21-5 shift down.
  recent.Save(FramesRoute(6, 21, 6), ini);
  EXPECT_EQ(ini.ReadString("Retrans", "Id1", ""), "21-6");
  EXPECT_EQ(ini.ReadString("Retrans", "Id2", ""), "21-1");
  EXPECT_EQ(ini.ReadString("Retrans", "Id6", ""), "21-5");
  EXPECT_EQ(ini.ReadString("Retrans", "Id7", ""), "21-7");

  // A new one with ten remembered drops the tenth (21-10).
  recent.Save(FramesRoute(99, 22, 3), ini);
  EXPECT_EQ(ini.ReadString("Retrans", "Id1", ""), "22-99");
  EXPECT_EQ(ini.ReadString("Retrans", "Id10", ""), "21-9");
  EXPECT_EQ(recent.Find("21-10"), -1);

  // The head again with a new zone writes only Zona1.
  ini.WriteString("Retrans", "Id2", "marker");
  recent.Save(FramesRoute(99, 22, 7), ini);
  EXPECT_EQ(ini.ReadInteger("Retrans", "Zona1", 0), 7);
  EXPECT_EQ(ini.ReadString("Retrans", "Id2", ""), "marker");
  // Not enabled: nothing.
  recent.Save(radio::ClearRetransAddr(), ini);
  EXPECT_EQ(ini.ReadString("Retrans", "Id1", ""), "22-99");

  // Read back; the list stops at the first empty key.
  ini.WriteString("Retrans", "Id2", "21-6");
  ini.WriteString("Retrans", "Id4", "");
  radio_frames::RecentRetrans reread;
  reread.Load(ini);
  EXPECT_EQ(reread.Count(), 3);
  EXPECT_EQ(reread.Get(0).Zone, 7);
  EXPECT_EQ(reread.Get(1).Id.Number, 6);
  EXPECT_EQ(reread.Find("21-6"), 1);
}

// A typed time-out that is not a whole number in its range is refused,
// never read as far as it goes, replaced by the least or wrapped.
TEST(RadioWorkbenchFrames, TaskTimeoutRefusesWhatIsNotANumberInItsRange) {
  for (const char* typed : {"5000abc", "abc", "", "5000000000", "100", "-5", "499", "60001", "4294967796"}) {
    SCOPED_TRACE(typed);
    EXPECT_FALSE(radio_frames::TaskTimeoutFromText(typed).has_value());
  }
}

TEST(RadioWorkbenchFrames, TaskAndMasterRules) {
  EXPECT_EQ(radio_frames::TaskTimeoutFromText("1500"), std::optional<uint32_t>(1500u));
  EXPECT_EQ(radio_frames::TaskTimeoutFromText(" 500 "), std::optional<uint32_t>(500u));
  EXPECT_EQ(radio_frames::TaskTimeoutFromText("60000"), std::optional<uint32_t>(60000u));
  EXPECT_EQ(radio_frames::TaskRetransCaption(FramesRoute(5, 21, 3)), "Ретранслятор: 21-5 зона 3");
  EXPECT_EQ(radio_frames::TaskRetransCaption(radio::ClearRetransAddr()), "Ретранслятор");

  EXPECT_FALSE(radio_frames::DeactivateMinutes("2").has_value());
  EXPECT_FALSE(radio_frames::DeactivateMinutes("255").has_value());
  EXPECT_FALSE(radio_frames::DeactivateMinutes("x").has_value());
  EXPECT_FALSE(radio_frames::DeactivateMinutes("30abc").has_value());
  EXPECT_FALSE(radio_frames::DeactivateMinutes("4294967299").has_value());
  EXPECT_EQ(radio_frames::DeactivateMinutes("3").value_or(0), 3);
  EXPECT_EQ(radio_frames::DeactivateMinutes("254").value_or(0), 254);

  EXPECT_EQ(radio_frames::MasterActiveLook(0).text, "Активен");
  EXPECT_EQ(radio_frames::MasterActiveLook(0).color, 0x00FF00u);
  EXPECT_EQ(radio_frames::MasterActiveLook(255).text, "Неактивен");
  EXPECT_EQ(radio_frames::MasterActiveLook(30).text, "Неактивен 30 мин");
  EXPECT_EQ(radio_frames::MasterActiveLook(30).color, 0xCCCCFFu);

  const uint32_t ip = 192u | 168u << 8 | 1u << 16 | 7u << 24;
  const auto bare = radio_frames::MasterInfoTexts(ip, "", "", 0, "13.12.2026 20:00");
  EXPECT_EQ(bare.label, "192.168.1.7");
  EXPECT_EQ(bare.hint, "Ip: 192.168.1.7\nСообщение в  13.12.2026 20:00");
  const auto full = radio_frames::MasterInfoTexts(ip, "M-1", "2.3", 12, "t");
  EXPECT_EQ(full.label, "M-1");
  EXPECT_EQ(full.hint, "Ip: 192.168.1.7\nИдентификатор: M-1\nПО: 2.3\nСчетчиков: 12\nСообщение в  t");
}
