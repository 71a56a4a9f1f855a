#pragma once
// A standard icon of the style that is read when it is first drawn or
// measured, not when it is set: the style reads every size of a standard
// icon from its image files at once, which for the tool bar of a window that
// the start builds hidden (the instrument list) cost a fifth of the start.
// Qt's image reader asks every image-format plugin (GIF, JPEG, SVG, ...)
// whether it reads a file before it takes its own PNG reader, so the first
// standard icon read also loads all of those plugins and their libraries.

#include <QIcon>
#include <QProxyStyle>
#include <QStyle>

namespace foundation {

// The style's icon `picture`, from the style of `widget` (the application's
// when the widget is gone) at its first use.
QIcon LateStandardIcon(QStyle::StandardPixmap picture, const QWidget* widget);

// The application's style with the extension buttons' icons of menu bars and
// tool bars (the "»" shown when the bar is too narrow for its entries) read
// at their first use: every menu bar and tool bar makes its extension button,
// hidden, when it is made, and the main window has both. Everything else is
// the base style's, the style factory's style named `key` (the application's
// default style is QApplication::style()->name()).
class LateIconStyle final : public QProxyStyle {
 public:
  explicit LateIconStyle(const QString& key);
  QIcon standardIcon(StandardPixmap standard_icon, const QStyleOption* option = nullptr,
                     const QWidget* widget = nullptr) const override;
  // A group box frame's picture (the Fusion style draws it from an image
  // file) is read by Qt's own PNG reader alone, before the base style asks
  // for it, and handed to it through the pixmap cache.
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
};

}  // namespace foundation
