#pragma once
// "Сигналы КЗА из ФНВ: ...": the signals and control channels of a КЗА
// remote control panel as the main controller holds them, refreshed every
// 2 s (by hand only over the telephone line or a slow UDP link), each
// change logged with its time; a control channel switched from its grid's
// menu; the names edited in the grids and written to the site's name files
// by "О&К". The layout is za_test_form.ui; the column widths are kept.

#include <cstdint>
#include <memory>
#include <string>

#include "devkit/ui/poll_window.h"
#include "lines/kza_panel.h"

class QLabel;
class QPushButton;
class QTableWidget;

namespace Ui {
class TZaTestForm;
}

class TZaTestForm : public devkit::TPollWindow {
 public:
  TZaTestForm(QWidget* owner, const std::string& title, uint8_t address, uint8_t row, uint32_t dispatcher,
              uint8_t point, int signal_count, const std::string& signal_file, const std::string& control_file);
  ~TZaTestForm() override;

  // "Обновить..." and the timer.
  void Refresh();
  // "Переключить канал управления" on the focused control row.
  void SwitchControlClick();
  // "О&К".
  void BtnOkClick();
  lines::KzaPanel& core() { return core_; }
  // Whether the timer refreshes (false over the telephone line and a UDP
  // link with an answer time-out above 1000 ms).
  bool TimerAllowed() const { return timer_allowed_; }

  QLabel* LabelIdentity = nullptr;
  QLabel* LabelTime = nullptr;
  QLabel* LabelControlStatus = nullptr;
  QLabel* ShapeLink = nullptr;
  QTableWidget* GridSignals = nullptr;
  QTableWidget* GridSignalLog = nullptr;
  QTableWidget* GridControls = nullptr;
  QTableWidget* GridControlLog = nullptr;
  QPushButton* BtnOk = nullptr;
  QPushButton* BtnClose = nullptr;

 protected:
  void Tick() override { Refresh(); }
  void LoadPlacement() override;
  void SavePlacement() const override;

 private:
  void FillStates(QTableWidget* grid, bool signal_grid);
  void AppendLog(QTableWidget* grid, const std::vector<lines::PanelChange>& log);
  std::vector<std::string> GridNames(QTableWidget* grid) const;

  std::unique_ptr<Ui::TZaTestForm> ui_;
  lines::KzaPanel core_;
  bool timer_allowed_ = true;
};

extern TZaTestForm* ZaTestForm;

namespace lines {
// Opens the window on row `row` of site `site_index`'s equipment table
// (the panel's legend, ADDR, RIGHT and LEFT from the row, the controller's
// line address from the site record, the name files in the site's folder),
// modal; its modal result.
int ShowZaTestForm(QWidget* owner, int site_index, int row);
// The main window's "Сигналы КЗА из ФНВ ...": the window on the КЗА row of
// the site's equipment table (chosen from a list when there are several).
void OpenKzaSignals(QWidget* owner, int site_index);
}  // namespace lines
