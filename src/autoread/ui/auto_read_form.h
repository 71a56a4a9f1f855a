#pragma once
// TAvtoReadForm ("Автосчитывание"): runs an auto-read job at once or when
// the clock passes a set time of day, shows the progress list and offers
// "Дочитать" for the sites left by the last run. A run starts through a
// window message the window posts to itself (WM_AVTOREAD_RUN), so the
// button's handler returns before the long run begins.

#include <QTime>
#include <QWidget>

#include <functional>
#include <string>

#include "autoread/auto_read_runner.h"

class QComboBox;
class QEvent;
class QGroupBox;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTimeEdit;
class QTimer;

class TAvtoReadForm : public QWidget, public autoread::RunnerView {
  Q_OBJECT

 public:
  explicit TAvtoReadForm(QWidget* owner);
  ~TAvtoReadForm() override;

  // The time of day the timer reads; tests give their own.
  void SetClock(std::function<QTime()> clock);

  // Buttons and timer.
  void RunNowClick();
  void RestClick();
  void StopClick();
  void EditJobClick();
  void TimerTick();
  // The run, as the handler of WM_AVTOREAD_RUN.
  void RunJob(int job_index, bool rest);
  // "&Дочитать %d объектов", enabled when some site is left.
  void UpdateRestButton();
  // Refills the job box, keeping the selection.
  void FillJobBox();

  // RunnerView.
  void AddLine(const std::string& text) override;
  void ProcessMessages() override;
  int Attempts() override;
  void Beep() override;
  void ClearLines() override;

  const autoread::AutoReadRunner& Runner() const { return runner_; }

  QGroupBox* JobGroup = nullptr;
  QComboBox* JobBox = nullptr;
  QPushButton* EditJobButton = nullptr;
  QTimeEdit* TimePicker = nullptr;
  QPushButton* TimedButton = nullptr;
  QPushButton* RunNowButton = nullptr;
  QPushButton* StopButton = nullptr;
  QPushButton* RestButton = nullptr;
  QSpinBox* AttemptsEdit = nullptr;
  QGroupBox* ProgressGroup = nullptr;
  QListWidget* ProgressList = nullptr;
  QPushButton* CloseButton = nullptr;
  QTimer* Timer = nullptr;

 protected:
  bool event(QEvent* event) override;

 private:
  autoread::AutoReadRunner runner_{*this};
  autoread::TimedStart timed_start_;
  std::function<QTime()> clock_;
};
