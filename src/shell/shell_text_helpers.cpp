/*
 * Formats numbers and holds the pop-up's rules as functions without state. ParsePopupItems makes
 * the list, PopupCurrentIndex finds the current value in it, and PopupChoiceGeometry places that
 * button under the cursor. PopupChoiceStep turns an event into an index, which PopupChoiceResult
 * turns back into a value; -1 means no choice throughout.
 */
#include "shell/shell_text_helpers.h"

#include <cstdio>
#include <cstring>
#include <sstream>

#include "foundation/float_pattern.h"

std::string FormatFloatTrimmed(double value) {
  // Two decimals at most, an exact half rounded away from zero.
  return foundation::FormatFloatPattern("0.##", value);
}

void CopyDateTime(const void* source, void* destination) { std::memcpy(destination, source, 8); }

std::vector<SPopupItem> shell::ParsePopupItems(const std::string& items) {
  std::vector<SPopupItem> parsed;
  std::istringstream in(items);
  std::string item;
  // An empty text gives no items and a trailing '|' adds none, but "a||b" gives an empty middle
  // item.
  while (std::getline(in, item, '|')) {
    // Only the first comma splits: "A,1,2" has the value "1,2".
    const size_t comma = item.find(',');
    if (comma == std::string::npos)
      parsed.push_back({item, item});
    else
      parsed.push_back({item.substr(0, comma), item.substr(comma + 1)});
  }
  return parsed;
}

SPopupGeometry shell::PopupChoiceGeometry(int count, int window_width, int cursor_x, int cursor_y, int current_index) {
  constexpr int kStep = 48, kButtonHeight = 42, kMargin = 8;
  SPopupGeometry g;
  if (count <= 0) return g;
  const int under = current_index >= 0 && current_index < count ? current_index : 0;
  g.window.width = window_width;
  g.window.height = kStep * (count - 1) + 60;
  g.window.left = cursor_x - window_width / 2;
  // For index 2 and cursor_y 500 the offset is 8 + 96 + 21 = 125, so top is 375.
  g.window.top = cursor_y - (kMargin + kStep * under + kButtonHeight / 2);
  for (int i = 0; i < count; ++i) g.buttons.push_back({kMargin, kMargin + kStep * i, window_width - 16, kButtonHeight});
  return g;
}

SPopupStep shell::PopupChoiceStep(PopupEvent event, int button_index, int64_t elapsed_ms) {
  switch (event) {
    case PopupEvent::kClick:
      return button_index >= 0 ? SPopupStep{true, button_index} : SPopupStep{};
    case PopupEvent::kRelease:
      // Exactly 250 ms still counts as too early.
      if (elapsed_ms <= kPopupReleaseMs) return SPopupStep{};
      return SPopupStep{true, button_index};
    case PopupEvent::kEscape:
    case PopupEvent::kLeave:
      return SPopupStep{true, -1};
  }
  return SPopupStep{};
}

std::string shell::PopupChoiceResult(const std::vector<SPopupItem>& items, int chosen, const std::string& current) {
  // An index outside the list also falls back to the current value.
  if (chosen >= 0 && chosen < static_cast<int>(items.size())) return items[static_cast<size_t>(chosen)].value;
  return current;
}

int shell::PopupCurrentIndex(const std::vector<SPopupItem>& items, const std::string& current) {
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].value == current) return static_cast<int>(i);
  return -1;
}
