/*
 * Runs a controller firmware update on a worker thread while a small window shows its progress.
 * The constructor builds the labels, hooks the update's observer to them and starts the thread and
 * a 300 ms timer. Observer calls are posted to the window's own thread, so the widgets and
 * progress numbers are touched only there. The outcome crosses over through one atomic, which the
 * timer polls; a nonzero value makes the window report and close itself. Closing or destroying the
 * window stops the update and joins the thread first.
 */
#include "lift/ui/update_form.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "foundation/dialog_seam.h"
#include "foundation/ui/window_params.h"
#include "platform/ticks.h"
#include "foundation/ui/qt_text.h"

TFUpdate* UpdateWindow = nullptr;

namespace {

using foundation::U;

}  // namespace

TFUpdate::TFUpdate(QWidget* owner, bool quiet, bool check_board_ids, const std::string& file_name, uint8_t kind,
                   uint8_t line_address)
    : ormix_dialog(owner, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      address_(line_address),
      kind_(kind),
      file_name_(file_name),
      quiet_(quiet) {
  setObjectName("TFUpdate");
  setWindowTitle(U("Обновление программы контроллера"));
  auto* layout = new QVBoxLayout(this);
  auto label = [&](const char* name) {
    auto* l = new QLabel(this);
    l->setObjectName(name);
    layout->addWidget(l);
    return l;
  };
  LabelAddress = label("LabelAddress");
  LabelKind = label("LabelKind");
  LabelPage = label("LabelPage");
  LabelFile = label("LabelFile");
  Gauge = new QProgressBar(this);
  Gauge->setObjectName("Gauge");
  layout->addWidget(Gauge);
  LabelCount = label("LabelCount");
  LabelTime = label("LabelTime");
  ButtonBreak = new QPushButton(U("     &Прервать"), this);
  ButtonBreak->setObjectName("ButtonBreak");
  layout->addWidget(ButtonBreak);
  connect(ButtonBreak, &QPushButton::clicked, this, [this] {
    // Only asks the update to stop; the window closes later, once a tick sees the code Run
    // returned. The button is connected before update_ is created, hence the check.
    if (update_) update_->Stop();
  });
  LabelAddress->setText(U("Адрес: " + std::to_string(line_address)));
  LabelKind->setText(U(kind == 1 ? "Лифтовой контроллер" : "Контроллер связи"));
  LabelFile->setText(U(file_name));
  LoadFormParams(this);
  start_tick_ = sys::GetTickCount64();

  update_ = std::make_unique<lift::FirmwareUpdate>(kind, line_address);
  update_->file_name = file_name;
  update_->check_board_ids = check_board_ids;
  // The observer must be filled before the thread starts, since Run may call it at once.
  lift::FirmwareUpdate::Observer& o = update_->observer;
  o.progress = [this](int32_t total, int32_t position) {
    QMetaObject::invokeMethod(this, [this, total, position] {
      total_ = total;
      position_ = position;
      Gauge->setMaximum(total);
      Gauge->setValue(position);
    });
  };
  o.page = [this](int32_t flag) {
    QMetaObject::invokeMethod(this, [this, flag] {
      LabelPage->setText(U(flag ? "Записывается первая страница" : "Записывается нулевая страница"));
    });
  };
  o.stage = [this](const std::string& text) {
    QMetaObject::invokeMethod(this, [this, text] { LabelPage->setText(U(text)); });
  };
  o.kind = [this](const std::string& text) {
    QMetaObject::invokeMethod(this, [this, text] { LabelKind->setText(U(text)); });
  };
  o.restart_clock = [this] {
    QMetaObject::invokeMethod(this, [this] { start_tick_ = sys::GetTickCount64(); });
  };
  thread_ = std::thread([this] {
    const int32_t code = update_->Run();
    // Zero in result_ means "still running", so a finishing code of 0 is stored as -1 for Tick to
    // notice it.
    result_ = code == 0 ? -1 : code;
  });
  timer_ = new QTimer(this);
  timer_->setInterval(300);
  connect(timer_, &QTimer::timeout, this, [this] { Tick(); });
  timer_->start();
  UpdateWindow = this;
}

TFUpdate::~TFUpdate() {
  StopThread();
  if (UpdateWindow == this) UpdateWindow = nullptr;
}

void TFUpdate::StopThread() {
  // Stop must precede join, or join would wait for the whole update. After the first call the
  // thread is no longer joinable, so closeEvent and the destructor can both come here.
  if (update_) update_->Stop();
  if (thread_.joinable()) thread_.join();
}

void TFUpdate::Tick() {
  const uint64_t elapsed = sys::GetTickCount64() - start_tick_;
  QString time = U("Заняло времени: " + std::to_string(elapsed / 1000) + " сек ");
  const int32_t code = result_.load();
  if (code != 0) {
    // Stopped before the dialog so that a further tick cannot report the same result again.
    timer_->stop();
    if (!quiet_) {
      DialogRequest r;
      r.caption = file_name_;
      r.text = lift::UpdateResultText(code);
      foundation::RunDialog(r);
    }
    close();
    return;
  }
  // Position 0 would divide by zero, so no estimate is shown yet. With 20000 ms elapsed at 1000 of
  // 4000, 20000 * 3000 / 1000 / 1000 gives 60 seconds left. A position past the total counts as
  // nothing left, not as a huge unsigned number.
  if (position_ != 0) {
    time += U("   Осталось примерно: " +
              std::to_string(elapsed * static_cast<uint64_t>(total_ > position_ ? total_ - position_ : 0) /
                             static_cast<uint64_t>(position_) / 1000) +
              " сек ");
    LabelCount->setText(U("Адрес: " + std::to_string(position_) + "          Всего: " + std::to_string(total_)));
  }
  LabelTime->setText(time);
}

void TFUpdate::closeEvent(QCloseEvent* event) {
  SaveFormParams(this);
  timer_->stop();
  StopThread();
  QDialog::closeEvent(event);
  // The dialog ends as accepted whatever happened; the update's outcome is in result().
  done(QDialog::Accepted);
}
