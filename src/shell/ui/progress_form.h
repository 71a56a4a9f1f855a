#pragma once
// The shared progress window of long operations: a caption and a bar. While
// it shows, the main window is disabled; Esc in the window, or a click on the
// bar, or closing it from its title bar, sets the cancel flag that
// SetProgress returns. Created once at start
// (second of the start-up windows); it installs itself as the progress
// handler of the connection layer and of the shell's ShowProgress,
// SetProgress, ProcessMessagesThrottled and ShowStatus.

#include <QWidget>

#include <cstdint>
#include <string>

#include "services/progress_seam.h"

class QLabel;
class QProgressBar;

class TProgressForm final : public QWidget, public ProgressHandler {
  Q_OBJECT

 public:
  // `main_window` is the window disabled while the progress shows (may be
  // null); its status line receives ShowStatus when it is the main window.
  explicit TProgressForm(QWidget* main_window);
  ~TProgressForm() override;

  void ShowProgress(int maximum, const std::string& caption) override;
  bool SetProgress(int position) override;
  void ProcessMessagesThrottled() override;
  void ShowStatus(const std::string& text) override;

  bool Cancelled() const { return cancelled_; }
  QProgressBar* Bar() const { return bar_; }
  QLabel* CaptionLabel() const { return caption_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  // Closing the window (its title bar) is Esc: the cancel flag is set and the
  // window stays until the operation ends and hides it.
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* main_window_;
  QLabel* caption_;
  QProgressBar* bar_;
  bool cancelled_ = false;
  uint32_t last_pump_ms_ = 0;
  bool pumped_once_ = false;
  ProgressHandler* previous_handler_ = nullptr;
};

// The program's progress window while it exists.
extern TProgressForm* ProgressForm;
