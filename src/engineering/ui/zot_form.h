#pragma once
// "Блок управления насосом": the test and setup window of the ZOT pump
// control block on a controller's line, opened by the line search for a
// block of identity code 211. Pages: the state (signal lamps, phase
// voltages and currents, powers, energy, line voltage and their chart with
// the set-point lines, the pump switched on and off), the set points, the
// pump statistics and the lamp test. Every exchange is one line command.

#include <QDialog>
#include <QString>

#include <array>
#include <memory>
#include <string>

#include "devkit/ui/poll_window.h"
#include "engineering/zot_session.h"
#include "link/controller_connection.h"

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QTabWidget;

namespace foundation {
class TimeChart;
}

namespace Ui {
class TFormZot;
}

namespace engineering_ui {

class TFormZot final : public devkit::TPollWindow {
 public:
  TFormZot(QWidget* owner, uint8_t address);
  ~TFormZot() override;

  void Timer1Timer();
  void TabSheetGraphShow();
  void TabSheetUstShow();
  void TabSheetStatShow();
  void TabSheetTestShow();
  void PollState();
  void ButtonWriteUstClick();
  void ButtonResetClick();
  void ButtonOnClick();
  void ButtonOffClick();
  void ButtonTestClick(int tag);
  void EditSetPoint(engineering::ZotSetPoint p);
  void pmAutoUstClick();
  // A series group's check box: the rule of its group applied.
  void ApplySeriesVisibility();
  // A click on a series of the chart: its point labels shown or hidden.
  void Chart1ClickSeries(int series);

  engineering::ZotSession& session() { return session_; }
  Ui::TFormZot& ui() { return *ui_; }
  foundation::TimeChart* Chart1 = nullptr;
  QTabWidget* PageControl1 = nullptr;
  std::array<QLabel*, 16> lamps{};  // the signal lamps, then the set-point lamps
  std::array<QAction*, engineering::kZotSetPoints> pmSetPoint{};
  QAction* pmAutoUst = nullptr;
  QMenu* ChartMenu = nullptr;
  uint32_t LampColour(int lamp) const;

 protected:
  void Tick() override;
  void FormClose() override;
  void showEvent(QShowEvent* event) override;

 private:
  void BuildChart();
  void ShowState(const engineering::ZotState& state);
  void ShowSeries();
  void UpdateGauge();
  void SetLamp(int lamp, uint32_t bgr);

  std::unique_ptr<Ui::TFormZot> ui_;
  engineering::ZotSession session_;
  std::array<uint32_t, 16> lamp_colours_{};
  // The retry question, off while the window is open.
  RetryQuestionOff retry_question_off_;
  bool used_ = false;
  bool started_ = false;
  bool in_check_handler_ = false;
  // The set-point page's fields as the last read filled them (empty where
  // the read failed): only a field the operator changed since is written.
  std::array<QString, engineering::kZotSetPoints + 1> read_set_points_;
};

// The line search's window for the block (line kind 35, identity 211).
void RegisterZotWindows();

}  // namespace engineering_ui
