#pragma once
// Tform_transspy: the exchange log window. Shows the messages of a
// transport's exchange with a device as they come: producers (any thread)
// queue messages under the window's lock, and the window's timer moves them
// into a read-only text pane on the main thread, at most a screenful at once
// unless the operator asks for all of them.
//
// Each message may hold several lines separated by CR LF and has a header
// that is shown right-aligned in 8 bold characters before its first line:
//   "12:00:01 a"
//   "         b"
// With 11 or more messages waiting nothing is moved into the pane; a panel
// shows how many wait, with "Показать все" and "Отбросить все".
//
// The window is created hidden with its timer off. The program's one window
// (link_ui::ExchangeLogWindow) is made on its first use, as nothing is
// queued for it before a producer asks for it. A producer shows it with
// ShowDevice, feeds it with AddMessage and has it cleared and closed with
// RequestClose; each of these switches the timer on. Producers must be
// stopped before the window goes.

#include <cstdint>
#include <mutex>
#include <string>

#include "foundation/string_list.h"
#include "foundation/ui/ormix_form.h"

class QFrame;
class QLabel;
class QPushButton;
class QTextEdit;
class QTimer;

class Tform_transspy final : public TOrmixForm {
  Q_OBJECT

 public:
  // With 11 or more messages waiting the window holds them back.
  static constexpr int kScreenful = 11;
  static constexpr int kTimerIntervalMs = 100;

  explicit Tform_transspy(QWidget* owner);
  ~Tform_transspy() override;

  // ---- Producers (any thread) ----
  // Queues one message with its header.
  void AddMessage(const std::string& header, const std::string& message);
  // Sets the device name of the caption and has the window shown.
  void ShowDevice(const std::string& device_name);
  // Has the window cleared and closed.
  void RequestClose();
  // Switches the timer on (on the window's thread).
  void EnableTimer();

  // ---- Main thread ----
  void TimerHandler();
  void ShowAllClick();
  void DropAllClick();

  // Number of messages waiting.
  int QueuedCount() const;

  QTextEdit* Pane() const { return pane_; }
  QFrame* Panel() const { return panel_; }
  QLabel* CountLabel() const { return count_label_; }
  QPushButton* ShowAllButton() const { return show_all_button_; }
  QPushButton* DropAllButton() const { return drop_all_button_; }
  QTimer* Timer() const { return timer_; }

 private:
  // Appends "%8s %s" of header and line, the first 8 characters bold.
  void AppendLine(const QString& header, const QString& line);
  // Moves every queued message into the pane (the lock is held).
  void MoveQueuedMessages();

  // Fields guarded by lock_.
  TStringList messages_;
  TStringList headers_;
  mutable std::mutex lock_;
  uint32_t show_counter_ = 0;
  uint32_t shown_counter_ = 0;
  uint32_t close_request_ = 0;
  std::string device_name_;
  bool show_all_ = false;
  bool drop_all_ = false;

  QTextEdit* pane_ = nullptr;
  QFrame* panel_ = nullptr;
  QLabel* received_label_ = nullptr;
  QLabel* count_label_ = nullptr;
  QPushButton* show_all_button_ = nullptr;
  QPushButton* drop_all_button_ = nullptr;
  QTimer* timer_ = nullptr;
};

namespace link_ui {

// The program's one exchange log window, with no owner: made hidden on the
// first call while an ExchangeLogWindowScope lives (on the main thread),
// nullptr outside one.
Tform_transspy* ExchangeLogWindow();
// Whether the program's window has been made.
bool ExchangeLogWindowMade();

// The lifetime of the program's window: it may be made while the scope
// lives and goes with it.
class ExchangeLogWindowScope {
 public:
  ExchangeLogWindowScope();
  ~ExchangeLogWindowScope();
  ExchangeLogWindowScope(const ExchangeLogWindowScope&) = delete;
  ExchangeLogWindowScope& operator=(const ExchangeLogWindowScope&) = delete;
};

}  // namespace link_ui
