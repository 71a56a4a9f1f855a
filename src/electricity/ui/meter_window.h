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

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "devkit/ui/param_grid.h"
#include "devkit/ui/poll_window.h"

class TZVDConnection;

class QAction;
class QCheckBox;
class QKeyEvent;
class QResizeEvent;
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
  std::string log_menu_caption = "Журнал обмена";  // the journal menu itself
  std::string timeout_key;       // "ExchangeTimeOut" or "TimeOut"
  int default_timeout = 500;     // the time-out when the key is missing
  int min_timeout = 50;          // a stored time-out below is raised to it
  std::string sheet_name;        // sheet of the workbook export
  // Caption of the grid menu's CSV export item.
  std::string csv_caption = "Экспорт в CSV - файл для Microsoft Excel";
  // Status bar panels: each at least this wide and widened to its text,
  // except the message panel, which keeps its width (longer texts are cut).
  std::vector<int> panel_widths;
  int message_panel = -1;
  int grid_columns = 2;
  int grid_rows = 47;
  std::vector<int> column_widths;
  // The grid's header row, written at the opening and again whenever the
  // window is resized (none: the window writes its own).
  std::vector<std::string> heads;
  // The journal menu stays shown in an ordinary copy of the program too,
  // and the journal follows the stored setting there.
  bool journal_always_shown = false;
};

// The setup of the meter windows that keep their time-out under "TimeOut"
// (300 ms, at least 10) and name the journal file in the keep item
// ("Вести журнал обмена (\"<file>\")"): panels 300, 400 and 50 wide, the
// middle one for messages, two columns 224 and 291 wide.
MeterWindowSetup TimeOutKeySetup(const std::string& section, const std::string& log_file,
                                 const std::string& log_view_caption, const std::string& sheet_name, int grid_rows);

// The menus "&Файл" and "Установки" of a meter window with a line speed
// (AddSpeedMenus).
struct SpeedMenus {
  QMenu* file = nullptr;
  QAction* close = nullptr;    // "Закрыть" ("mClose"): closes the window
  QMenu* setup = nullptr;      // "Установки" ("mSetup")
  QAction* timeout = nullptr;  // "Таймаут" ("mTimeOut")
  QMenu* baud = nullptr;       // "Скорость" ("mBaud")
};

class TMeterWindow : public devkit::TPollWindow, public devkit::GridWindowParts {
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
  // The poll timer, the export menu and the journal menu's items are the
  // kit's GridWindowParts.
  // The grid menu's font and copy items, when the window adds them.
  QAction* pmFont = nullptr;
  QAction* pmCopyRow = nullptr;

  // An item of a window menu, with its object name.
  static QAction* AddMenuItem(QMenu* menu, const char* name, const char* caption);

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
  // "&Файл" with "Закрыть", "Установки" with "Таймаут" (running
  // `ask_timeout`) and the submenu "Скорость": a checkable item per speed
  // ("m<speed>", captioned with the speed) into `items`, in one group; a
  // click gives the item's index to `speed_clicked`.
  SpeedMenus AddSpeedMenus(const std::vector<int>& speeds, std::span<QAction*> items,
                           const std::function<void()>& ask_timeout, const std::function<void(int)>& speed_clicked);
  // The grid font kept in the window's section ("Font"), when one is kept;
  // true then.
  bool LoadGridFont();
  // The grid font (black) into the window's section; with `when_kept`,
  // only when the section keeps one already. The font record replaces the
  // section it is written to: the window writes it before the rest.
  void SaveGridFont(bool when_kept = false);
  // Writes the header cells of the grid's row 0.
  void SetHeader(const std::vector<std::string>& heads);
  // The window's rows into the grid (a window whose session keeps them).
  virtual void ShowRows() {}
  // Names (column 0) and values (column 1) of rows 1.. into the grid (index
  // 0 unused), the columns widened to their texts and the grid repainted.
  void ShowNamesValues(std::span<const std::string> names, std::span<const std::string> values);
  // After a journal read: when it was read, its title and heading go into
  // row 1 (`names`, `values`) and the cursor onto row 2; the rows are shown
  // either way.
  void ShowJournalRows(bool read, const char* title, const char* heading, std::span<std::string> names,
                       std::span<std::string> values);
  // The rows shown, then the error box that stops the poll.
  void ShowRowsAndError(const std::string& text);
  // The rows shown, then pending messages run once.
  void ShowRowsNow();
  // One poll pass of the timer's tick: the timer stopped, `pass` run under
  // the wait cursor (a complete pass rearms the timer), the rows shown.
  void RunPollPass(const std::function<bool()>& pass);
  // The closing step of a window whose session keeps the answer time-out
  // and may run a search: the connection given back, the frame's settings
  // written with the session's time-out and the window's `extra` integers
  // of its section, and a running search ended with the window (no other
  // window finds a stale search dialog).
  void CloseSessionWindow(int session_timeout, bool* searching,
                          std::initializer_list<std::pair<const char*, int>> extra);
  // Activates the main window's current connection for this window (made
  // by the constructor) and gives it back once: at closing, or at the
  // latest with the window.
  void HoldCurrentConnection();
  void ReleaseConnection();

  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  MeterWindowSetup setup_;
  std::unique_ptr<SERIAL_LOG> log_;
  QVBoxLayout* buttons_ = nullptr;
  TZVDConnection* connection_ = nullptr;  // activated by this window
};

// A meter window that is its session's view (MercView, Merc200View,
// Psch3taView): an exchange error shows the rows and the error box that
// stops the poll, the status goes to the frame's panels, the caption to the
// title, and a refresh shows the rows and lets pending messages run.
template <class View>
class TMeterViewWindow : public TMeterWindow, public View {
 public:
  using TMeterWindow::TMeterWindow;
  // An exchange ended by the window's closing reports nothing.
  void ReportError(const std::string& text) override {
    if (!Closing()) ShowRowsAndError(text);
  }
  void SetStatus(int panel, const std::string& text) override { SetPanel(panel, text); }
  void SetCaption(const std::string& text) override { setWindowTitle(QString::fromStdString(text)); }
  void Refresh() override { ShowRowsNow(); }
};

// The box titled "ВНИМАНИЕ" with the given buttons and icon; the button
// pressed.
int AttentionBox(const std::string& text, unsigned flags);
// An input box with caption, prompt and value; true on OK.
bool AskValue(const char* caption, const char* prompt, std::string& value, int max_length = 0);

// The meter windows' boxes for a number the operator types. Each box shows
// the current value; a cancelled box, or a refused text (its message shown),
// gives false.
// A whole number in [min, max] ("Задайте адрес 1..240" and the like).
bool AskMeterNumber(const char* caption, const char* prompt, uint32_t min, uint32_t max, uint32_t* value);
// A transformation ratio 0..65535 into `ratio`; a zero is then refused
// ("Нулевой коэффициент не допускается...").
bool AskMeterRatio(const char* caption, const char* prompt, uint16_t* ratio);
// "Введите новый адрес от 1 до 240" for the meter at `old_address` (the box
// offers the next address).
bool AskNewMeterAddress(uint8_t old_address, uint8_t* new_address);
// "Введите таймаут в мс": the answer time-out, at least `least_ms`.
bool AskTimeoutMs(int least_ms, int* timeout_ms);
// "Вы уверены, что нужно установить текущее время в электросчетчике?.."
// answered yes.
bool ConfirmClockSet();

}  // namespace electricity
