// The APC Smart-UPS texts: alert characters and their lines, the
// sensitivity letters, the transfer reasons and the battery test results.

#include <gtest/gtest.h>

#include <string>

#include "engineering/apc_session.h"

namespace {

// Runs through all 256 byte values rather than the ten listed characters, so a character that
// gains a text by mistake fails the test just as a changed text does.
TEST(ApcTexts, AlertCharactersAndOnlyThem) {
  const std::pair<char, const char*> alerts[] = {
      {'!', "Нет напряжения ! UPS работает от батарей !"},
      {'$', "Напряжения восстановлено. Работаем от сети."},
      {'%', "Батареи кончаются !"},
      {'+', "Батареи восстановлены."},
      {'?', "Отключение !(перегрузка или батареи кончились)"},
      {'=', "Восстановление нормальной работы."},
      {'*', "Производится отключение !"},
      {'#', "Необходимо заменить батареи !"},
      {'&', "Второстепенные параметры вышли за пределы !"},
      {'|', "Параметры UPS изменились !"},
  };
  int found = 0;
  for (int c = 0; c < 256; ++c) {
    const char* text = engineering::ApcAlertText(static_cast<uint8_t>(c));
    if (!text) continue;
    ++found;
    bool listed = false;
    // A character missing from the list leaves listed false. A listed one must also match its
    // whole text, since the comparison is of the strings and not of the pointers.
    for (const auto& [ch, line] : alerts)
      if (static_cast<uint8_t>(ch) == c) listed = std::string(text) == line;
    EXPECT_TRUE(listed) << c;
  }
  // The loop skips characters that have no text, so one that lost its text would pass unseen
  // there. This count catches it.
  EXPECT_EQ(found, 10);
  EXPECT_EQ(engineering::ApcAlertText('\r'), nullptr);
  EXPECT_EQ(engineering::ApcAlertText('\n'), nullptr);
}

TEST(ApcTexts, SettingsReasonsAndResults) {
  EXPECT_EQ(engineering::ApcSensitivityText("A"), "Авто");
  EXPECT_EQ(engineering::ApcSensitivityText("H"), "Высокая");
  // A word is taken as well as a single letter, while an empty answer and a lower-case x both give
  // the question mark.
  EXPECT_EQ(engineering::ApcSensitivityText("Low"), "Низкая");
  EXPECT_EQ(engineering::ApcSensitivityText("M"), "Средняя");
  EXPECT_EQ(engineering::ApcSensitivityText(""), "?");
  EXPECT_EQ(engineering::ApcSensitivityText("x"), "?");
  EXPECT_STREQ(engineering::ApcTransferReason("T"), "line voltage notch or spike");
  EXPECT_STREQ(engineering::ApcTransferReason("O"), "no transfers yet (since turnon)");
  EXPECT_STREQ(engineering::ApcTransferReason("S"),
               "transfer due to serial port U command or activation of UPS test from front panel");
  // Here the length matters: "T" alone is a known reason, but "TT" falls to the text that asks for
  // another reading.
  EXPECT_STREQ(engineering::ApcTransferReason("TT"), "transfer reason still not available (read again)");
  EXPECT_EQ(engineering::ApcBatteryResultText("BT"), "Ошибка: не хватает емкости !");
  EXPECT_EQ(engineering::ApcBatteryResultText("NO"), "Нет результатов тестирования !");
  EXPECT_FALSE(engineering::ApcBatteryResultText("ok"));
}

}  // namespace
