#pragma once
// Small helpers of the shell, kept free of widgets: number texts and the
// rules of the pop-up choice window (its geometry and what a click, a
// release, Esc or the mouse leaving does). The keyboard state byte and the
// text of a list copied or exported are in foundation/list_text.h, which
// windows of every subsystem reach.

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/list_text.h"

// Two decimals, an exact half rounded away from zero, with trailing zeros
// and then a trailing point removed ("1.50" -> "1.5", "2.00" -> "2").
std::string FormatFloatTrimmed(double value);
// Copies an 8-byte date-time value.
void CopyDateTime(const void* source, void* destination);

// ---- Pop-up choice ----

// Items are separated by '|'; an item "caption,value" shows the caption and
// stands for the value, an item without a comma is both.
struct SPopupItem {
  std::string caption;
  std::string value;
};
namespace shell {

std::vector<SPopupItem> ParsePopupItems(const std::string& items);

}  // namespace shell

struct SPopupRect {
  int left = 0, top = 0, width = 0, height = 0;
};
// The window of `count` buttons and the given width, centred horizontally
// on the cursor and placed so that the button of `current_index` (the first
// when it is -1) lies under the cursor: buttons 42 high, 8 from the left, the
// first at top 8 and each next 48 lower, width = window width - 16; window
// height 48 per item after the first + 60.
struct SPopupGeometry {
  SPopupRect window;                // screen coordinates
  std::vector<SPopupRect> buttons;  // window coordinates
};
namespace shell {

SPopupGeometry PopupChoiceGeometry(int count, int window_width, int cursor_x, int cursor_y, int current_index);

}  // namespace shell

// What happens in the pop-up: a click on a button chooses it; a mouse
// release over a button more than 250 ms after opening chooses it, elsewhere
// it closes without a choice, and before that it does nothing; Esc and the
// mouse leaving the window close without a choice.
enum class PopupEvent { kClick, kRelease, kEscape, kLeave };
struct SPopupStep {
  bool close = false;
  int chosen = -1;  // index of the chosen item; -1 none
};
inline constexpr int64_t kPopupReleaseMs = 250;
namespace shell {

SPopupStep PopupChoiceStep(PopupEvent event, int button_index, int64_t elapsed_ms);
// The value the pop-up gives: the chosen item's, or `current` without a choice.
std::string PopupChoiceResult(const std::vector<SPopupItem>& items, int chosen, const std::string& current);
// Index of the item whose value is `current`; -1 when none.
int PopupCurrentIndex(const std::vector<SPopupItem>& items, const std::string& current);

}  // namespace shell
