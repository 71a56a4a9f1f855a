#pragma once
// TFrameBrelok: the tile of one radio key fob in the key-fob list. It shows
// the fob's number, level and buttons, the accelerations as numbers and
// bars for fobs with an accelerometer, the EPROM data the fob sends back on
// its panel, writes the CSV log while asked to, and queues the fob's
// commands through the workbench. A fob takes commands only just after it
// transmits: the red prompt pictures ask the operator to press both of its
// buttons until it has done so.

#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>

#include "radio/fobs/key_fob_tile.h"
#include "radio/fobs/key_fob_workbench.h"

class QAction;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;

// One of the three acceleration bars.
class TFobAxisBox final : public QWidget {
 public:
  TFobAxisBox(QWidget* owner, char axis, uint32_t color);
  int8_t Value = 0;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  char axis_;
  uint32_t color_;
};

class TFrameBrelok final : public QWidget {
 public:
  TFrameBrelok(QWidget* owner, radio_fobs::KeyFobWorkbench* bench);
  // The tile's fixed size.
  static constexpr int kWidth = 250;
  static constexpr int kHeight = 132;

  void ShowMessage(const BUFFER_PACKET& packet);
  void ShowEpromData(const BUFFER_PACKET& packet);
  void ShowLevel(uint8_t level);
  void Tick();
  void SetNumber(uint32_t number);
  // "Показывать ускорение в единицах G" (true) or the digital value.
  void SetShowG(bool in_g);
  bool ShowsG() const;

  uint32_t Number() const { return state_.number; }
  const radio_fobs::KeyFobTile& state() const { return state_; }

  // The handlers.
  void LabelIdDblClick();
  void Image1DblClick();
  void pmReadTClick();
  void pmEPROMClick();
  void pmAccelCalibrClick();
  void pmReadKalibrClick();
  void ListBox1DblClick(int row);
  void pmLastClick();
  void SpeedButtonCloseClick();
  void pmDeleteClick();

  // Set by tests: the message time (local time now when not set).
  std::function<std::tm()> Now;

  QLabel* LabelId;
  QLabel* LabelLevel;
  QLabel* Image1;
  std::array<QLabel*, 5> ImageSignal{};
  QLabel* ImageYellowSmall;
  QLabel* ImageYellowBig;
  QLabel* ImageRedBig;
  QLabel* ImageRedSmall;
  QLabel* ImageLed;
  QWidget* Bevel1;
  QLabel* LabelX;
  QLabel* LabelY;
  QLabel* LabelZ;
  TFobAxisBox* PaintBoxX;
  TFobAxisBox* PaintBoxY;
  TFobAxisBox* PaintBoxZ;
  QWidget* Panel1;
  QLabel* LabelPanel;
  QListWidget* ListBox1;
  QPushButton* SpeedButtonClose;
  QMenu* PopupMenu1;
  QMenu* pmAccel;
  QAction* pmNumber;
  QAction* pmPeriod;
  QAction* pmReadT;
  QAction* pmEPROM;
  QAction* pmAccelCalibr;
  QAction* pmReadKalibr;
  QAction* pmG;
  QAction* pmDigit;
  QAction* pmToFile;
  QAction* pmLast;
  QAction* pmDelete;

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildTile();
  void BuildMenu();
  void ShowAxes();
  void ShowPictures();
  void AfterCommand(bool queued);
  std::tm TimeNow() const;

  radio_fobs::KeyFobWorkbench* bench_;
  radio_fobs::KeyFobTile state_;
};
