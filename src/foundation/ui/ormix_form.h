#pragma once
// The base of the program's newer tool windows.
//
// ormix_form: a top-level window owned by its owner widget (it closes and
// goes with the owner) that keeps its layout in "position_ex.ini" of the
// data folder: size, position, font and the column widths of its grids (the
// tree and table views with an object name), in a section named after the
// window (its object name, else its class name). The layout is restored when
// the window is first shown and saved when it closes; without a data folder
// nothing is read or written.
//
// TOrmixForm: on ormix_form, a client area for the window's own controls
// and, below it, a message panel, an error panel (head and text), a progress
// panel and a status line, all hidden when the window is built; and one
// background operation (background_thread_t) that loops a worker on its own
// thread and a UI step on the main thread until it is stopped.

#include <QString>
#include <QWidget>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class QCloseEvent;
class QFrame;
class QLabel;
class QProgressBar;
class QShowEvent;

class ormix_form : public QWidget {
  Q_OBJECT

 public:
  explicit ormix_form(QWidget* owner);
  ~ormix_form() override;

  // The layout file: DataFolder + "position_ex.ini"; empty while the data
  // folder is not set.
  static std::string LayoutFileName();
  // Restores the saved size, position (fitted to the desktop), font and grid
  // columns; false when nothing was saved for this window.
  bool LoadLayout();
  // Saves them; false when the file cannot be written.
  bool SaveLayout() const;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  bool layout_loaded_ = false;
};

// The worker thread of a TOrmixForm: until it is told to stop it calls the
// worker (on its own thread), then runs the UI step on the main thread and
// waits for it, then sleeps the pause. Stopping wakes it from the pause and
// from waiting for a UI step that has not started; a UI step that is
// running is finished first. The UI step never runs after the context
// object is gone.
class background_thread_t {
 public:
  using TStep = std::function<void(void* data)>;

  background_thread_t(QObject* context, TStep worker, void* worker_data, TStep ui_step, void* ui_data,
                      uint32_t pause_ms);
  // Terminate and wait.
  ~background_thread_t();
  background_thread_t(const background_thread_t&) = delete;
  background_thread_t& operator=(const background_thread_t&) = delete;

  void Start();
  // Asks the thread to stop after the current step.
  void Terminate();
  // Waits for the thread's end (after Terminate).
  void WaitFor();
  bool Terminated() const;
  // Worker cycles completed.
  uint64_t Cycles() const { return cycles_.load(); }

 private:
  struct Shared;
  void Loop();

  QObject* context_;
  TStep worker_;
  void* worker_data_;
  TStep ui_step_;
  void* ui_data_;
  uint32_t pause_ms_;
  std::shared_ptr<Shared> shared_;
  std::atomic<uint64_t> cycles_{0};
  std::thread thread_;
};

class TOrmixForm : public ormix_form {
  Q_OBJECT

 public:
  explicit TOrmixForm(QWidget* owner);
  // Stops the background operation.
  ~TOrmixForm() override;

  // Where a derived window puts its controls (it sets its own layout).
  QWidget* ClientArea() const { return client_area_; }

  QFrame* MessagePanel() const { return message_panel_; }
  QFrame* ErrorPanel() const { return error_panel_; }
  QFrame* ProgressPanel() const { return progress_panel_; }
  QLabel* StatusLine() const { return status_line_; }
  QLabel* MessageLabel() const { return message_label_; }
  QLabel* ErrorHeadLabel() const { return error_head_label_; }
  QLabel* ErrorTextLabel() const { return error_text_label_; }
  QProgressBar* ProgressBar() const { return progress_bar_; }

  // Shows the message panel with the text (an empty text hides it).
  void ShowSay(const QString& text);
  // Shows the error panel with the head and the text and hides the message
  // and progress panels; an empty text hides the error panel too.
  void ShowError(const QString& text, const QString& head);
  // The status line's text (shown; an empty text hides it).
  void SetStatus(const QString& text);
  // Hides the message, error and progress panels and the status line.
  void HidePanels();
  // Shows the progress panel at `position` of `maximum`; maximum <= 0 hides
  // it.
  void SetProgressPanel(int position, int maximum);

  // Starts the window's background operation unless one runs; false then.
  bool StartBackgroundThread(background_thread_t::TStep worker, void* worker_data, background_thread_t::TStep ui_step,
                             void* ui_data, uint32_t pause_ms);
  // Terminates the operation, waits for it and deletes it; nothing when none
  // runs.
  void StopBackgroundThread();
  bool BackgroundThreadRunning() const { return background_thread_ != nullptr; }

 protected:
  QWidget* client_area_ = nullptr;
  QFrame* message_panel_ = nullptr;
  QLabel* message_label_ = nullptr;
  QFrame* error_panel_ = nullptr;
  QLabel* error_head_label_ = nullptr;
  QLabel* error_text_label_ = nullptr;
  QFrame* progress_panel_ = nullptr;
  QProgressBar* progress_bar_ = nullptr;
  QLabel* status_line_ = nullptr;
  std::unique_ptr<background_thread_t> background_thread_;
};
