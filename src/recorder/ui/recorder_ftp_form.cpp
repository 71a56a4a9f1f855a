#include "recorder/ui/recorder_ftp_form.h"

#include "devkit/stored_timeout.h"
#include "foundation/dialog_seam.h"
#include "foundation/typed_number.h"
#include "recorder/recorder_connections.h"
#include "recorder/device_ini.h"
#include "ui_recorder_ftp_form.h"

namespace recorder {

namespace {
constexpr int kLeastTimeOutSeconds = 1;
constexpr int kLongestTimeOutSeconds = devkit::kLongestAnswerTimeoutMs / 1000;
}  // namespace

TFDiFTP::TFDiFTP(QWidget* owner, bool local_mode, const std::string& connections_file)
    : QDialog(owner), ui_(std::make_unique<Ui::TFDiFTP>()), connections_file_(connections_file) {
  ui_->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
  ui_->CheckBoxLocal->setChecked(local_mode);
  lines_ = ReadConnectionFile(connections_file_);
  for (const std::string& line : lines_) ui_->ComboBoxList->addItem(QString::fromStdString(line));
  if (!lines_.empty()) FillFromLine(lines_.front());
  connect(ui_->ComboBoxList, &QComboBox::activated, this, [this](int index) {
    if (index >= 0 && static_cast<size_t>(index) < lines_.size()) FillFromLine(lines_[static_cast<size_t>(index)]);
  });
  for (QLineEdit* edit : {ui_->EditHost, ui_->EditUser, ui_->EditPassword, ui_->EditTimeOut}) {
    connect(edit, &QLineEdit::textChanged, this, &TFDiFTP::UpdateOkButton);
  }
  connect(ui_->ButtonOK, &QPushButton::clicked, this, &TFDiFTP::ButtonOKClick);
  connect(ui_->ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
  UpdateOkButton();
}

TFDiFTP::~TFDiFTP() = default;

void TFDiFTP::ShowLocalBox(bool show) { ui_->CheckBoxLocal->setVisible(show); }
std::string TFDiFTP::Host() const { return ui_->EditHost->text().trimmed().toStdString(); }
std::string TFDiFTP::User() const { return ui_->EditUser->text().trimmed().toStdString(); }
std::string TFDiFTP::Password() const { return ui_->EditPassword->text().trimmed().toStdString(); }
int TFDiFTP::TimeOutSeconds() const {
  return static_cast<int>(
      foundation::ReadFieldInteger(ui_->EditTimeOut->text().toStdString(), kLeastTimeOutSeconds, kLongestTimeOutSeconds)
          .value_or(kLeastTimeOutSeconds));
}
bool TFDiFTP::LocalCopy() const { return ui_->CheckBoxLocal->isChecked(); }

void TFDiFTP::FillFromLine(const std::string& line) {
  const auto connection = ParseConnectionLine(line);
  if (!connection) return;
  ui_->EditHost->setText(QString::fromStdString(connection->host));
  ui_->EditUser->setText(QString::fromStdString(connection->user));
  ui_->EditPassword->setText(QString::fromStdString(connection->password));
  ui_->EditTimeOut->setText(QString::fromStdString(connection->timeout));
}

void TFDiFTP::UpdateOkButton() {
  ui_->ButtonOK->setVisible(!ui_->EditHost->text().isEmpty() && !ui_->EditUser->text().isEmpty() &&
                            !ui_->EditPassword->text().isEmpty());
}

void TFDiFTP::ButtonOKClick() {
  // The time-out is whole seconds, at least one and no longer than a window
  // waits for an answer: anything else is refused with its range.
  const std::string timeout = ui_->EditTimeOut->text().toStdString();
  if (!foundation::ReadFieldInteger(timeout, kLeastTimeOutSeconds, kLongestTimeOutSeconds)) {
    foundation::MessageBoxText(foundation::FieldRangeMessage(timeout, kLeastTimeOutSeconds, kLongestTimeOutSeconds),
                               MB_OK | MB_ICONERROR);
    ui_->EditTimeOut->setFocus();
    ui_->EditTimeOut->selectAll();
    return;
  }
  if (ui_->CheckBoxRemember->isChecked()) {
    RecorderConnection connection{ui_->EditHost->text().toStdString(), ui_->EditUser->text().toStdString(),
                                  ui_->EditPassword->text().toStdString(), ui_->EditTimeOut->text().toStdString()};
    if (RememberConnection(lines_, ConnectionLine(connection))) WriteConnectionFile(connections_file_, lines_);
  }
  accept();
}

}  // namespace recorder
