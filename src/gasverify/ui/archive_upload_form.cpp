/*
 * Runs the upload of one block of archive JSON on its own thread while the window shows the
 * progress. Pressing start checks the address, port and data, then hands the thread its own copies
 * of the settings and the data. Progress lines and the end notice come back as queued calls; the
 * end notice only raises a flag, which a one-second timer turns into the join and the reset of the
 * buttons. Stopping, closing and destroying the window all go through StopUpload, which waits for
 * the thread. Address and port are stored in ParamsIni on closing.
 */
#include "gasverify/ui/archive_upload_form.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <iterator>

#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "foundation/typed_number.h"
#include "foundation/ui/window_params.h"
#include "gasverify/archive_upload.h"
#include "link/link_settings.h"
#include "platform/safe_file.h"

namespace gasverify_ui {

TFormFumeVault* FormFumeVault = nullptr;

namespace {

constexpr const char* kFumeVaultSection = gasverify::kArchiveServerSection;

// Null when ParamsIni is not there or, with `create` false, when the section does not exist yet,
// so callers test the result. Only closing the window passes true; reading leaves the settings as
// they are.
TIniSection* FumeVaultSection(bool create) {
  if (!ParamsIni) return nullptr;
  TIniSection* s = ParamsIni->FindSection(kFumeVaultSection);
  if (!s && create) s = ParamsIni->AddSection(kFumeVaultSection);
  return s;
}

}  // namespace

// The upload thread: it reaches the window only through queued calls on
// the window's thread, which Qt drops once the window is gone.
struct TFormFumeVault::Worker {
  // Set on the window's thread and read by the upload thread, hence atomic.
  std::atomic<bool> stop{false};
  std::thread thread;
  ~Worker() {
    // The flag must be raised before the join, otherwise the join would wait for the whole upload.
    // The wait blocks the window's thread, but the worker's calls are queued rather than blocking,
    // so the two cannot wait for each other.
    stop = true;
    if (thread.joinable()) thread.join();
  }
};

TFormFumeVault::TFormFumeVault(QWidget* owner) : QWidget(owner, Qt::Window) {
  setObjectName(QStringLiteral("FormFumeVault"));
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("Передача архивов на сервер \"Fume Vault\""));
  resize(410, 483);
  auto* layout = new QVBoxLayout(this);
  auto* menu = new QMenuBar(this);
  QMenu* file = menu->addMenu(QStringLiteral("Файл"));
  file->addAction(QStringLiteral("Сохранить данные в файл..."), this, [this] { mSaveClick(); });
  file->addAction(QStringLiteral("Загрузить данные из файла..."), this, [this] { mLoadClick(); });
  file->addSeparator();
  file->addAction(QStringLiteral("Выход"), this, [this] { close(); });
  layout->setMenuBar(menu);
  auto* top = new QHBoxLayout;
  auto* adr_group = new QGroupBox(QStringLiteral("Адрес сервера"), this);
  EditAdr = new QLineEdit(adr_group);
  (new QHBoxLayout(adr_group))->addWidget(EditAdr);
  auto* port_group = new QGroupBox(QStringLiteral("Порт"), this);
  EditPort = new QLineEdit(port_group);
  (new QHBoxLayout(port_group))->addWidget(EditPort);
  ButtonStart = new QPushButton(QStringLiteral("Передать"), this);
  top->addWidget(adr_group, 3);
  top->addWidget(port_group, 1);
  top->addWidget(ButtonStart);
  layout->addLayout(top);
  ListBoxInfo = new QListWidget(this);
  layout->addWidget(ListBoxInfo, 1);
  ButtonStop = new QPushButton(QStringLiteral("Закрыть"), this);
  layout->addWidget(ButtonStop, 0, Qt::AlignRight);
  connect(ButtonStart, &QPushButton::clicked, this, [this] { ButtonStartClick(); });
  connect(ButtonStop, &QPushButton::clicked, this, [this] { ButtonStopClick(); });
  Timer1 = new QTimer(this);
  Timer1->setInterval(1000);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  Timer1->start();

