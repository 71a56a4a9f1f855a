#pragma once
// The KTF-1 lift control board window "Плата KTF1": through the line
// adapter it hangs on it loads the board's EPROM, tests the password typed
// by the opener, then polls the status and shows the 40 inputs, 24 outputs
// and the indicator code; from it the fault list and the settings open, the
// board restarts, the serial speed is chosen and the exchange journal kept.
// Only one board window exists at a time (Ktf1Window()).

#include <cstdint>
#include <memory>
#include <string>

#include "devkit/ui/poll_window.h"
#include "lines/ktf1_board.h"

class QAction;
class QActionGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class TZVDConnection;

class QPainter;
class QRect;

namespace lines {

class TFKtf1 final : public devkit::TPollWindow {
 public:
  TFKtf1(QWidget* owner, const std::string& password_text, uint8_t adapter_address);
  ~TFKtf1() override;

  Ktf1Board& board() { return *board_; }
  // "Обновить": clears the journal when asked and starts the poll.
  void Renew();
  // The fault list and the settings window, modal; the poll rests meanwhile.
  void OpenFaults();
  void OpenSetup();
  void RestartBoard();
  // The interval typed in "Автообновление через" (read when the field is
  // left and when the box is ticked): one number 0..600000 ms, else refused
  // with the range and the interval in force shown again. The poll tick
  // uses the last accepted interval (at least 100 ms).
  void TakeAutoTime();
  int auto_time_ms() const { return auto_time_ms_; }

  QTableWidget* StringGrid1 = nullptr;  // inputs
  QTableWidget* StringGrid2 = nullptr;  // outputs
  QPushButton* SpeedButtonRenew = nullptr;
  QPushButton* ButtonSetup = nullptr;
  QPushButton* ButtonFaults = nullptr;
  QPushButton* ButtonRestart = nullptr;
  QPushButton* ButtonClose = nullptr;
  QCheckBox* CheckBoxAuto = nullptr;
  QLineEdit* EditAutoTime = nullptr;
  QLabel* LabelIndicator = nullptr;
  QAction* mSetup = nullptr;
  QAction* mFaults = nullptr;
  QActionGroup* SpeedItems = nullptr;

 protected:
  void Tick() override;
  void FormClose() override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Paint();
  // Every column an eighth of the inputs grid's width (at least its widest
  // flag), the rows a fifth and a third of each grid's height.
  void FitCells();
  void FitCellsLater();
  void LockSetup();

  TZVDConnection* connection_;
  std::unique_ptr<Ktf1Board> board_;
  bool child_open_ = false;
  int auto_time_ms_ = 200;
  bool fit_pending_ = false;
};

inline constexpr int64_t kKtf1MaxAutoTimeMs = 600000;

// The open board window (null: none).
TFKtf1* Ktf1Window();

// A cell of the board's grids filled from its top, the first line in the
// colour (0x00BBGGRR) and each next one a step darker in every component,
// not below 0.
void FillCellShaded(QPainter& painter, const QRect& rect, uint32_t color);

}  // namespace lines
