#include "recorder/ui/recorder_ftp_form.h"

#include "devkit/stored_timeout.h"
#include "foundation/dialog_seam.h"
#include "foundation/secret_store.h"
#include "foundation/typed_number.h"
#include "recorder/recorder_connections.h"
#include "recorder/device_ini.h"
#include "ui_recorder_ftp_form.h"

namespace recorder {

namespace {
constexpr int kLeastTimeOutSeconds = 1;
constexpr int kLongestTimeOutSeconds = devkit::kLongestAnswerTimeoutMs / 1000;

// A line of an older version's file holds its password: it goes into the
// keyring, and the line keeps host, login and time-out only. Where no
// keyring takes it, the line stays as it was unless `drop` is set (the file
// is being written anew: no password goes back into it). True when the line
// changed.
bool TakePasswordOut(std::string& line, bool drop) {
  const auto connection = ParseConnectionLine(line);
  if (!connection || connection->password.empty()) return false;
  if (!foundation::StoreSecret(PasswordName(*connection), connection->password) && !drop) return false;
  line = ConnectionLine(*connection);
  return true;
}

// What the list shows of a line: never its password.
QString ShownLine(const std::string& line) {
  const auto connection = ParseConnectionLine(line);
  return QString::fromStdString(connection ? ConnectionLine(*connection) : line);
}
}  // namespace

TFDiFTP::TFDiFTP(QWidget* owner, bool local_mode, const std::string& connections_file)
    : QDialog(owner), ui_(std::make_unique<Ui::TFDiFTP>()), connections_file_(connections_file) {
  ui_->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
  ui_->CheckBoxLocal->setChecked(local_mode);
  lines_ = ReadConnectionFile(connections_file_);
  bool moved = false;
  for (std::string& line : lines_) moved = TakePasswordOut(line, false) || moved;
  if (moved) WriteConnectionFile(connections_file_, lines_);
  for (const std::string& line : lines_) ui_->ComboBoxList->addItem(ShownLine(line));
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
  // An older file's line still holds it where no keyring took it.
  std::string password = connection->password;
  if (password.empty()) {
    const foundation::SecretLookup kept = foundation::ReadSecret(PasswordName(*connection));
    if (kept.found == foundation::SecretFound::kYes) password = kept.secret;
  }
  ui_->EditPassword->setText(QString::fromStdString(password));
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
    // The file is written without any password; the typed one is kept in
    // the keyring where one runs (otherwise it is asked again next time).
    bool changed = false;
    for (std::string& line : lines_) changed = TakePasswordOut(line, true) || changed;
    changed = RememberConnection(lines_, ConnectionLine(connection)) || changed;
    if (changed) WriteConnectionFile(connections_file_, lines_);
    foundation::StoreSecret(PasswordName(connection), connection.password);
  }
  accept();
}

}  // namespace recorder
