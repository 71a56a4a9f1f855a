#pragma once
// The three ways an operator ends a window while it waits on a device: the
// Esc key, a click on the window's close button, and the window's close.
// Each is prepared on the window's thread (the events are made there) and
// gives back what another thread posts while the window's thread is inside
// an exchange.

#include <functional>
#include <utility>

class QAbstractButton;
class QWidget;

namespace testsupport {

enum class CloseWay { kEsc, kCloseButton, kClose };

inline constexpr std::pair<CloseWay, const char*> kCloseWays[] = {
    {CloseWay::kEsc, "Esc"}, {CloseWay::kCloseButton, "the close button"}, {CloseWay::kClose, "close"}};

std::function<void()> PrepareClose(CloseWay way, QWidget* window, QAbstractButton* close_button);

}  // namespace testsupport
