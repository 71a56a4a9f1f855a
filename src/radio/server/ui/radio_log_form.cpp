/*
 * Shows server notices in a window made on demand. ShowServerNotice creates the window for the
 * first notice and appends later ones to it through FRadioLog, until closing clears that pointer.
 * All of it belongs on the GUI thread, since it touches widgets directly.
 */
#include "radio/server/ui/radio_log_form.h"

#include <QCloseEvent>
#include <QFont>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "foundation/fast_ini_file.h"
#include "foundation/ui/fast_ini_widgets.h"
#include "foundation/ui/qt_text.h"

TFRadioLog* FRadioLog = nullptr;

namespace {
constexpr const char* kRadioLogSection = "TFRadioLog";
}  // namespace

TFRadioLog::TFRadioLog(QWidget* owner) : QWidget(owner, Qt::Window | Qt::WindowStaysOnTopHint) {
  setObjectName("TFRadioLog");
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(foundation::U("Лог сообщений серверов радиопакетов"));
  resize(480, 300);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName("Memo1");
  Memo1->setReadOnly(true);
  QFont font("Tahoma");
  font.setPixelSize(13);
  Memo1->setFont(font);
  Memo1->setStyleSheet("QPlainTextEdit { background: black; color: white; }");
  layout->addWidget(Memo1);
  // Runs last so that a stored placement can replace the default 480 x 300.
  if (ParamsIni) foundation::LoadForm(*ParamsIni, kRadioLogSection, this);
}

TFRadioLog::~TFRadioLog() {
  if (FRadioLog == this) FRadioLog = nullptr;
}

void TFRadioLog::AddLine(const std::string& text) { Memo1->appendPlainText(foundation::U(text)); }

void TFRadioLog::closeEvent(QCloseEvent* event) {
  if (ParamsIni) foundation::StoreForm(*ParamsIni, kRadioLogSection, this);
  // WA_DeleteOnClose deletes the window only later, so a notice arriving in between must find a
  // null pointer and open a new window. The destructor's comparison then leaves the new window's
  // pointer alone.
  if (FRadioLog == this) FRadioLog = nullptr;
  QWidget::closeEvent(event);
}

namespace radio_server_ui {

void ShowServerNotice(QWidget* owner, const std::string& text) {
  if (!FRadioLog) {
    FRadioLog = new TFRadioLog(owner);
    FRadioLog->show();
  }
  FRadioLog->AddLine(text);
}

}  // namespace radio_server_ui
