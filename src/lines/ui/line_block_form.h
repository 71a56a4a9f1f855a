#pragma once
// The frame of the line-block test windows: a modal window with the status
// bar (its hint, shown on hover, carries the first failure of the latest
// failed tick, "ОК." before one; its text the status line) and the poll
// timer, started once the opening is done; the placement is kept in
// "position.ini". The block's own window core (src/lines) does the
// exchanges; the window shows what it holds.

#include <QColor>
#include <QDialog>
#include <QPixmap>

#include <string>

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
}  // namespace lines

class TLineBlockForm : public QDialog {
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
  // Restores the placement and starts the timer: the last step of the
  // opening.
  void StartPolling();
  void done(int result) override;
  // The placement and the window's stored integers (none by default).
  virtual void LoadPlacement();
  virtual void SavePlacement() const;

 private:
  bool closed_ = false;
};
