#pragma once
// "ГЕВ": the analog input block's test and calibration window -- the eight
// channels as codes and calibrated values on two pages, the plot of one
// channel, the block's memory as a 16 x 16 grid with its editor, the
// serial number, the calibration tables, the input ranges of channels 5
// to 8, the filters, the receiver threshold, the line voltage and the
// converter's state; the CSV log "gev.csv" at a chosen period. The layout
// is gev_test_form.ui; the status bar has two panels (the status line and
// the log file's name).

#include <QPixmap>

#include <array>
#include <cstdint>
#include <memory>

#include "devkit/ui/poll_window.h"
#include "lines/gev_test.h"

class QCheckBox;
class QLabel;
class QProgressBar;
class QTableWidget;

namespace Ui {
class TGevTestForm;
}

class TGevTestForm : public devkit::TPollWindow {
 public:
  TGevTestForm(QWidget* owner, uint8_t address);
  ~TGevTestForm() override;

  void TimerTimer();
  // The memory grid's cell at (row, column): click and double click.
  void GridClick(int row, int column);
  void GridDoubleClick(int row, int column);
  void BtnWriteSerialClick();
  void BtnApplyClick();
  void BtnWriteRangesClick();
  void BtnReadRangesClick();
  void FilterClick();
  // The calibration page's rows as the table's lines ("code=value").
  std::vector<std::string> CalibrationRows() const;
  const lines::GevTest& core() const { return core_; }
  lines::GevTest& core() { return core_; }

  std::array<QLabel*, 8> LabelCode{};
  std::array<QLabel*, 8> LabelResult{};
  std::array<QProgressBar*, 8> ProgressBar{};
  std::array<QCheckBox*, 8> CheckBoxFilter{};
  QTableWidget* StringGrid1 = nullptr;
  QTableWidget* GridCalib = nullptr;

 protected:
  void Tick() override { TimerTimer(); }
  void LoadPlacement() override;
  void SavePlacement() const override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void ShowChannels();
  void ShowSerial();
  void ShowCalibration(int channel);
  void ShowRanges();
  void PageShown(int index);
  void FillGrid();
  void DrawPlot();
  void Warn(const char* text);

  std::unique_ptr<Ui::TGevTestForm> ui_;
  lines::GevTest core_;
  bool filling_ = false;
};

extern TGevTestForm* GevTestForm;