  const TIniSection* s = FumeVaultSection(false);
  EditAdr->setText(QString::fromStdString(s ? s->ReadString("Adr", "") : ""));
  EditPort->setText(
      QString::number(ParamsIni ? gasverify::ArchiveServerStoredPort(*ParamsIni) : gasverify::kArchiveServerPort));
  LoadFormParams(this);
  FormFumeVault = this;
}

TFormFumeVault::~TFormFumeVault() {
  // Joins the thread while the window is still whole, before its QWidget part is destroyed.
  StopUpload();
  // A newer window may have registered itself between the closing and the deletion of this one;
  // its pointer must stay.
  if (FormFumeVault == this) FormFumeVault = nullptr;
}

void TFormFumeVault::AddLine(const std::string& line) {
  ListBoxInfo->addItem(QString::fromStdString(line));
  ListBoxInfo->setCurrentRow(ListBoxInfo->count() - 1);
}

// The address is checked first, then the port, then the data; a failed check returns before a
// running upload or the buttons are touched.
void TFormFumeVault::ButtonStartClick() {
  const QString address = EditAdr->text().trimmed();
  EditAdr->setText(address);
  if (address.isEmpty()) return;
  const std::string port_text = EditPort->text().trimmed().toStdString();
  // Nothing for a port outside 1..65535: "0" and "65536" are both refused, so the later cast to 16
  // bits loses nothing.
  const std::optional<int64_t> port = foundation::ReadFieldInteger(port_text, 1, 65535, false);
  if (!port) {
    // An empty field gets the server's usual port to send with the next
    // press; a typed port that is no port is refused with the range and
    // left for the operator to mend, never replaced behind their back.
    if (port_text.empty())
      EditPort->setText(QStringLiteral("1338"));
    else
      foundation::MessageBoxText(foundation::FieldRangeMessage(port_text, 1, 65535), MB_OK | MB_ICONERROR);
    return;
  }
  if (data.empty()) {
    AddLine("Ошибка - нет данных для отправления на сервер");
    return;
  }
  StopUpload();
  gasverify::UploadSettings settings;
  settings.address = address.toStdString();
  settings.port = static_cast<uint16_t>(*port);
  // The upload goes out through the program's own network interface (the
  // [SETUP] setting, "0.0.0.0" for any) within its connection time-out.
  settings.interface_text = link_layer::LocalBindAddress();
  const uint32_t timeout_ms = link_layer::TcpConnectionTimeoutMs();
  // A time-out of 0 leaves the default of UploadSettings in force.
  if (timeout_ms > 0) settings.timeout_ms = timeout_ms;
  const TIniSection* s = FumeVaultSection(false);
  settings.key = s ? s->ReadString("Key", "") : "";
  ButtonStart->setEnabled(false);
  ButtonStop->setText(QStringLiteral("Прервать..."));
  ListBoxInfo->clear();
  worker_ = std::make_unique<Worker>();
  // The raw pointer stays good for the thread's whole life: the Worker is on the heap and its
  // destructor joins before the stop flag goes.
  Worker* w = worker_.get();
  QPointer<TFormFumeVault> self(this);
  // `data` is copied into the thread, so loading another file during an upload changes only what
  // the next start sends.
  w->thread = std::thread([self, w, settings, payload = data] {
    gasverify::RunArchiveUpload(payload, settings, w->stop, [self](const std::string& line) {
      QMetaObject::invokeMethod(
          self, [self, line] { if (self) self->AddLine(line); }, Qt::QueuedConnection);
    });
    QMetaObject::invokeMethod(self, [self] { if (self) self->SetUploadEnded(); }, Qt::QueuedConnection);
  });
}

// Destroying the Worker is what stops and joins the thread; without an upload this does nothing.
void TFormFumeVault::StopUpload() { worker_.reset(); }

