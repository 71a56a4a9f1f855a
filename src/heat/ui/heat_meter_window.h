#pragma once
// The frame of the heat meter windows, on the kit's poll window: the left
// panel on a grey gradient with the flat buttons "Обновить" and "Закрыть
// окно", the "Автообновление" box under the grid, the two-column parameter
// grid (value cells green after a complete poll) with its export menu, the
// status panels, "Timer1" (50 ms, running from the opening), the menus
// "Файл", the settings menu with the speed items and "Таймаут...", the
// exchange journal's menu where the window keeps one, and the window's
// settings in its section of "params.ini" ("Baud", the time-out, "Log",
// "ClearOnRenew", placement and column widths). A meter window adds its
// session, its rows and its differences.

#include <memory>
#include <string>
#include <vector>

#include "devkit/ui/poll_window.h"
#include "heat/meter_view.h"

class QAction;
class QCheckBox;
class QMenu;
class QMenuBar;
class QTableWidget;
class QTimer;
class QToolButton;
class QHBoxLayout;
class QVBoxLayout;
class SERIAL_LOG;
class TZVDConnection;

namespace heat {

struct HeatSpeedItem {
  const char* name;     // "m2400"
  const char* caption;  // "2400 (рекомендуется)"
  int speed_index;      // the pass-through's speed index
};

struct HeatWindowSetup {
  std::string section;  // form name and settings section
  std::string timer_name = "Timer1";  // the poll timer's object name
  std::string caption;
  int width = 680;
  int height = 441;
  int grid_rows = 17;
  std::vector<int> panel_widths{300, 50};
  std::string settings_menu_name = "N1";
  std::string settings_menu_caption = "Настройки";
  std::vector<HeatSpeedItem> speeds;
  int default_baud = 0;
  int default_timeout = 500;
  std::string sheet_name;
  // The caption of the grid's CSV export item.
  std::string csv_caption = "Экспорт в CSV - файл для Microsoft Excel";
  // The exchange journal (empty file name: none).
  std::string log_file;
  std::string log_item;
  std::string log_view_caption;
  // Esc closes the window (Shift+Ctrl+L comes with the journal).
  bool esc_closes = false;
  // The grid's header row (its count the grid's columns) and the left
  // panel's width.
  std::vector<std::string> heads{" Параметр", " Значение"};
  int panel_width = 161;
  // The key of the exchange time-out in the section, and the least stored
  // time-out the window takes (a smaller one is raised to it).
  std::string timeout_key = "ExchangeTimeOut";
  int min_timeout = 50;
  // The newer windows' "Таймаут" (prompt "Введите таймаут в мс", at most 10
  // characters): the time-out typed is kept by the closing step only,
  // not written at once.
  bool newer_timeout = false;
};

// The setup of a window without menu and journal that keeps its placement
// and column widths in "position.ini" (see StartPositionWindow).
HeatWindowSetup PositionWindowSetup(const std::string& section, const std::string& caption, int grid_rows,
                                    const std::string& sheet_name);

class THeatMeterWindow : public devkit::TPollWindow, public devkit::GridWindowParts, public MeterView {
 public:
  THeatMeterWindow(QWidget* owner, HeatWindowSetup setup);
  ~THeatMeterWindow() override;

  // MeterView: the classic error report, the panels, the caption and the
  // grid repainted with the session's values.
  void ReportError(const std::string& text) override;
  void SetStatus(int panel, const std::string& text) override { SetPanel(panel, text); }
  void SetCaption(const std::string& text) override;
  void Refresh() override;

  // The poll (the timer's tick).
  void Timer1Timer() { Tick(); }
  // Whether the value cells are painted green.
  virtual bool DataFresh() const = 0;
  // The checked speed item's index in menu order (-1: none) and its speed.
  int CheckedBaud() const;
  int CheckedSpeed(int fallback) const;
  // Checks the item of a speed index (none when no item has it).
  void CheckSpeedIndex(int speed_index);
  // "Таймаут...": asks the time-out; a value below the window's least
  // (50, the newer windows 10) or no number becomes that least; written at
  // once (the newer windows: when the window closes).
  void mTimeOutClick();
  // "Обновить": the journal cleared when asked, then the timer enabled.
  virtual void SpeedButtonRenewClick();
  // After a complete poll: the timer runs exactly when the box is checked,
  // `auto_ms` apart then and `idle_ms` otherwise.
  void RearmAfterPoll(int auto_ms, int idle_ms);
  // Rewrites column 0: the heads and the window's row names.
  void FormResize();

  SERIAL_LOG* Log() const { return log_.get(); }
  int ExchangeTimeOut = 500;

  QMenuBar* MainMenu1 = nullptr;
  QMenu* mFile = nullptr;
  QAction* mExit = nullptr;
  QMenu* mSettings = nullptr;
  QMenu* mBaud = nullptr;
  std::vector<QAction*> SpeedItems;
  QAction* mTimeOut = nullptr;
  QWidget* Panel1 = nullptr;
  QWidget* Panel2 = nullptr;
  QToolButton* SpeedButtonRenew = nullptr;
  QToolButton* SpeedButtonClose = nullptr;
  QCheckBox* CheckBoxAuto = nullptr;
  QTableWidget* StringGrid1 = nullptr;
  // The poll timer, the export menu and the journal menu's items are the
  // kit's GridWindowParts.

 protected:
  // Column 0 from row 1 on and column 1 from row 0 on.
  virtual std::vector<std::string> RowNames() const = 0;
  virtual const std::vector<std::string>& RowValues() const = 0;
  // A speed item was clicked (checked already).
  virtual void SpeedItemClicked() {}
  // The settings of the section (placement, columns, "Baud" unless an item
  // is checked already, the time-out, the journal flags); the journal menu
  // hidden in an ordinary copy. The derived constructor calls it last.
  void FormCreate();
  // The closing step: the settings written, the connection given back.
  void FormClose() override;
  void LoadPlacement() override {}
  void SavePlacement() const override {}
  // A flat button with its picture and white caption on the left panel.
  QToolButton* AddSpeedButton(const char* name, const char* caption, int top, int height, int standard_icon);
  // Puts the journal menu into the main menu at this point.
  void AddLogMenu();
  // The last step of a window of PositionWindowSetup: the menu hidden,
  // "Закрыть окно" (`close_height` high) closing the window, the columns
  // 232 and 200 wide unless "position.ini" keeps other widths (6..399),
  // and the timer started at 1000 ms. SavePositionWindow, the window's
  // closing step, keeps the placement and the widths there.
  void StartPositionWindow(int close_height);
  void SavePositionWindow();
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

  HeatWindowSetup setup_;
  // The row of the left panel and the grid (a window may put the grid in
  // a splitter of its own).
  QHBoxLayout* GridRow = nullptr;

 private:
  std::unique_ptr<SERIAL_LOG> log_;
  TZVDConnection* connection_ = nullptr;
};

}  // namespace heat
