#pragma once
// The frame of the device windows that poll an instrument: a modal window
// with
//   - the poll timer and its tick: the tick is skipped while the current
//     connection is busy (another window's exchange) and while the window's
//     own tick still runs;
//   - the status bar of fixed panels (or one status line with its hint);
//   - the exchange journal's menu ("Журнал обмена") over a SERIAL_LOG,
//     hidden unless asked and shown again by Ctrl+Shift+L;
//   - the placement, restored when polling starts and kept when the window
//     closes ("position.ini" unless the window keeps its own);
//   - the error box "ВНИМАНИЕ" that stops the poll;
//   - a refused typed value kept in view (in red at the status bar's right
//     end) until the operator's next key or mouse press in the window,
//     however often the poll rewrites the status meanwhile;
//   - close handling: however the window ends (close, Esc, done), the timer
//     stops and the window's closing step runs exactly once;
//   - the pump of a long exchange wait (ExchangePump): the window takes its
//     events while a silent device is awaited, Esc and close end the
//     exchange, and nothing the operator does meanwhile starts another.
// A family's window is a thin specialisation: it lays out its controls,
// says how its tick polls and, when it needs to, how it keeps its
// settings.

#include <QDialog>
#include <QPointer>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "foundation/ui/ormix_dialog.h"

class QAction;
class QMenu;
class QMenuBar;
class QLabel;
class QStatusBar;
class QTimer;
class SERIAL_LOG;

namespace devkit {

class ExchangeInputHold;

// What the frame is made of; the window fills it in.
struct PollWindowSetup {
  // Object name of the poll timer and of the status bar.
  std::string timer_name = "Timer";
  std::string status_bar_name = "StatusBar";
  // The timer's period.
  int timer_ms = 1000;
  // Widths of the status bar's fixed panels; none: the bar shows one status
  // line (ShowStatus) and its hint.
  std::vector<int> panel_widths;
  // Object names of the status bar's panels, in their order (fewer names
  // than panels: the rest stay unnamed).
  std::vector<std::string> panel_names;
  // The status panel that takes the error text of ShowErrorBox.
  int error_panel = 1;
  // The panel of long messages: it takes the room the others leave and cuts
  // its texts; every other panel is at least its width and widens to its
  // text. -1: none.
  int message_panel = -1;
  // The window takes the current connection for its whole life (BeginUse
  // when it opens), so the connection's busy flag is its own and does not
  // hold the tick back.
  bool holds_connection = false;
};

// The journal menu's items (AddJournalMenu).
struct JournalMenu {
  QMenu* menu = nullptr;
  QAction* keep = nullptr;           // "keep journal" (checkable)
  QAction* view = nullptr;           // "Просмотр журнала обмена"
  QAction* clear = nullptr;          // "Очистить журнал обмена"
  QAction* clear_on_renew = nullptr;  // clear on "Обновить" (checkable)
};

struct GridExportMenu;

// The named parts of a poll window with a parameter grid (the meter
// windows): the poll timer, the grid's export menu and the journal menu's
// items, under the names the windows' code and tests use. The window keeps
// them next to the frame's (PollTimer, AddGridExportMenu, AddJournalMenu).
struct GridWindowParts {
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

  // Takes the export menu's and the journal menu's items.
  void TakeExportMenu(const GridExportMenu& menu);
  void TakeJournalMenu(const JournalMenu& menu);
};

class TPollWindow : public ormix_dialog {
 public:
  TPollWindow(QWidget* owner, PollWindowSetup setup, Qt::WindowFlags flags = Qt::WindowFlags());
  ~TPollWindow() override;

  QTimer* PollTimer() const { return timer_; }
  QStatusBar* StatusPanels() const { return status_bar_; }

  // Status panel `index` (nothing, or empty, past the last panel).
  void SetPanel(int index, const std::string& text);
  std::string PanelText(int index) const;
  // The single status line and, when not empty, its hint; a window that
  // gives no hint has the status line itself as the hint (shown whole on
  // hover where the bar cuts it).
  void ShowStatus(const std::string& text, const std::string& hint = std::string());