void TFormFumeVault::ButtonStopClick() {
  if (!worker_) {
    close();
    return;
  }
  // Progress lines still queued by the thread are listed after this one, since they are delivered
  // only when this handler has returned.
  AddLine("Прервано пользователем...");
  StopUpload();
  ButtonStop->setText(QStringLiteral("Закрыть"));
  ButtonStart->setEnabled(true);
}

void TFormFumeVault::Timer1Timer() {
  if (!upload_ended_) return;
  upload_ended_ = false;
  // No worker is left when the operator broke the upload off first; then only the flag is cleared.
  if (worker_) {
    StopUpload();
    ButtonStop->setText(QStringLiteral("Закрыть"));
    ButtonStart->setEnabled(true);
  }
}

bool TFormFumeVault::mSaveClick() {
  DialogRequest ask;
  ask.kind = "savefile";
  ask.text = "Файл JSON (*.json)|*.json";
  ask.value = "json";
  const DialogAnswer chosen = foundation::RunDialog(ask);
  if (chosen.button != IDOK || chosen.value.empty()) return false;
  if (!sys::WriteFileAtomically(chosen.value, data)) {
    DialogRequest box;
    box.text = "Не удалось записать файл " + chosen.value;
    box.flags = MB_OK | MB_ICONERROR;
    foundation::RunDialog(box);
    return false;
  }
  AddLine("Сохранено в файл: " + chosen.value);
  // The length is in bytes, so a Cyrillic letter in UTF-8 counts as two.
  AddLine("Длина данных: " + std::to_string(data.size()));
  return true;
}

bool TFormFumeVault::mLoadClick() {
  DialogRequest ask;
  ask.kind = "openfile";
  ask.text = "Файл JSON (*.json)|*.json";
  const DialogAnswer chosen = foundation::RunDialog(ask);
  if (chosen.button != IDOK || chosen.value.empty()) return false;
  std::string text;
  int code = 0;
  if (!sys::ReadWholeFile(chosen.value, sys::kArchiveFileLimit, text, &code)) {
    AddLine(sys::WholeFileReadText(chosen.value, sys::kArchiveFileLimit, code));
    return false;
  }
  // An empty file keeps the data held so far and adds no line.
  if (text.empty()) return false;
  // Keeps the text before the first zero byte: "ab", zero, "cd" gives "ab". Without a zero byte,
  // find returns npos and the whole text stays.
  text = text.substr(0, text.find('\0'));
  data = text;
  AddLine("Загружено из файла: " + chosen.value);
  AddLine("Длина данных: " + std::to_string(data.size()));
  return true;
}

void TFormFumeVault::closeEvent(QCloseEvent* event) {
  if (TIniSection* s = FumeVaultSection(true)) {
    s->WriteString("Adr", EditAdr->text().toStdString());
    const std::optional<int64_t> port =
        foundation::ReadFieldInteger(EditPort->text().trimmed().toStdString(), 1, 65535, false);
    // Unlike the start button, closing asks nothing: an empty or refused port, such as "70000", is
    // stored as 1338.
    s->WriteInteger("Port", port ? static_cast<int>(*port) : 1338);
  }
  SaveFormParams(this);
  StopUpload();
  // Cleared here already because deletion on close comes later; OpenFumeVault can then make a new
  // window in between.
  if (FormFumeVault == this) FormFumeVault = nullptr;
  QWidget::closeEvent(event);
}

TFormFumeVault* OpenFumeVault(QWidget* owner, const std::string& data) {
  // The existing window keeps its own data and the `data` passed in is dropped, even when no
  // upload is running.
  if (FormFumeVault) {
    foundation::MessageBoxCaption("Внимание", "Дождитесь завершения отправки данных...", MB_OK | MB_ICONWARNING);
    FormFumeVault->show();
    FormFumeVault->raise();
    return FormFumeVault;
  }
  auto* form = new TFormFumeVault(owner);
  form->data = data;
  form->show();
  return form;
}

}  // namespace gasverify_ui
