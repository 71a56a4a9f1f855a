#pragma once
// The base of the electricity-meter windows, on the poll-window frame
// (devkit::TPollWindow): a modal window with its own taskbar button, a left
// panel on a grey gradient carrying flat buttons
// with white captions, the "Автообновление" check box, a two-part parameter
// grid whose value cells turn green after a complete poll, a status bar of
// fixed panels, the grid's export menu, the poll timer (the first pass one
// second after opening, 10 s apart with auto-update), the exchange journal
// with its menu (shown in a service copy or after Ctrl+Shift+L), the
// window's settings in its section of "params.ini", and the error box that
// stops the poll.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devkit/ui/param_grid.h"
#include "devkit/ui/poll_window.h"

class TZVDConnection;

class QAction;
class QCheckBox;
class QKeyEvent;
class QLabel;
class QMenu;
class QMenuBar;
class QStatusBar;
class QTableWidget;
class QTimer;
class QToolButton;
class QVBoxLayout;
class SERIAL_LOG;

namespace electricity {

// The parameter grid and its export menu are the kit's.
using devkit::AddGridExportMenu;
using devkit::GridExportMenu;
using devkit::ParamCellDelegate;
using devkit::SetUpParamGrid;

// What a meter window is made of; the derived window fills it in.
struct MeterWindowSetup {
  std::string section;           // settings section and object name
  std::string log_file;          // journal file in the data folder
  std::string log_item;          // caption of the "keep journal" item
  std::string log_view_caption;  // caption of the journal viewer
  std::string timeout_key;       // "ExchangeTimeOut" or "TimeOut"
  int default_timeout = 500;     // the time-out when the key is missing
  int min_timeout = 50;          // a stored time-out below is raised to it
  std::string sheet_name;        // sheet of the workbook export
  // Status bar panels: each at least this wide and widened to its text,
  // except the message panel, which keeps its width (longer texts are cut).
  std::vector<int> panel_widths;
  int message_panel = -1;
  int grid_columns = 2;
  int grid_rows = 47;
  std::vector<int> column_widths;
  // The journal menu stays shown in an ordinary copy of the program too,
  // and the journal follows the stored setting there.
  bool journal_always_shown = false;
};

class TMeterWindow : public devkit::TPollWindow {
 public:
  TMeterWindow(QWidget* owner, MeterWindowSetup setup);
  ~TMeterWindow() override;

  // The status bar panels (SetPanel, PanelText) and the error box that
  // stops the poll, panel 1 taking its text (ShowErrorBox), are the
  // frame's.
  // Widens each grid column that is narrower than its texts (never narrows
  // one: the widths are the operator's and the stored ones).
  void FitColumnsToTexts();
  // After a complete pass: the timer runs again exactly when auto-update is
  // ticked, 10 s apart (else it is left at 1 s for the next "Обновить").
  void RearmAfterPass();
  // "Обновить": the journal cleared when asked, the timer enabled.
  void Renew();
  // "Таймаут обмена...": asks for the answer time-out (at least 50 ms) and
  // writes it at once.
  void AskTimeout();
  // Reads and writes the window's settings (placement, column widths, the
  // journal flags, the time-out).
  void LoadSettings();
  void SaveSettings();

  // Whether the grid's value cells are painted green.
  virtual bool DataFresh() const = 0;

  SERIAL_LOG* Log() const { return log_.get(); }
  int ExchangeTimeOut = 500;

  QMenuBar* MainMenu1 = nullptr;
  QTableWidget* StringGrid1 = nullptr;
  QStatusBar* StatusBar1 = nullptr;
  QWidget* Panel1 = nullptr;
  QWidget* Panel2 = nullptr;
  QCheckBox* CheckBoxAuto = nullptr;
  QTimer* Timer1 = nullptr;
  QMenu* PopupMenu1 = nullptr;
  QAction* pmToText = nullptr;
  QAction* pmToExcel = nullptr;
  QAction* pmMicrosoftEcxel = nullptr;
  QMenu* mLogMenu = nullptr;
  QAction* mLog = nullptr;
  QAction* mViewLog = nullptr;
  QAction* mLogClear = nullptr;
  QAction* mClearOnRenew = nullptr;
  // The grid menu's font and copy items, when the window adds them.
  QAction* pmFont = nullptr;
  QAction* pmCopyRow = nullptr;

  // The current row's name and value ("name:value") onto the clipboard.
  void pmCopyRowClick();
  // The font dialog for the grid; a chosen font is set and `FontChosen`
  // runs.
  void pmFontClick();

 protected:
  // One tick of the poll timer (skipped by the frame while a tick runs).
  void Tick() override = 0;
  // The window closes (once, however it ends): the settings, placement
  // included, are written to its section of "params.ini".
  void FormClose() override;
  // A flat button with its glyph and a white caption on the left panel,
  // below the last.
  QToolButton* AddSpeedButton(const char* name, const char* caption, int standard_icon);
  // The journal menu, added to the main menu at this point.
  void AddLogMenu();
  // Adds the grid menu's font item (with the window's caption) and
  // "Копировать строку в буфер обмена".
  void AddFontAndCopyRowItems(const char* font_caption);
  // After a font was chosen for the grid (the window stores it, lays out
  // its rows...).
  virtual void FontChosen() {}
  // An item of a window menu, with its object name.
  static QAction* AddMenuItem(QMenu* menu, const char* name, const char* caption);
  // Writes the header cells of the grid's row 0.
  void SetHeader(const std::vector<std::string>& heads);
  // Activates the main window's current connection for this window (made
  // by the constructor) and gives it back once: at closing, or at the
  // latest with the window.
  void HoldCurrentConnection();
  void ReleaseConnection();

  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  MeterWindowSetup setup_;
  std::unique_ptr<SERIAL_LOG> log_;
  QVBoxLayout* buttons_ = nullptr;
  TZVDConnection* connection_ = nullptr;  // activated by this window
};

// The box titled "ВНИМАНИЕ" with the given buttons and icon; the button
// pressed.
int AttentionBox(const std::string& text, unsigned flags);
// An input box with caption, prompt and value; true on OK.
bool AskValue(const char* caption, const char* prompt, std::string& value, int max_length = 0);

}  // namespace electricity
