/*
 * Pings one host about once a second, logs the results and keeps counts of requests and answers in
 * the status bar. OpenPingWindow asks for the host, and ShowPingWindow closes the recorded window
 * before it creates the next. The constructor starts the timer, and each tick sends an echo
 * through the shared ProgramPing object, reads the reply straight after and updates the log and
 * counters. PingForm points to the current window and is cleared when that window closes or is
 * destroyed.
 */
#include "network/ui/ping_form.h"

#include <QAction>
#include <QCloseEvent>
#include <QDateTime>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include "foundation/dialog_seam.h"
#include "foundation/input_dialogs.h"
#include "foundation/number_text.h"
#include "foundation/ping.h"
#include "foundation/ui/window_params.h"
#include "network/ping_texts.h"

TPingForm* PingForm = nullptr;

TPingForm::TPingForm(QWidget* owner, const std::string& host) : QWidget(owner, Qt::Window), host_(host) {
  setObjectName("PingForm");
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QString::fromUtf8("ping ") + QString::fromStdString(host));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName("Memo1");
  Memo1->setReadOnly(true);
  Memo1->setContextMenuPolicy(Qt::CustomContextMenu);
  layout->addWidget(Memo1);
  PopupMenu1 = new QMenu(this);
  mClear = PopupMenu1->addAction(QString::fromUtf8("Очистить"));
  mClear->setObjectName("mClear");
  PopupMenu1->addSeparator();
  mOnlyChanges = PopupMenu1->addAction(QString::fromUtf8("Показывать только изменения"));
  mOnlyChanges->setObjectName("mOnlyChanges");
  mOnlyChanges->setCheckable(true);
  connect(mClear, &QAction::triggered, this, [this] { ClearClick(); });
  // The check mark toggles itself (checkable action).
  connect(Memo1, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { PopupMenu1->popup(Memo1->mapToGlobal(at)); });
  auto* status = new QStatusBar(this);
  status->setObjectName("StatusBar1");
  for (int i = 0; i < 3; ++i) {
    StatusPanel[i] = new QLabel(status);
    StatusPanel[i]->setObjectName(QString("StatusPanel%1").arg(i));
    status->addWidget(StatusPanel[i], 1);
  }
  layout->addWidget(status);
  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  Timer1->setInterval(1000);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  // The first echo goes out one interval after this, not at once.
  Timer1->start();
  resize(520, 360);
}

TPingForm::~TPingForm() {
  // Deletion after a close is deferred, so PingForm may already hold the replacement window, which
  // must stay recorded.
  if (PingForm == this) PingForm = nullptr;
}

void TPingForm::OnlyChangesClick() { mOnlyChanges->setChecked(!mOnlyChanges->isChecked()); }

void TPingForm::Timer1Timer() {
  if (ProgramPing == nullptr) return;
  ProgramPing->Ping(host_);
  // A name that does not resolve sends nothing and leaves the ping object's
  // record of the echo before (maybe of another host): it counts as the
  // system's "bad destination" status instead.
  const sys::EchoReply reply = ProgramPing->HostResolved() ? ProgramPing->Reply() : network::UnresolvedHostReply();
  // Every failure counts as 0, so a change from one error to another is no change for the filter
  // below.
  const int state = reply.status == 0 ? 1 : 0;
  bool write = true;
  if (mOnlyChanges->isChecked()) {
    // -1 means no state is recorded yet, so the first result is written. Answer, answer, failure,
    // answer gives lines for the first, third and fourth.
    write = last_state_ == -1 || last_state_ != state;
    last_state_ = state;
  } else {
    // Forgets the state, so that switching the filter on again starts with a written line.
    last_state_ = -1;
  }
  if (write) {
    const QLocale locale;
    const QString stamp = locale.toString(QDateTime::currentDateTime(), QLocale::ShortFormat);
    Memo1->appendPlainText(stamp + ": " + QString::fromStdString(network::PingStatusText(reply)));
  }
  // Counts echoes the filter kept out of the log too, and makes the total at least 1 before the
  // quality is worked out from it.
  ++requests_;
  if (reply.status == 0) ++answers_;
  StatusPanel[0]->setText(QString::fromUtf8("Послано запросов: ") + QString::number(requests_));
  StatusPanel[1]->setText(QString::fromUtf8("Получено ответов: ") + QString::number(answers_));
  StatusPanel[2]->setText(QString::fromUtf8("Качество: ") +
                          QString::fromStdString(network::PingQualityText(answers_, requests_,
                                                                          foundation::SystemDecimalSeparator())));
}

void TPingForm::ClearClick() {
  // The status labels keep the old counts until the next tick rewrites them.
  Memo1->clear();
  requests_ = 0;
  answers_ = 0;
}

void TPingForm::showEvent(QShowEvent* event) {
  LoadFormParams(this, nullptr, 0);
  QWidget::showEvent(event);
}

void TPingForm::closeEvent(QCloseEvent* event) {
  SaveFormParams(this, nullptr, 0);
  if (PingForm == this) PingForm = nullptr;
  QWidget::closeEvent(event);
}

namespace network {

TPingForm* ShowPingWindow(QWidget* owner, const std::string& host) {
  if (PingForm != nullptr) {
    TPingForm* old = PingForm;
    // Cleared before close(), which runs closeEvent at once while the deletion follows later. The
    // old window saves its parameters there, before the new one loads its own.
    PingForm = nullptr;
    old->close();
  }
  PingForm = new TPingForm(owner, host);
  PingForm->show();
  return PingForm;
}

void OpenPingWindow(QWidget* owner) {
  if (ProgramPing == nullptr || !ProgramPing->Ready()) return;
  // Kept between calls, so the next prompt offers the last accepted host.
  static std::string host = "127.0.0.1";
  std::string entry = host;
  // Cancelling or an empty entry leaves the remembered host and an open ping window as they were.
  if (InputString("ping", entry, 255, false, false) != IDOK || entry.empty()) return;
  host = entry;
  ShowPingWindow(owner, host);
}

}  // namespace network
