#pragma once
// A standard icon of the style that is read when it is first drawn or
// measured, not when it is set: the style reads every size of a standard
// icon from its image files at once, which for the tool bar of a window that
// the start builds hidden (the instrument list) cost a fifth of the start.

#include <QIcon>
#include <QStyle>

namespace foundation {

// The style's icon `picture`, from the style of `widget` (the application's
// when the widget is gone) at its first use.
QIcon LateStandardIcon(QStyle::StandardPixmap picture, const QWidget* widget);

}  // namespace foundation
