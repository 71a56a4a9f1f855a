/*
 * A firmware file is loaded and checked on the window's thread, then handed to a driver that runs
 * the update and polls for its end. The worker's reports are posted to the window's event queue,
 * while a timer notices completion, copies the result and frees the worker. The form's controls
 * are disabled before the driver is made and enabled again when it finds the worker done, so those
 * two steps must stay paired.
 */
#include "lighting/ui/rdmx_update_form.h"

#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "controllers/firmware_files.h"
#include "foundation/dialog_seam.h"
#include "lighting/rdmx_update.h"
#include "lighting/ui/dmx_form.h"

namespace lighting_ui {

RdmxUpdateDriver::RdmxUpdateDriver(TDmxForm* form, const devkit::Fw4087Image& image, int32_t length)
    : QObject(form), form_(form) {
  // The worker's reports run on the window's thread, queued (the worker
  // never waits for the window).
  const auto post = [form](std::function<void()> call) {
    // The form is the context object of the call, so Qt drops calls still queued when the form is
    // destroyed. The lambdas capture their values by copy because they run after the report has
    // returned.
    QMetaObject::invokeMethod(form, std::move(call), Qt::QueuedConnection);
  };
  devkit::Fw4087Reports reports;
  reports.message = [form, post](const std::string& text) { post([form, text] { form->ShowMessageLine(text); }); };
  reports.status = [form, post](const std::string& text) { post([form, text] { form->SetPanel(1, text); }); };
  reports.show_progress = [form, post](int32_t maximum, const std::string&) {
    post([form, maximum] {
      form->ProgressBar1->setRange(0, maximum);
      form->ProgressBar1->setValue(0);
      form->ProgressBar1->show();
      form->ButtonStop->show();
    });
  };
  reports.progress = [form, post](int32_t position) {
    post([form, position] { form->ProgressBar1->setValue(position); });
    return false;
  };
  reports.hide_progress = [form, post] {
    post([form] {
      form->ProgressBar1->hide();
      form->ButtonStop->hide();
    });
  };
  update_ = std::make_unique<lighting::RdmxUpdate>(form->session(), image, length, reports);
  timer_ = new QTimer(this);
  timer_->setInterval(100);
  // Check runs from a timer owned by this object, so the worker is released on the window's thread
  // and not from one of its own reports.
  connect(timer_, &QTimer::timeout, this, [this] { Check(); });
  // With this object as context the connection ends with the driver, so a driver replaced by a
  // later update no longer reacts to the button.
  connect(form->ButtonStop, &QPushButton::clicked, this, [this] { Stop(); });
}

// Defined here because the header only forward-declares RdmxUpdate, and unique_ptr needs the
// complete type to delete it.
RdmxUpdateDriver::~RdmxUpdateDriver() = default;

void RdmxUpdateDriver::Start() {
  if (!update_) return;
  update_->Start();
  timer_->start();
}

// The worker object stays in place after a stop; Running() remains true until Check sees it done.
void RdmxUpdateDriver::Stop() {
  if (update_) update_->Stop();
}

void RdmxUpdateDriver::Check() {
  if (!update_ || !update_->Done()) return;
  timer_->stop();
  // The result is copied before the reset, since the accessors read the object being destroyed.
  // The reset also turns Running() false, which lets StartUpdate accept another file.
  outcome_ = update_->outcome();
  error_ = update_->error();
  update_.reset();
  form_->EnableControls(true);
  if (outcome_ == devkit::Fw4087Update::Outcome::kDone) form_->ReadParameters();
}

void TDmxForm::mUpdatePOClick() {
  DialogRequest request;
  request.kind = "openfile";
  request.caption = "Обновление ПО";
  request.text = "HEX file (*.hex)|*.hex";
  request.value = update_path_;
  const DialogAnswer answer = foundation::RunDialog(request);
  if (answer.button != IDOK || answer.value.empty()) return;
  StartUpdate(answer.value);
}

bool TDmxForm::Updating() const { return update_ && update_->Running(); }

// Returns true only when a worker was started. A refused file leaves the controls enabled, because
// they are disabled only after the last check.
bool TDmxForm::StartUpdate(const std::string& path) {
  if (Updating()) return false;
  update_path_ = path;
  devkit::Fw4087Image image;
  // Bytes the loader doesn't write keep the value 0xFF.
  image.fill(0xFF);
  uint8_t config[32] = {};
  const int32_t length = LoadHexImage(image.data(), config, path, devkit::kFw4087ImageSize);
  ShowMessageLine("Файл прошивки: " + path);
  const devkit::Fw4087Verdict verdict = lighting::CheckRdmxImage(image, length, session_);
  // A bad length ends here, before the version text is taken from the image; other verdicts go on
  // to AcceptFw4087Image.
  if (verdict.check == devkit::Fw4087Check::kBadLength) {
    ShowMessageLine(verdict.text);
    return false;
  }
  ShowMessageLine(lighting::RdmxImageVersionText(image));
  if (!devkit::AcceptFw4087Image(verdict)) return false;
  EnableControls(false);
  update_ = std::make_unique<RdmxUpdateDriver>(this, image, length);
  update_->Start();
  return true;
}

}  // namespace lighting_ui
