/*
 * Runs a modal window around one TClientTestThread. Setup copies the entry and builds the client,
 * showEvent starts it, and done or the destructor stops it, so Setup has to come before the window
 * is shown. The client's callbacks arrive on its own thread and are posted to the GUI thread,
 * where the widgets and entry_ are changed. TestRadioServer hands the entry back with the name the
 * server reported.
 */
#include "radio/server/ui/radio_server_test.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QShowEvent>
#include <QStatusBar>
#include <QVBoxLayout>

#include <cstring>

#include "foundation/ui/modal_runner.h"
#include "foundation/ui/qt_text.h"
#include "radio/server/server_test_client.h"

TRadioServerTest* RadioServerTest = nullptr;

namespace {

radio_server::RADIOCLIENT_ENTRY ServerTestEntry(const radio::RADIOCLIENT_ENTRY& e) {
  return radio_server::MakeRadioClientEntry(e.Port == 0 ? 3600 : e.Port, radio::RadioServerEntryName(e),
                                            radio::RadioServerEntryHost(e),
                                            std::string(e.Login, strnlen(e.Login, sizeof e.Login)),
                                            std::string(e.Password, strnlen(e.Password, sizeof e.Password)));
}

}  // namespace

TRadioServerTest::TRadioServerTest(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  setObjectName("TRadioServerTest");
  resize(520, 360);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  ListBox1 = new QListWidget(this);
  ListBox1->setObjectName("ListBox1");
  ListBox1->setStyleSheet("QListWidget { background: black; color: white; }");
  ListBox1->setFocusPolicy(Qt::NoFocus);
  layout->addWidget(ListBox1, 1);
  PanelSend = new QWidget(this);
  PanelSend->setObjectName("PanelSend");
  auto* send_layout = new QHBoxLayout(PanelSend);
  send_layout->setContentsMargins(2, 2, 2, 2);
  EditSend = new QLineEdit(PanelSend);
  EditSend->setObjectName("EditSend");
  EditSend->setReadOnly(true);
  // The field takes no focus by key or click: keys reach the dialog, and keyPressEvent builds the
  // text.
  EditSend->setFocusPolicy(Qt::NoFocus);
  send_layout->addWidget(EditSend);
  PanelSend->hide();
  layout->addWidget(PanelSend);
  auto* bar = new QStatusBar(this);
  bar->setObjectName("StatusBar1");
  bar->setSizeGripEnabled(false);
  const int widths[3] = {200, 150, 50};
  for (int i = 0; i < 3; ++i) {
    StatusBar1[i] = new QLabel(bar);
    StatusBar1[i]->setMinimumWidth(widths[i]);
    bar->addWidget(StatusBar1[i], i == 2 ? 1 : 0);
  }
  layout->addWidget(bar);
  setFocusPolicy(Qt::StrongFocus);
  RadioServerTest = this;
}

TRadioServerTest::~TRadioServerTest() {
  StopTest();
  if (RadioServerTest == this) RadioServerTest = nullptr;
}

void TRadioServerTest::Setup(const radio::RADIOCLIENT_ENTRY& entry) {
  entry_ = entry;
  const uint16_t port = entry_.Port == 0 ? 3600 : entry_.Port;
  StatusBar1[0]->setText(
      foundation::U("IP  " + radio::RadioServerEntryHost(entry_) + ":" + std::to_string(port)));
  setWindowTitle(foundation::U("Сервер радиопакетов: " + radio::RadioServerEntryName(entry_)));
  QPointer<TRadioServerTest> self(this);
  radio_server::TClientTestThread::Events events;
  // The call is queued, not blocking: StopTest joins the client's thread from the GUI thread, and
  // a callback that waited for the GUI thread would deadlock with it. self is checked again when
  // the queued call runs.
  events.status = [self](int panel, const std::string& text) {
    QMetaObject::invokeMethod(
        self.data(),
        [self, panel, text] {
          // Panel 0 holds the address set by Setup, so only 1 and 2 are accepted.
          if (self && panel >= 1 && panel <= 2) self->StatusBar1[panel]->setText(foundation::U(text));
        },
        Qt::QueuedConnection);
  };
  events.line = [self](const std::string& line) {
    QMetaObject::invokeMethod(
        self.data(), [self, line] { if (self) self->AddLine(line); }, Qt::QueuedConnection);
  };
  events.name = [self](const std::string& name) {
    QMetaObject::invokeMethod(
        self.data(), [self, name] { if (self) radio::SetRadioServerEntryName(self->entry_, name); },
        Qt::QueuedConnection);
  };
  thread_ = std::make_unique<radio_server::TClientTestThread>(ServerTestEntry(entry_), std::move(events));
}

void TRadioServerTest::StopTest() {
  if (thread_) thread_->Stop();
}

void TRadioServerTest::AddLine(const std::string& text) {
  ListBox1->addItem(foundation::U(text));
  ListBox1->setCurrentRow(ListBox1->count() - 1);
}

void TRadioServerTest::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A window can get more than one show event, while a client connects only once; started() limits
  // this to the first.
  if (thread_ && !thread_->started()) thread_->Start();
}

void TRadioServerTest::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    // The first Esc drops the typed line, the next one closes the window.
    if (PanelSend->isVisible()) {
      EditSend->clear();
      PanelSend->hide();
    } else {
      reject();
    }
    return;
  }
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    PanelSend->show();
    // The Enter is part of the line sent, then CR LF.
    const std::string line = (EditSend->text() + QChar(0x0D)).toStdString();
    ListBox1->addItem(EditSend->text());
    ListBox1->setCurrentRow(ListBox1->count() - 1);
    // For the typed text abc this queues abc CR CR LF, six characters.
    if (thread_) thread_->QueueLine(line + "\r\n");
    EditSend->clear();
    PanelSend->hide();
    return;
  }
  const QString typed = event->text();
  // Control characters fail isPrint and go on to QDialog; a space passes it and is typed.
  if (!typed.isEmpty() && typed[0].isPrint()) {
    PanelSend->show();
    EditSend->setText(EditSend->text() + typed);
    return;
  }
  QDialog::keyPressEvent(event);
}

void TRadioServerTest::done(int result) {
  // Esc and the window's close button both arrive here through reject(), so the client has ended
  // before the dialog's result is set.
  StopTest();
  QDialog::done(result);
}

namespace radio_server_ui {

void TestRadioServer(QWidget* owner, radio::RADIOCLIENT_ENTRY& entry) {
  TRadioServerTest window(owner);
  window.Setup(entry);
  foundation::ExecModal(window);
  window.StopTest();
  // With the client stopped nothing more is posted; this delivers a name still queued, which would
  // otherwise be missing from the entry copied back below.
  QCoreApplication::processEvents();
  entry = window.entry();
}

}  // namespace radio_server_ui
