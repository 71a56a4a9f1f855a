/*
 * Checks helper functions against fixed inputs and expected outputs, without opening a window:
 * number, date-time and list texts first, then the rules of a pop-up choice. Those rules chain: a
 * text is parsed into items, the current value becomes an index, the index places the window, and
 * an event's step yields the returned value.
 */
#include "shell/shell_text_helpers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

TEST(ShellTextHelpers, NumbersAndDateTime) {
  // 2.675 has no exact double and is stored slightly below the half, so rounding the binary value
  // would give 2.67; the expected 2.68 follows the decimal digits. -0.001 rounds to zero and must
  // lose its minus sign.
  const std::vector<std::pair<double, std::string>> floats = {
      {1.5, "1.5"}, {2.0, "2"}, {0.126, "0.13"}, {-3.10, "-3.1"}, {100.0, "100"}, {0.0, "0"},
      // Exact halves of the last decimal round away from zero.
      {0.125, "0.13"}, {-0.125, "-0.13"}, {2.675, "2.68"}, {-0.001, "0"}};
  for (const auto& [value, text] : floats) EXPECT_EQ(FormatFloatTrimmed(value), text) << value;
  const uint8_t source[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  uint8_t destination[9] = {};
  CopyDateTime(source, destination);
  EXPECT_EQ(std::vector<uint8_t>(destination, destination + 9), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 0}));
}

TEST(ShellTextHelpers, ListTexts) {
  const std::vector<std::string> captions = {"№", "Объект"};
  const std::vector<std::vector<std::string>> rows = {{"1", "Дом"}, {"2", "Школа"}};
  // The last argument picks the separator, 0 for a semicolon and 1 for a tab; the final row ends
  // in CRLF too.
  EXPECT_EQ(foundation::ListTableText(captions, rows, 0), "№;Объект\r\n1;Дом\r\n2;Школа\r\n");
  EXPECT_EQ(foundation::ListTableText(captions, rows, 1), "№\tОбъект\r\n1\tДом\r\n2\tШкола\r\n");
  EXPECT_EQ(foundation::ListLinesText({"a", "б"}), "a\r\nб\r\n");
}

TEST(PopupChoiceRules, ItemsAndGeometryOfThreeItems) {
  // An item without a comma, like the third, uses its caption as its value.
  const auto items = shell::ParsePopupItems("Первый,1|Второй,2|Третий");
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].caption, "Первый");
  EXPECT_EQ(items[0].value, "1");
  EXPECT_EQ(items[2].caption, "Третий");
  EXPECT_EQ(items[2].value, "Третий");
  EXPECT_EQ(shell::PopupCurrentIndex(items, "2"), 1);
  EXPECT_EQ(shell::PopupCurrentIndex(items, "9"), -1);

  struct Case {
    int current;
    int window_top;  // the cursor is at (500, 400), the window 200 wide
  };
  // The current item's button centre lies under the cursor; without a
  // current item the first does.
  const std::vector<Case> cases = {{-1, 400 - 29}, {0, 400 - 29}, {1, 400 - 77}, {2, 400 - 125}, {7, 400 - 29}};
  for (const Case& c : cases) {
    // Button i has its centre 8 + 48 * i + 21 below the window's top, so index 1 gives 400 - 77.
    // Index 7 is past the end and falls back to the first button.
    const SPopupGeometry g = shell::PopupChoiceGeometry(3, 200, 500, 400, c.current);
    EXPECT_EQ(g.window.left, 400) << c.current;
    EXPECT_EQ(g.window.top, c.window_top) << c.current;
    EXPECT_EQ(g.window.width, 200);
    EXPECT_EQ(g.window.height, 156);
    ASSERT_EQ(g.buttons.size(), 3u);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(g.buttons[static_cast<size_t>(i)].left, 8);
      EXPECT_EQ(g.buttons[static_cast<size_t>(i)].top, 8 + 48 * i);
      EXPECT_EQ(g.buttons[static_cast<size_t>(i)].width, 184);
      EXPECT_EQ(g.buttons[static_cast<size_t>(i)].height, 42);
    }
  }
  EXPECT_EQ(shell::PopupChoiceGeometry(1, 200, 0, 0, 0).window.height, 60);
}

TEST(PopupChoiceRules, WhatEachEventDoes) {
  struct Case {
    PopupEvent event;
    int button;
    int64_t elapsed;
    bool close;
    int chosen;
  };
  // A release on a button closes the window after more than 250 ms: 250 leaves it open, 251
  // chooses. A click needs no such wait.
  const std::vector<Case> cases = {
      {PopupEvent::kClick, 1, 10, true, 1},     {PopupEvent::kClick, -1, 900, false, -1},
      {PopupEvent::kRelease, 2, 100, false, -1}, {PopupEvent::kRelease, 2, 250, false, -1},
      {PopupEvent::kRelease, 2, 251, true, 2},   {PopupEvent::kRelease, -1, 400, true, -1},
      {PopupEvent::kEscape, -1, 5, true, -1},    {PopupEvent::kLeave, -1, 5000, true, -1},
  };
  for (const Case& c : cases) {
    const SPopupStep step = shell::PopupChoiceStep(c.event, c.button, c.elapsed);
    EXPECT_EQ(step.close, c.close) << static_cast<int>(c.event) << " " << c.elapsed;
    EXPECT_EQ(step.chosen, c.chosen) << static_cast<int>(c.event) << " " << c.elapsed;
  }
  const auto items = shell::ParsePopupItems("A,1|B,2");
  EXPECT_EQ(shell::PopupChoiceResult(items, 1, "1"), "2");
  EXPECT_EQ(shell::PopupChoiceResult(items, -1, "1"), "1");
}

}  // namespace
