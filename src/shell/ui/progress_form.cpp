/*
 * Shows how far a long operation has come and lets the user ask it to stop. ShowProgress with a
 * positive maximum opens the window, disables the main one and clears the cancel flag; with zero
 * or less it hides the window and enables the main one again. Esc, a click on the bar and a close
 * only set the flag, so the operation has to poll it through SetProgress and pump messages for
 * those events to arrive.
 */
#include "shell/ui/progress_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QVBoxLayout>

#include "platform/ticks.h"
#include "shell/ui/main_form.h"

TProgressForm* ProgressForm = nullptr;

namespace {
// The least time between two message pumps of ProcessMessagesThrottled.
constexpr uint32_t kPumpIntervalMs = 100;
}  // namespace

TProgressForm::TProgressForm(QWidget* main_window)
    // A window of its own (no parent), so that disabling the main window
    // leaves it working; it stays above the main window.
    : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      main_window_(main_window) {
  setObjectName("ProgressForm");
  setWindowModality(Qt::NonModal);
  auto* layout = new QVBoxLayout(this);
  caption_ = new QLabel(this);
  caption_->setObjectName("CaptionLabel");
  bar_ = new QProgressBar(this);
  bar_->setObjectName("ProgressBar");
  bar_->setMinimum(0);
  bar_->setMaximum(100);
  bar_->setValue(0);
  bar_->installEventFilter(this);
  layout->addWidget(caption_);
  layout->addWidget(bar_);
  resize(420, 90);
  ProgressForm = this;
  // The handler in place before is kept for the destructor to put back, so nested handlers must go
  // in the reverse order of their creation.
  previous_handler_ = services::SetProgressHandler(this);
}

TProgressForm::~TProgressForm() {
  services::SetProgressHandler(previous_handler_);
  if (ProgressForm == this) ProgressForm = nullptr;
  // Destruction in the middle of an operation must not leave the main window disabled.
  if (main_window_) main_window_->setEnabled(true);
}

void TProgressForm::ShowProgress(int maximum, const std::string& caption) {
  const QString text = QString::fromStdString(caption);
  setWindowTitle(text);
  caption_->setText(text);
  if (main_window_) main_window_->setEnabled(maximum <= 0);
  // Anything not positive is stored as 0, which closeEvent reads as no operation running.
  bar_->setMaximum(maximum > 0 ? maximum : 0);
  bar_->setValue(bar_->minimum());
  cancelled_ = false;
  if (maximum > 0) {
    if (main_window_ && !isVisible()) {
      // Centred over the main window.
      const QRect owner = main_window_->frameGeometry();
      move(owner.center() - rect().center());
    }
    show();
    raise();
    activateWindow();
    setFocus(Qt::OtherFocusReason);
    repaint();
  } else {
    hide();
  }
}

bool TProgressForm::SetProgress(int position) {
  // Positions outside the bar are pulled to its ends: with a maximum of 100, 130 shows as 100 and
  // -5 as 0.
  if (position < bar_->minimum()) position = bar_->minimum();
  if (position > bar_->maximum()) position = bar_->maximum();
  bar_->setValue(position);
  return cancelled_;
}

void TProgressForm::ProcessMessagesThrottled() {
  const uint32_t now = sys::GetTickCount();
  // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 it
  // gives 32 ms, too soon for another pump.
  if (pumped_once_ && now - last_pump_ms_ < kPumpIntervalMs) return;
  pumped_once_ = true;
  // Stored before the pump, so a handler that calls back in here within the interval returns at
  // once instead of pumping again.
  last_pump_ms_ = now;
  QCoreApplication::processEvents();
}

void TProgressForm::ShowStatus(const std::string& text) {
  if (MainForm) MainForm->SetStatusText(QString::fromStdString(text));
}

void TProgressForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    cancelled_ = true;
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void TProgressForm::closeEvent(QCloseEvent* event) {
  // While an operation shows its progress, the window only goes when the
  // operation ends; a close asks it to stop.
  if (isVisible() && bar_->maximum() > 0) {
    cancelled_ = true;
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}

bool TProgressForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == bar_ && event->type() == QEvent::MouseButtonPress) {
    cancelled_ = true;
    return true;
  }
  return QWidget::eventFilter(watched, event);
}
