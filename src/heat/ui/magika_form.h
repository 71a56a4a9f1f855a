#pragma once
// The MAGIKA heat meter windows (form "MagikaForm"). `TMagikaWindow` is what
// both ways to the meter share: the tool bar "Текущие", "Архив" and exit,
// the current-values and archive grids with their export menu, the exchange
// journal, the window's settings in its section of "params.ini", and the
// connection held for the window's lifetime. `TMagikaForm` talks protocol D2
// to the meter (identity, current values and integrators at "Текущие", the
// whole archive at "Архив"); the exchanges are the session's
// (heat/magika_session.h).

#include <QDialog>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "heat/magika_session.h"
#include "link/controller_connection.h"

class QAction;
class QListWidget;
class QMenu;
class QStatusBar;
class QTabWidget;
class QTableWidget;
class QToolButton;
class TZVDConnection;

namespace Ui {
class TMagikaForm;
}

namespace devkit {
class ExchangeInputHold;
}

class TMagikaWindow : public QDialog, public heat::MagikaHost {
 public:
  ~TMagikaWindow() override;

  void Log(const std::string& text) override;
  void ProcessMessages() override;
  void SetCurrentRow(int row, const std::string& name, const std::string& value) override;
  void SetArchiveRow(int n, const std::vector<std::string>& cells) override;
  void UpdateCaption();

  virtual void CurrentToolButtonClick() = 0;
  virtual void ArchToolButtonClick() = 0;
  // The grid the exports take: the focused one, else the current page's.
  QTableWidget* ExportGrid() const;

  QWidget* ToolBar1 = nullptr;
  QToolButton* CurrentToolButton = nullptr;
  QToolButton* ArchToolButton = nullptr;
  QToolButton* ExitToolButton = nullptr;
  QTabWidget* PageControl1 = nullptr;
  QTableWidget* SG = nullptr;
  QTableWidget* SGA = nullptr;
  QListWidget* ProtoLB = nullptr;
  QStatusBar* StatusBar = nullptr;
  QMenu* ProtoPM = nullptr;
  QAction* N8 = nullptr;
  QAction* mClearProto = nullptr;
  QMenu* PopupMenu1 = nullptr;
  QAction* pmToText = nullptr;
  QAction* pmToExcel = nullptr;
  QAction* pmMicrosoftEcxel = nullptr;

 protected:
  // `section`: the form's name and its settings section; `current_rows`:
  // the rows of the current-values grid. The connection is taken for use.
  TMagikaWindow(QWidget* owner, const char* section, int current_rows);
  // The derived window's session exists: caption, stored placement and
  // column widths, and the first read when the channel opened.
  void Opened(bool channel_open);
  // As Opened, with the first read made once the window is shown (in
  // view, its Esc and close taken).
  void OpenedReadingWhenShown(bool channel_open);
  // Runs `exchanges` with their waits for the meter taking the window's
  // events (platform/wait_pump.h): the operator's input other than Esc and
  // the exit button is held back meanwhile, and once the window ends (Esc,
  // close, exit) the waits give up at once and no further request goes out.
  void RunTakingEvents(const std::function<void()>& exchanges);
  bool Closing() const { return closing_; }
  void showEvent(QShowEvent* event) override;
  void done(int result) override;
  virtual std::string Caption() const = 0;
  void SetCell(QTableWidget* grid, int row, int column, const std::string& text);

 private:
  std::unique_ptr<Ui::TMagikaForm> ui;
  const char* section_;
  // The retry question, off while the window is open.
  RetryQuestionOff retry_question_off_;
  TZVDConnection* connection_ = nullptr;
  devkit::ExchangeInputHold* input_hold_ = nullptr;
  bool read_when_shown_ = false;
  bool closing_ = false;
};

class TMagikaForm final : public TMagikaWindow {
 public:
  TMagikaForm(QWidget* owner, uint8_t port);
  ~TMagikaForm() override;

  heat::MagikaSession& session() { return *session_; }

  void SetArchiveRow(int n, const std::vector<std::string>& cells) override;
  void CurrentToolButtonClick() override;
  void ArchToolButtonClick() override;

 private:
  std::string Caption() const override { return session_->Caption(); }

  std::unique_ptr<heat::MagikaSession> session_;
};

// The window while it is open (set by its opener).
extern TMagikaForm* MagikaForm;
