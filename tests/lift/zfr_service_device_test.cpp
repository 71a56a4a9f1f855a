// The service pages of the lift block state window against the simulated
// block: the УКЛ lift reports and the link speed, TOUCH MEMORY keys, the
// test control levels, the КВЕ200 platform and the local talk.

#include <gtest/gtest.h>

#include <string>

#include "lift/zfr_state.h"
#include "zfr_fixture.h"

namespace {

using lifttest::ZfrOnLine;
using lift::Lamp;

// Gives each test a freshly built core that talks to the simulated block. A test sets the block's
// state inside With, calls a core method or Tick with a page, then compares what the core would
// show with what the block received.
class ServiceOnLine : public ZfrOnLine {
 protected:
  lift::StatZfrCore core{lifttest::kAddress, 0};
};

// The first two rows both hold 5 in the low bits and differ in the top three, 011 for 0x65 and 100
// for 0x85, so the floor stays "5" while the door, passenger and move lamps change over. A nonzero
// second byte is an alarm, and then the floor is "?" and those three lamps are yellow.
TEST_F(ServiceOnLine, UklLiftReports) {
  struct Case {
    uint8_t a1, a2;
    const char* floor;
    Lamp door, passenger, move, alarm;
    const char* alarm_text;
    const char* panel;
  };
  const Case cases[] = {
      {0x65, 0, "5", Lamp::kSilver, Lamp::kLime, Lamp::kSilver, Lamp::kSilver, "Нет", ""},
      {0x85, 0, "5", Lamp::kLime, Lamp::kSilver, Lamp::kLime, Lamp::kSilver, "Нет", ""},
      {0, 17, "?", Lamp::kYellow, Lamp::kYellow, Lamp::kYellow, Lamp::kRed, "17", ""},
      {0, 255, "?", Lamp::kYellow, Lamp::kYellow, Lamp::kYellow, Lamp::kRed, "?",
       "Нет информации о запрошенном лифте..."},
  };
  // The lift number counts from 1 and the simulator's array from 0, so lift 3 is answered from
  // ukl[2].
  core.ukl_lift = 3;
  for (const Case& c : cases) {
    With([&](sim::ZfrState& s) { s.ukl[2] = {c.a1, c.a2}; });
    // Cleared so that a message found after Tick was put there by this row.
    core.panels[0].clear();
    core.Tick(lift::kPageUkl);
    EXPECT_EQ(core.texts["LabelUklFloor"], c.floor) << int(c.a1);
    EXPECT_EQ(core.lamps["LedUklDoor"], c.door) << int(c.a1);
    EXPECT_EQ(core.lamps["LedUklPassenger"], c.passenger) << int(c.a1);
    EXPECT_EQ(core.lamps["LedUklMove"], c.move) << int(c.a1);
    EXPECT_EQ(core.lamps["LedUklAlarm"], c.alarm) << int(c.a1);
    EXPECT_EQ(core.texts["LabelUklAlarm"], c.alarm_text);
    // An empty text in the table means that the row leaves the panel unchecked.
    if (*c.panel) {
      EXPECT_EQ(core.panels[0], c.panel);
    }
  }
}

TEST_F(ServiceOnLine, UklSpeedIsWrittenAsADivisor) {
  core.ks_version = 110;
  core.StandardUklSpeed();
  EXPECT_EQ(core.ukl_speed_text, "6918");
  EXPECT_EQ(core.panels[0], "Скорость обмена записана...");
  // The data byte is the divisor less one: 36 stands for 37, and 256000 / 37 rounded down is the
  // 6918 shown above.
  EXPECT_EQ(With([](sim::ZfrState& s) { return s.controls.back(); }), (std::pair<uint8_t, uint8_t>{18, 36}));
  // A speed that is not one whole number whose divisor (base / speed) fits
  // the command's byte, 997..256000, is refused with the range: nothing is
  // sent and the text stays as typed (a lower speed would be sent as the
  // divisor's low byte and set another speed than the page shows).
  const size_t sent = With([](sim::ZfrState& s) { return s.controls.size(); });
  // 300000 would give divisor 0, and 996 gives 257, one more than the data byte can carry.
  for (const char* bad : {"300000", "abc", "0", "-5", "9600 бод", "9600,5", "", "100", "996"}) {
    core.ukl_speed_text = bad;
    core.panels[0].clear();
    core.WriteUklSpeed();
    EXPECT_EQ(core.panels[0], std::string("Недопустимая скорость... Значение «") + bad +
                                  "» не принято: введите число от 997 до 256000")
        << bad;
    EXPECT_EQ(core.ukl_speed_text, bad);
  }
  EXPECT_EQ(With([](sim::ZfrState& s) { return s.controls.size(); }), sent);
  // The slowest speed: divisor 256, data byte 255.
  core.ukl_speed_text = "997";
  core.WriteUklSpeed();
  // The text is replaced by the speed the divisor really gives: 256000 / 997 is 256, and 256000 /
  // 256 is 1000.
  EXPECT_EQ(core.ukl_speed_text, "1000");
  EXPECT_EQ(With([](sim::ZfrState& s) { return s.controls.back(); }), (std::pair<uint8_t, uint8_t>{18, 255}));
  // Spaces around the number are accepted, unlike the trailing word refused above.
  core.ukl_speed_text = "  9600 ";
  core.WriteUklSpeed();
  EXPECT_EQ(core.ukl_speed_text, "9846");  // 256000 / 26
  core.ReadUklSpeed();
  EXPECT_EQ(core.ukl_speed_text, "9846");
  // The block still holds divisor 26, but at version 150 the base is 512000, and 512000 / 26 is
  // 19692.
  core.ks_version = 150;
  core.ReadUklSpeed();
  EXPECT_EQ(core.ukl_speed_text, "19692");
}

// A key is printed from its last byte to its first, with dashes setting off the two outer bytes,
// so 01 23 45 67 89 AB CD EF becomes EF-CDAB89674523-01.
TEST_F(ServiceOnLine, TouchMemoryKeys) {
  With([](sim::ZfrState& s) {
    s.touch_key = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    s.touch_code = {2, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};
    s.touch_crc = 0x5A;
    s.event = 0x40;
  });
  // With this set, the tick that takes the new key ends by sending control 15 with data 1.
  core.open_door = true;
  core.Tick(lift::kPageTouch);
  ASSERT_EQ(core.key_lines.size(), 1u);
  EXPECT_EQ(core.key_lines[0], "Новый ключ:EF-CDAB89674523-01 Счит.№ 2");
  EXPECT_EQ(core.beep_hz, 2300u);
  EXPECT_EQ(With([](sim::ZfrState& s) { return s.controls.back(); }), (std::pair<uint8_t, uint8_t>{15, 1}));
  // Without the event the same key is still in the simulator, yet the next tick must not list it
  // again.
  With([](sim::ZfrState& s) { s.event = 0; });
  core.Tick(lift::kPageTouch);
  EXPECT_EQ(core.key_lines.size(), 1u);
  core.ReadKeyCode();
  EXPECT_EQ(core.key_lines[1], "Ключ:77-665544332211-02  CRC=5A");
  EXPECT_EQ(lift::TouchKeyText({0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}), "EF-CDAB89674523-01");
}

TEST_F(ServiceOnLine, TestControlLevels) {
  core.intercom = 2;
  core.TestControl();
  EXPECT_EQ(core.test_result, "Результат: 100   (120-20)");
  // Checked before the single level calls below, so the figure covers TestControl alone.
  EXPECT_EQ(slept, 1600u);
  core.SilenceLevel();
  EXPECT_EQ(core.test_result, "Тишина: 20");
  core.ToneLevel();
  EXPECT_EQ(core.test_result, "1 кГц: 120");
  // A failed measurement must replace the earlier result, or the operator would take the old level
  // for a new one.
  With([](sim::ZfrState& s) { s.measure_fails = true; });
  core.ToneLevel();
  EXPECT_EQ(core.test_result, "Не удалось выполнить ТК...");
  core.Phrase();
  EXPECT_EQ(core.panels[0], "Звуковая фраза...");
}

TEST_F(ServiceOnLine, KvePlatformThresholdsAlarmsAndCodes) {
  With([](sim::ZfrState& s) {
    s.params[5] = 110;
    s.params[4] = 100;
    s.params[3] = 60;
    // Parameter 6 is the checksum of the three thresholds: 110 + 100 + 60 = 270, and 270 mod 256 =
    // 14.
    s.params[6] = 14;
    s.lk_queries[102] = 0x81;
    s.lk_queries[103] = 0x42;  // 24 V and WDT
    s.lk_queries[107] = 77;
  });
  core.Tick(lift::kPageKve);
  EXPECT_EQ(core.kve_edits, (std::array<std::string, 3>{"110", "100", "60"}));
  EXPECT_EQ(core.lamps["LedKveAlarm0"], Lamp::kRed);
  EXPECT_EQ(core.lamps["LedKveAlarm1"], Lamp::kSilver);
  EXPECT_EQ(core.lamps["LedKveState1"], Lamp::kRed);
  EXPECT_EQ(core.texts["LabelKveWDT"], "WDT  был сброс по WDT (1)");
  EXPECT_EQ(core.texts["LabelKveCode1"], "77");
  EXPECT_EQ(core.texts["LabelKveCode0"], core.texts["LabelKveCode3"]);
  EXPECT_EQ(core.lamps["ShapeKveRele1"], Lamp::kLime);

  // One more than the right sum, so the thresholds are shown with an asterisk.
  With([](sim::ZfrState& s) { s.params[6] = 15; });
  // The thresholds are read once and then kept, so the flag is cleared to make the next tick read
  // them again.
  core.kve_thresholds_read = false;
  core.Tick(lift::kPageKve);
  EXPECT_EQ(core.kve_edits, (std::array<std::string, 3>{"110*", "100*", "60*"}));
  std::string error;
  EXPECT_FALSE(core.WriteKveThresholds(&error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(With([](sim::ZfrState& s) { return s.params[6]; }), 15);  // nothing written

  // A code no byte holds is refused with the range, before any write (300
  // would go out as 44).
  for (const char* bad : {"300", "-1", "12 мс"}) {
    // The first two values are good, so a check made field by field while writing would already
    // have changed parameter 5.
    core.kve_edits = {"120", "90", bad};
    error.clear();
    EXPECT_FALSE(core.WriteKveThresholds(&error)) << bad;
    EXPECT_EQ(error, std::string("Значение «") + bad + "» не принято: введите число от 0 до 255");
    With([](sim::ZfrState& s) {
      EXPECT_EQ(s.params[3], 60);
      EXPECT_EQ(s.params[5], 110);
      EXPECT_EQ(s.params[6], 15);
    });
  }

  core.kve_edits = {"120", "90", "50"};
  EXPECT_TRUE(core.WriteKveThresholds(&error));
  // The flag drops after a write, so the next tick of this page shows what the block stored.
  EXPECT_FALSE(core.kve_thresholds_read);
  EXPECT_EQ(With([](sim::ZfrState& s) { return s.params[6]; }), 4);  // 260 mod 256
}

TEST_F(ServiceOnLine, LocalTalk) {
  struct Case {
    uint8_t state;
    int y;
  };
  // The two halves of the state byte may come in either order, as 0x42 and 0x24 give the same
  // position; 0x33 pairs a number with itself and gives -1, no link.
  for (const Case c : {Case{0x42, 21}, Case{0x24, 21}, Case{0x21, 91}, Case{0x14, 161}, Case{0x33, -1}}) {
    core.ShowTalkLink(c.state);
    EXPECT_EQ(core.talk_link_y, c.y) << int(c.state);
  }
  // Zero in register 16 selects mode item 0, and zero in register 17 means talk without a time
  // limit, with 1 left in the minutes field.
  With([](sim::ZfrState& s) {
    s.registers[16] = 0;
    s.registers[17] = 0;
  });
  core.ks_version = 211;
  core.ks_version_read = true;
  core.StartLocalTalk(0x12);
  EXPECT_EQ(core.talk_link_y, 91);
  EXPECT_TRUE(core.talk_mode_shown);
  EXPECT_EQ(core.talk_mode_item, 0);
  EXPECT_EQ(core.talk_mode_text, "Вход X5.5 не используется для включения режима местной связи.");
  EXPECT_TRUE(core.talk_duration_shown);
  EXPECT_TRUE(core.talk_always);
  EXPECT_EQ(core.talk_minutes, 1);

  core.ChooseTalkMode(2);
  EXPECT_EQ(With([](sim::ZfrState& s) { return s.registers[16]; }), 165);
  EXPECT_EQ(core.talk_mode_item, 2);
  // The minutes are set first because switching the limit on writes them to register 17.
  core.talk_minutes = 7;
  core.SetTalkAlways(false);
  EXPECT_EQ(With([](sim::ZfrState& s) { return s.registers[17]; }), 7);

  // For this block 210 is the last version tried that asks for an update, and 211 no longer does.
  core.block_id = lift::kZfr2mId;
  core.ks_version = 210;
  core.ShowLocalTalkPage();
  EXPECT_TRUE(core.talk_update_label);
  EXPECT_FALSE(core.x3_talk_shown);
  core.ks_version = 211;
  core.ShowLocalTalkPage();
  EXPECT_FALSE(core.talk_update_label);
}

}  // namespace