  // A typed value refused (nothing was written): the text stays in view
  // until the operator's next key or mouse press in this window; a new
  // refusal replaces it. A refusal of the typed-number module passed to
  // SetPanel or ShowStatus is kept in view the same way; SetPanel's panel
  // keeps its text (the refusal is shown once), and the panel of long
  // messages gives the refusal the room it needs rather than widen the
  // window.
  void ShowRefusal(const std::string& text);
  // The refusal in view; empty when none.
  std::string RefusalText() const;

  // The exchange error: the poll timer stops, the error panel gets the text
  // and the modal box "ВНИМАНИЕ" shows it.
  void ShowErrorBox(const std::string& text);

  // The pump an exchange calls between the slices of its answer wait
  // (devkit::ExchangeOptions::pump): pending events run, except the
  // operator's input to widgets other than those AllowDuringExchange named
  // (an Esc key always passes), so no other exchange starts inside this
  // one; no tick starts inside it either. With the closing flag as the
  // exchange's cancel flag, an Esc or a close ends the wait at once.
  std::function<void()> ExchangePump();
  // Raised once the window ends (close, Esc, done): an exchange under way
  // stops and no new one starts.
  const std::atomic<bool>* ClosingFlag() const { return &closing_; }
  bool Closing() const { return closing_.load(); }
  // A widget the operator may still use during an exchange (the window's
  // close button, a search's break); one that is gone no longer counts.
  void AllowDuringExchange(QWidget* widget) { allowed_during_exchange_.push_back(widget); }

  // Ticks done and ticks skipped because the connection was busy.
  int TicksRun() const { return ticks_run_; }
  // A tick is under way (its exchange is taking the window's events).
  bool Ticking() const { return ticking_; }
  int TicksSkipped() const { return ticks_skipped_; }

 protected:
  // One tick of the poll.
  virtual void Tick() = 0;
  // Whether the exchange line is taken now by someone else: the current
  // connection's busy flag, unless the window holds the connection itself.
  virtual bool ConnectionBusy() const;
  // Restores the placement and starts the timer: the last step of the
  // opening.
  void StartPolling();
  // The placement (and whatever else the window keeps): "position.ini" by
  // default.
  virtual void LoadPlacement();
  virtual void SavePlacement() const;
  // The closing step, run once when the window ends: the placement is saved
  // by default.
  virtual void FormClose();

  // The journal menu over `log`, added to `menu_bar` at this point: the
  // keep item with its caption, the viewer with its caption, clearing and
  // clearing on "Обновить".
  JournalMenu AddJournalMenu(QMenuBar* menu_bar, SERIAL_LOG* log, const std::string& keep_caption,
                             const std::string& view_caption);
  // Hides the journal menu (an ordinary copy of the program); Ctrl+Shift+L
  // shows it again. Its keep item is unticked.
  void HideJournalMenu();
  const JournalMenu& Journal() const { return journal_; }

  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void done(int result) override;

 private:
  class RefusalWatch;

  void OnTimer();
  void FinishOnce();
  void ClearRefusal();

  PollWindowSetup setup_;
  QTimer* timer_ = nullptr;
  QStatusBar* status_bar_ = nullptr;
  bool status_hint_ = false;  // ShowStatus was given a hint: the bar keeps hints
  std::vector<QLabel*> panels_;
  QLabel* refusal_ = nullptr;
  RefusalWatch* refusal_watch_ = nullptr;
  JournalMenu journal_;
  bool ticking_ = false;
  bool pumping_ = false;
  std::atomic<bool> closing_{false};
  std::vector<QPointer<QWidget>> allowed_during_exchange_;
  ExchangeInputHold* input_hold_ = nullptr;
  bool finished_ = false;
  int ticks_run_ = 0;
  int ticks_skipped_ = 0;
};

}  // namespace devkit
