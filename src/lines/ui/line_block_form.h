#pragma once
// The base of the line-block test windows, on the poll-window frame
// (devkit::TPollWindow): a modal window with the status bar (its hint, shown on hover, carries the first failure of the latest
// failed tick, "ОК." before one; its text the status line) and the poll
// timer, started once the opening is done; the placement is kept in
// "position.ini". The block's own window core (src/lines) does the
// exchanges; the window shows what it holds.

#include <QColor>
#include <QPixmap>

#include <string>

#include "devkit/ui/poll_window.h"
#include "lines/block_colours.h"

class QLabel;
class QStatusBar;
class QTimer;
class QWidget;

namespace lines {
class LineBlockFrame;

// The screen colour of a colour value (system colours from the palette).
QColor ScreenColour(Colour colour);
// `widget`'s background in `colour`.
void PaintBackground(QWidget* widget, Colour colour);
// `widget`'s text in `colour` on its background.
void PaintText(QWidget* widget, Colour colour);
// The colour value a widget was painted with (for tests and the screenshot
// checks): what PaintBackground stored.
Colour PaintedColour(const QWidget* widget);
// A round lamp picture of `colour` and `size` pixels.
QPixmap LampPicture(const QColor& colour, int size = 24);
// `label` shows `picture`; `name` is kept for tests (PictureName).
void ShowPicture(QLabel* label, const QPixmap& picture, const char* name);
std::string PictureName(const QLabel* label);
// Asks for a block's serial number ("00-0000" offered); false when the
// operator cancels.
bool AskSerialNumberText(std::string* text);
}  // namespace lines

class TLineBlockForm : public devkit::TPollWindow {
 public:
  TLineBlockForm(QWidget* owner, const char* design_caption, int timer_ms);
  ~TLineBlockForm() override;

  QStatusBar* StatusBar = nullptr;
  QTimer* Timer = nullptr;

  // One poll tick (the timer's handler).
  virtual void TimerTimer() = 0;
  // The status line and the hint after a tick.
  void ShowFrame(const lines::LineBlockFrame& frame);

 protected:
  // The frame's tick; the placement ("position.ini"), restored by
  // StartPolling and kept when the window closes, is the frame's too.
  void Tick() final { TimerTimer(); }
};
