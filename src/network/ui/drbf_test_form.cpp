/*
 * Runs the tests of one line adapter from a dialog in which a 200 ms timer advances the test on
 * the page shown. Adapter commands go through a worker that holds one RequestedOp at a time, so a
 * tick gives it a new one after WorkerIdle() says yes; serial bytes go either through that
 * worker's queues or through a separate TCP client thread. Answers come back through handlers that
 * fill the labels and the RTS/CTS flags, which the serial loop page reads as well. The worker and
 * the TCP client start when the window is shown and are stopped in done() before the settings are
 * stored. The loop and terminal pages share channel_opened_, so the UDP channel is opened once
 * before the first exchange.
 */
#include "network/ui/drbf_test_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>

#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "foundation/input_dialogs.h"
#include "foundation/text_hex.h"
#include "foundation/ui/fast_ini_widgets.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/qt_text.h"
#include "foundation/ui/shell_functions.h"
#include "link/link_settings.h"
#include "link/tcp_client_thread.h"

namespace {

constexpr const char* kDrbfTstSection = "DrbfeTst";

// Replaces the label's whole style sheet, as DrbfTstText does: a label given both a fill and a
// text colour would keep only the later one. The two helpers are therefore used on different
// labels.
void DrbfTstPaint(QLabel* label, const QColor& color) {
  label->setAutoFillBackground(true);
  label->setStyleSheet(QString("background-color: %1;").arg(color.name()));
}

void DrbfTstText(QLabel* label, const QColor& color) {
  label->setStyleSheet(QString("color: %1;").arg(color.name()));
}

// Two digits with a leading zero, so 10 becomes "0A"; the buffer needs three of its four bytes.
QString DrbfTstHex2(uint8_t b) {
  char hex[4];
  std::snprintf(hex, sizeof hex, "%02X", b);
  return QString::fromLatin1(hex);
}

// Low byte first: bytes 34 12 read as 0x1234, 4660. Nothing here checks the length, so the caller
// has to know that the bytes exist; OnState compares the answer's size before it reads.
uint32_t DrbfTst16(const std::vector<uint8_t>& s, size_t at) { return s[at] | s[at + 1] << 8; }
uint32_t DrbfTst32(const std::vector<uint8_t>& s, size_t at) {
  // The top byte is widened to unsigned before the shift, because as an int a value of 0x80 or
  // more shifted by 24 would run into the sign bit.
  return s[at] | s[at + 1] << 8 | s[at + 2] << 16 | static_cast<uint32_t>(s[at + 3]) << 24;
}

const QColor kDrbfTstLime(0, 255, 0), kDrbfTstGrey(0x80, 0x80, 0x80), kDrbfTstRed(255, 0, 0),
    kDrbfTstYellow(255, 255, 0), kDrbfTstSilver(192, 192, 192);

// Takes two neighbouring cells, caption and value, so a second set of values on the same rows has
// to start two columns further on. The "?" stays until an answer fills the label.
QLabel* DrbfTstValue(QWidget* page, QGridLayout* grid, int row, const char* caption, int column = 0) {
  grid->addWidget(new QLabel(foundation::U(caption), page), row, column);
  auto* value = new QLabel("?", page);
  grid->addWidget(value, row, column + 1);
  return value;
}

}  // namespace

// The variant and port flags are worked out before BuildPages, which already needs rs485_ for the
// caption of the loop page.
TDrbfeTst::TDrbfeTst(QWidget* owner, const ZIB_FIND_INFO_DRBF& record) : QDialog(owner), record_(record) {
  setObjectName("DrbfeTst");
  setWindowTitle(foundation::U("Тесты ДРБФ-Е"));
  setWindowFlags(Qt::Window | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
  second_ = network::IsDrbfSecondVariant(record_);
  // The lowest bit of Flags selects RS-485 unless the marker is 'i': Flags 3 gives RS-485, Flags 2
  // gives RS-232.
  rs485_ = record_.Marker != 'i' && (record_.Flags & 1) != 0;
  BuildPages();
  StatusPanels[0]->setText(foundation::U(IpToStr(record_.Ip)));
  LabelLocal->setText(foundation::U(LocalNetInterface));
  // Hiding the two link boxes is more than looks: Udp() answers false for a hidden box, so the
  // other adapters stay on the TCP path whatever index the box holds.
  const bool choices = record_.Marker == 'I' && record_.VersionL > 3 && !second_;
  ComboLoopLink->setVisible(choices);
  ComboTermLink->setVisible(choices);
  if (second_) {
    // A hidden tab keeps its page and labels alive, so OnNoState can write to the labels of both
    // state pages without asking which variant is open.
    PageControl1->setTabVisible(PageControl1->indexOf(TabState), false);
    PageControl1->setTabVisible(PageControl1->indexOf(TabEthLoop), false);
    PageControl1->setTabText(PageControl1->indexOf(TabRsLoop), foundation::U("Тест-петля RS-232"));
    ComboLoopLink->setCurrentIndex(0);
    ComboTermLink->setCurrentIndex(0);
  } else {
    // The second variant's state page serves the second variant only.
    PageControl1->setTabVisible(PageControl1->indexOf(TabState2), false);
  }
  if (ParamsIni) {
    foundation::LoadForm(*ParamsIni, kDrbfTstSection, this);
    // The present Packet is passed as the default, so a settings file without this key leaves the
    // built-in block in place.
    Packet = ParamsIni->ReadString(kDrbfTstSection, "Packet", Packet);
  }
  // Created but not started: the loop and terminal ticks use tcp_ without a null check, so the
  // timer may run only between showEvent, which makes the client, and done(), which destroys it.
  timer_ = new QTimer(this);
  timer_->setInterval(200);
  connect(timer_, &QTimer::timeout, this, [this] { Timer1Timer(); });
}

// Repeats the stop for a window destroyed without done(); after done() both pointers are null. The
// threads must end here, because their handlers write to labels that the base class destroys after
// this body. The destructor also needs the full TTcpClientThread type, which the header only
// declares forward.
TDrbfeTst::~TDrbfeTst() {
  if (worker_) worker_->TerminateAndWait();
  worker_.reset();
  if (tcp_) {
    tcp_->Terminate();
    tcp_->WaitFor();
  }
}

// Creates the widgets first and connects the page and link signals last. Adding the first tab or
// filling a combo box already emits change signals, which would otherwise reach PageShown or
// LinkChanged while members are still null.
void TDrbfeTst::BuildPages() {
  auto* root = new QVBoxLayout(this);
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName("PageControl1");
  root->addWidget(PageControl1, 1);

  TabState = new QWidget;
  auto* sg = new QGridLayout(TabState);
  const char* state_captions[7] = {"  Байтов в приемном буфере",
                                   "  Байтов в передающем буфере",
                                   "  Размер приемного буфера",
                                   "  Размер передающего буфера",
                                   "  Количество ошибок четности",
                                   "  Количество переполнений программного буфера",
                                   "  Количество переполнений аппаратного буфера"};
  // Row i shows the 16-bit word at byte 2 * i of the short state answer, so the order of the
  // captions is the order of the words.
  for (int i = 0; i < 7; ++i) StateValues[static_cast<size_t>(i)] = DrbfTstValue(TabState, sg, i, state_captions[i]);
  // Takes the member pointers by reference because it fills them. The square starts yellow, the
  // colour OnNoState also uses for a state that is not known.
  auto shape = [&](QLabel*& s, QLabel*& text, int row) {
    s = new QLabel(TabState);
    s->setFixedSize(24, 24);
    DrbfTstPaint(s, kDrbfTstYellow);
    text = new QLabel(TabState);
    sg->addWidget(s, row, 0, Qt::AlignRight);
    sg->addWidget(text, row, 1);
  };
  shape(ShapeRts, LabelRts, 7);
  shape(ShapeCts, LabelCts, 8);
  shape(ShapeCover, LabelCover, 9);
  shape(ShapeJumper, LabelJumper, 10);
  ShapeRts->setObjectName("ShapeRts");
  // A QLabel has no click signal, so its mouse release is picked up in eventFilter.
  ShapeRts->installEventFilter(this);
  ButtonClearErrors = new QPushButton(foundation::U("Очистить ошибки"), TabState);
  ButtonClearErrors->setObjectName("ButtonClearErrors");
  sg->addWidget(ButtonClearErrors, 11, 0, 1, 2);
  sg->setRowStretch(12, 1);
  PageControl1->addTab(TabState, foundation::U("Состояние"));

  TabState2 = new QWidget;
  auto* s2 = new QGridLayout(TabState2);
  s2->addWidget(new QLabel("RS-232", TabState2), 0, 1);
  s2->addWidget(new QLabel("RS-485", TabState2), 0, 3);
  const char* state2_captions[6] = {"Байтов в приемном буфере:", "Байтов в передающем буфере:",
                                    "Размер приемного буфера:",  "Размер передающего буфера:",
                                    "Счетчик принятых байт:",    "Счетчик посланных байт:"};
  // Port 0 takes grid columns 0 and 1 and slots 0 to 5, port 1 takes columns 2 and 3 and slots 6
  // to 11. OnState computes the slots the same way: the fifth value of port 1 is 1 * 6 + 4 = 10.
  for (int port = 0; port < 2; ++port)
    for (int i = 0; i < 6; ++i)
      State2Values[static_cast<size_t>(port * 6 + i)] = DrbfTstValue(TabState2, s2, i + 1, state2_captions[i], port * 2);
  LabelRelay = DrbfTstValue(TabState2, s2, 7, "Состояние реле");
  LabelLink = DrbfTstValue(TabState2, s2, 8, "Состояние ETHERNET");
  ButtonRelayOn = new QPushButton(foundation::U("Включить"), TabState2);
  ButtonRelayOff = new QPushButton(foundation::U("Выключить"), TabState2);
  s2->addWidget(ButtonRelayOn, 7, 2);
  s2->addWidget(ButtonRelayOff, 7, 3);
  s2->setRowStretch(9, 1);
  PageControl1->addTab(TabState2, foundation::U(" Состояние "));

  TabEthLoop = new QWidget;
  auto* eg = new QGridLayout(TabEthLoop);
  LabelBlocksSent = DrbfTstValue(TabEthLoop, eg, 0, "  Послано блоков (размер 64 байта)");
  LabelBlocksLost = DrbfTstValue(TabEthLoop, eg, 1, "  Утеряно блоков");
  LabelBlocksAnswered = DrbfTstValue(TabEthLoop, eg, 2, "  Принято ответных блоков");
  LabelQuality = new QLabel(TabEthLoop);
  LabelQuality->setObjectName("LabelQuality");
  eg->addWidget(LabelQuality, 3, 0, 1, 2, Qt::AlignCenter);
  eg->setRowStretch(4, 1);
  PageControl1->addTab(TabEthLoop, foundation::U("Тест-петля ETHERNET"));

  TabRsLoop = new QWidget;
  auto* rl = new QGridLayout(TabRsLoop);
  LabelResult = new QLabel(TabRsLoop);
  LabelResult->setObjectName("LabelResult");
  LabelPercent = new QLabel(TabRsLoop);
  LabelPercent->setObjectName("LabelPercent");
  LabelPercent->installEventFilter(this);
  ImageTxdOk = new QLabel("TXD OK", TabRsLoop);
  ImageTxdErr = new QLabel("TXD", TabRsLoop);
  ImageRtsOk = new QLabel("RTS OK", TabRsLoop);
  ImageRtsErr = new QLabel("RTS", TabRsLoop);
  DrbfTstPaint(ImageTxdOk, kDrbfTstLime);
  DrbfTstPaint(ImageTxdErr, kDrbfTstRed);
  DrbfTstPaint(ImageRtsOk, kDrbfTstLime);
  DrbfTstPaint(ImageRtsErr, kDrbfTstRed);
  ComboLoopLink = new QComboBox(TabRsLoop);
  ComboLoopLink->setObjectName("ComboLoopLink");
  // The order matters: index 1 means UDP to both Udp() and LinkChanged, and the terminal's box has
  // to list the same two entries in the same order.
  ComboLoopLink->addItems({"TCP : 4001", "UDP : 1030"});
  rl->addWidget(LabelResult, 0, 0, 1, 3);
  rl->addWidget(LabelPercent, 1, 0, 1, 3);
  rl->addWidget(ImageTxdOk, 2, 0);
  rl->addWidget(ImageTxdErr, 2, 1);
  rl->addWidget(ImageRtsOk, 3, 0);
  rl->addWidget(ImageRtsErr, 3, 1);
  rl->addWidget(new QLabel(foundation::U("Подключение"), TabRsLoop), 4, 0);
  rl->addWidget(ComboLoopLink, 4, 1);
  rl->setRowStretch(5, 1);
  PageControl1->addTab(TabRsLoop, foundation::U(rs485_ ? "Тест-петля RS-485" : "Тест-петля RS-232"));

  TabTerminal = new QWidget;
  auto* tl = new QVBoxLayout(TabTerminal);
  ListBox1 = new QListWidget(TabTerminal);
  ListBox1->setObjectName("ListBox1");
  ListBox1->installEventFilter(this);
  ListBox1->setContextMenuPolicy(Qt::CustomContextMenu);
  tl->addWidget(ListBox1, 1);
  auto* tb = new QHBoxLayout;
  ButtonHex = new QPushButton(foundation::U("Послать HEX блок"), TabTerminal);
  ButtonClear = new QPushButton(foundation::U("Очистить"), TabTerminal);
  CheckBoxHex = new QCheckBox(foundation::U("Показывать HEX значения"), TabTerminal);
  ComboTermLink = new QComboBox(TabTerminal);
  ComboTermLink->setObjectName("ComboTermLink");
  ComboTermLink->addItems({"TCP : 4001", "UDP : 1030"});
  tb->addWidget(ButtonHex);
  tb->addWidget(ButtonClear);
  tb->addWidget(CheckBoxHex);
  tb->addWidget(new QLabel(foundation::U("Подключение"), TabTerminal));
  tb->addWidget(ComboTermLink);
  tl->addLayout(tb);
  auto* local = new QHBoxLayout;
  local->addWidget(new QLabel(foundation::U("Локальный сетевой интерфейс"), TabTerminal));
  LabelLocal = new QLabel(TabTerminal);
  local->addWidget(LabelLocal, 1);
  tl->addLayout(local);
  PageControl1->addTab(TabTerminal, foundation::U("Терминал"));

  auto* status = new QHBoxLayout;
  for (size_t i = 0; i < StatusPanels.size(); ++i) {
    StatusPanels[i] = new QLabel(this);
    StatusPanels[i]->setObjectName(QString("StatusPanel%1").arg(i));
    StatusPanels[i]->setFrameShape(QFrame::StyledPanel);
    status->addWidget(StatusPanels[i], i == 0 ? 1 : 3);
  }
  root->addLayout(status);

  connect(ButtonClearErrors, &QPushButton::clicked, this, [this] { ButtonClearErrorsClick(); });
  connect(ButtonRelayOn, &QPushButton::clicked, this, [this] { RelayClick(true); });
  connect(ButtonRelayOff, &QPushButton::clicked, this, [this] { RelayClick(false); });
  connect(ButtonHex, &QPushButton::clicked, this, [this] { ButtonHexClick(); });
  // current_line_ goes back to -1 with the rows, so the next character or tick starts a new row
  // instead of using the index of one that is gone.
  auto clear = [this] {
    ListBox1->clear();
    current_line_ = -1;
  };
  connect(ButtonClear, &QPushButton::clicked, this, clear);
  connect(ListBox1, &QWidget::customContextMenuRequested, this, [this, clear](const QPoint& at) {
    QMenu menu(this);
    menu.addAction(foundation::U("Очистить"), this, clear);
    menu.addAction(foundation::U("Копировать"), this, [this] {
      // The rows are joined with commas into one line, and a row with a space or a comma is put in
      // quotes so that it stays one field: the rows 55 01 and OK are copied as "55 01",OK.
      std::string text;
      for (int i = 0; i < ListBox1->count(); ++i) {
        const std::string line = ListBox1->item(i)->text().toStdString();
        if (i) text += ",";
        text += line.find_first_of(" ,\"") == std::string::npos ? line : "\"" + line + "\"";
      }
      CopyTextToClipboard(text);
    });
    menu.exec(ListBox1->viewport()->mapToGlobal(at));
  });
  connect(PageControl1, &QTabWidget::currentChanged, this, [this] { PageShown(); });
  connect(ComboLoopLink, &QComboBox::currentIndexChanged, this, [this](int i) { LinkChanged(i); });
  connect(ComboTermLink, &QComboBox::currentIndexChanged, this, [this](int i) { LinkChanged(i); });
  resize(620, 420);
}

// A window can be shown again, for instance after being minimized, so the threads are created only
// when they do not exist yet.
void TDrbfeTst::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The second variant has no visible first state page, so it opens on the serial loop.
  PageControl1->setCurrentWidget(second_ ? TabRsLoop : TabState);
  if (!worker_) {
    network::DrbfTestHandlers h;
    h.port_status = [this](const std::string& t) { StatusPanels[1]->setText(foundation::U(t)); };
    h.status = [this](const std::string& t) { StatusPanels[3]->setText(foundation::U(t)); };
    h.state = [this](const std::vector<uint8_t>& s) { OnState(s); };
    h.no_state = [this] { OnNoState(); };
    worker_ = std::make_unique<network::TEthernetThread>(record_, Broadcast, h);
    worker_->Start();
  }
  if (!tcp_) {
    tcp_ = std::make_unique<TTcpClientThread>();
    tcp_->SetStatusEvent(this, [this](const std::string& t) { StatusPanels[2]->setText(foundation::U(t)); });
    tcp_->Start();
  }
  // Called directly because setCurrentWidget emits no signal when the page is already the current
  // one, and its counters and lights still have to be prepared.
  PageShown();
  timer_->start();
}

// The order is fixed: with the timer stopped no tick can touch the worker or the client while they
// are being ended, and the settings are written after both are gone.
void TDrbfeTst::done(int result) {
  timer_->stop();
  if (worker_) worker_->TerminateAndWait();
  worker_.reset();
  if (tcp_) {
    tcp_->Terminate();
    tcp_->WaitFor();
    tcp_.reset();
  }
  if (ParamsIni) {
    foundation::StoreForm(*ParamsIni, kDrbfTstSection, this);
    ParamsIni->WriteString(kDrbfTstSection, "Packet", Packet);
  }
  QDialog::done(result);
}

void TDrbfeTst::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  const int w = width();
  StatusPanels[0]->setFixedWidth(w / 10);
  // The first panel gets a tenth of the width and the others three tenths less 8 pixels. At 620
  // that is 62 and 3 times 178, 596 together, which leaves 24 pixels for margins and gaps.
  for (size_t i = 1; i < StatusPanels.size(); ++i) StatusPanels[i]->setFixedWidth(w * 3 / 10 - 8);
}

void TDrbfeTst::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    reject();
    return;
  }
  if (PageControl1->currentWidget() == TabTerminal && !event->text().isEmpty()) {
    TerminalKey(static_cast<uint8_t>(event->text().at(0).unicode() & 0xFF));
    return;
  }
  QDialog::keyPressEvent(event);
}

// Both fields count: RequestedOp is still set while a request waits to be taken, CurrentOp while
// it is carried out. A missing worker is reported as not idle, so a caller that got true may use
// worker_ without a check of its own.
bool TDrbfeTst::WorkerIdle() const {
  return worker_ && worker_->CurrentOp == network::EthOpIdle && worker_->RequestedOp == network::EthOpIdle;
}

// A hidden choice keeps the TCP path.
bool TDrbfeTst::Udp(QComboBox* choice) const { return !choice->isHidden() && choice->currentIndex() == 1; }

// Mouse releases are passed on after use, while a character typed in the terminal list is
// consumed, or the list would also use it to search its rows. A character code of 256 or more does
// not fit one byte and is left to the list.
bool TDrbfeTst::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease) {
    if (watched == ShapeRts) ShapeRtsClick();
    if (watched == LabelPercent) LabelPercentClick();
  } else if (event->type() == QEvent::KeyPress && watched == ListBox1 &&
             PageControl1->currentWidget() == TabTerminal) {
    const QString text = static_cast<QKeyEvent*>(event)->text();
    if (!text.isEmpty() && text.at(0).unicode() < 256) {
      TerminalKey(static_cast<uint8_t>(text.at(0).unicode()));
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

std::string TDrbfeTst::PortName() const { return rs485_ ? "RS-485" : "RS-232"; }

// The pages that do not use TCP call this on each tick, so it acts only when there is something to
// end: a connection in some stage, or a connect request still waiting.
void TDrbfeTst::TcpDisconnect() {
  if (tcp_ && (tcp_->GetState() != TTcpClientThread::kNotConnected ||
               tcp_->GetRequest() == TTcpClientThread::kConnectRequest))
    tcp_->Disconnect();
}

// Only the choice of UDP needs work: the TCP connection is given up and the channel is marked for
// opening on the next idle tick. After a change to TCP the tick connects by itself.
void TDrbfeTst::LinkChanged(int item) {
  if (item != 1) return;
  TcpDisconnect();
  channel_opened_ = false;
}

// The loop page starts over each time it is entered: counts at zero, first byte '1', UDP channel
// to be opened again. RS-232 begins with the two error lights because no echo has been seen;
// RS-485 shows no lights at all.
void TDrbfeTst::PageShown() {
  QWidget* page = PageControl1->currentWidget();
  if (page == TabRsLoop) {
    const bool rs232 = !rs485_;
    ImageTxdErr->setVisible(rs232);
    ImageRtsErr->setVisible(rs232);
    ImageTxdOk->hide();
    ImageRtsOk->hide();
    sent_ = good_ = 0;
    LabelPercent->clear();
    channel_opened_ = false;
    loop_byte_ = '1';
  } else if (page == TabTerminal) {
    StatusPanels[3]->clear();
    ListBox1->setFocus();
  }
}

// --- Worker events ---------------------------------------------------------

void TDrbfeTst::OnState(const std::vector<uint8_t>& s) {
  ++state_count_;
  StatusPanels[3]->setText(foundation::U("Состояние получено...") + QString::number(state_count_));
  if (s.size() == network::kDrbfStateSize1) {
    for (size_t i = 0; i < 7; ++i) StateValues[i]->setText(QString::number(DrbfTst16(s, 2 * i)));
    // For both lines a set bit means passive. The answer overwrites rts_passive_, so a click on
    // the indicator that the adapter did not follow is corrected by the next state read.
    rts_passive_ = (s[19] & 1) != 0;
    rts_shown_ = true;
    cts_passive_ = (s[18] & 2) != 0;
    DrbfTstPaint(ShapeRts, rts_passive_ ? kDrbfTstGrey : kDrbfTstLime);
    LabelRts->setText(foundation::U(rts_passive_ ? "Сигнал RTS - пассивный" : "Сигнал RTS - активный"));
    DrbfTstPaint(ShapeCts, cts_passive_ ? kDrbfTstGrey : kDrbfTstLime);
    LabelCts->setText(foundation::U(cts_passive_ ? "Сигнал CTS - пассивный" : "Сигнал CTS - активный"));
    // Here a set bit is the good case, cover closed or no jumper, and paints lime.
    const bool cover = (s[16] & 0x20) != 0, no_jumper = (s[18] & 4) != 0;
    DrbfTstPaint(ShapeCover, cover ? kDrbfTstLime : kDrbfTstRed);
    LabelCover->setText(foundation::U(cover ? "Крышка закрыта" : "Крышка снята"));
    DrbfTstPaint(ShapeJumper, no_jumper ? kDrbfTstLime : kDrbfTstRed);
    LabelJumper->setText(foundation::U(no_jumper ? "Перемычка отсутствует" : "Перемычка установлена"));
    return;
  }
  if (s.size() != network::kDrbfStateSize2) return;
  for (int port = 0; port < 2; ++port) {
    // The first byte is skipped, then each port has 16 bytes: four words and two 32-bit counters.
    // Port 1 starts at 17, so its last counter takes bytes 29 to 32, and the relay and link bytes
    // follow at 33 and 34. RTS and CTS are not read from this layout.
    const size_t base = port == 0 ? 1 : 17;
    for (size_t i = 0; i < 4; ++i)
      State2Values[static_cast<size_t>(port * 6) + i]->setText(QString::number(DrbfTst16(s, base + 2 * i)));
    State2Values[static_cast<size_t>(port * 6 + 4)]->setText(QString::number(DrbfTst32(s, base + 8)));
    State2Values[static_cast<size_t>(port * 6 + 5)]->setText(QString::number(DrbfTst32(s, base + 12)));
  }
  LabelRelay->setText(foundation::U(s[33] ? "Включено" : "ВЫКЛЮЧЕНО"));
  const char* links[6] = {"No", "Autoneg", "10 Half Duplex", "10 Full Duplex", "100 Half Duplex", "100 Full Duplex"};
  // A link code above 5 shows "?" instead of indexing past the six names.
  LabelLink->setText(s[34] < 6 ? links[s[34]] : "?");
}

void TDrbfeTst::OnNoState() {
  ++state_count_;
  StatusPanels[3]->setText(foundation::U("Состояние не получено...") + QString::number(state_count_));
  for (QLabel* l : StateValues) l->setText("?");
  for (QLabel* l : State2Values) l->setText("?");
  LabelRelay->setText("?");
  LabelLink->setText("?");
  rts_shown_ = false;
  for (QLabel* s : {ShapeRts, ShapeCts, ShapeCover, ShapeJumper}) DrbfTstPaint(s, kDrbfTstYellow);
}

// --- The timer -------------------------------------------------------------

void TDrbfeTst::Timer1Timer() {
  QWidget* page = PageControl1->currentWidget();
  if (page == TabState || page == TabState2) StateTick();
  else if (page == TabEthLoop) EthLoopTick();
  else if (page == TabRsLoop) RsLoopTick();
  else if (page == TabTerminal) TerminalTick();
}

void TDrbfeTst::StateTick() {
  // While the worker is busy the tick asks for nothing, so slow answers do not pile up requests.
  if (WorkerIdle()) worker_->RequestedOp = network::EthOpState;
  TcpDisconnect();
}

void TDrbfeTst::EthLoopTick() {
  TcpDisconnect();
  if (!WorkerIdle()) return;
  // Each counter is copied once, so that the labels and the percentage agree even if the worker
  // counts on meanwhile.
  const uint32_t sent = worker_->BlocksSent, lost = worker_->BlocksLost, answered = worker_->BlocksAnswered;
  // Also keeps the division below from running before the first block went out. The percentage is
  // rounded down: 2 answers to 3 blocks give 66.
  if (sent > 0) {
    LabelBlocksSent->setText(QString::number(sent));
    LabelBlocksLost->setText(QString::number(lost));
    DrbfTstText(LabelBlocksLost, lost ? kDrbfTstRed : kDrbfTstSilver);
    LabelBlocksAnswered->setText(QString::number(answered));
    DrbfTstText(LabelBlocksAnswered, answered ? kDrbfTstLime : kDrbfTstSilver);
    const uint32_t quality = answered * 100 / sent;
    StatusPanels[3]->setText(foundation::U("Качество связи: " + std::to_string(quality) + " %"));
    LabelQuality->setText(QString::number(quality) + " %");
  }
  worker_->RequestedOp = network::EthOpLoopBlock;
}

// The next byte differs from the one just echoed, running from '1' to '9', then '0' and '1' again,
// so a late second echo is not taken for the answer to the next byte. After a failure the byte
// stays the same.
void TDrbfeTst::LoopSuccess() {
  DrbfTstText(LabelResult, kDrbfTstLime);
  ++good_;
  loop_byte_ = loop_byte_ >= '9' ? '0' : static_cast<uint8_t>(loop_byte_ + 1);
  if (rs485_) {
    LabelResult->setText("OK");
    return;
  }
  ImageTxdErr->hide();
  ImageTxdOk->show();
  // RTS and CTS are compared as the last state read gave them; when they differ, the data echo
  // still counts as good but the text asks about the two lines.
  LabelResult->setText(cts_passive_ == rts_passive_ ? QString("OK") : QString("OK      RTS/CTS?"));
}

// Counts nothing: errors are worked out later as sent_ less good_.
void TDrbfeTst::LoopFailure(const std::string& text) {
  LabelResult->setText(foundation::U(text));
  DrbfTstText(LabelResult, kDrbfTstRed);
  if (rs485_) return;
  ImageTxdErr->show();
  ImageTxdOk->hide();
}

void TDrbfeTst::LoopStatistics() {
  if (!rs485_ && WorkerIdle()) worker_->RequestedOp = network::EthOpState;
  // sent_ already includes the byte whose echo is judged on the next turn, so good_ trails it by
  // one. After the tenth send on a line that echoes everything the figures are 9 of 10, one error
  // and 90 %.
  StatusPanels[3]->setText(foundation::U("Послано в " + PortName() + " байтов: " + std::to_string(sent_) +
                                         " Ошибок: " + std::to_string(sent_ - good_)));
  if (sent_ > 0) LabelPercent->setText(QString::number(good_ * 100 / sent_) + " %");
}

void TDrbfeTst::LabelPercentClick() { sent_ = good_ = 0; }

// Each turn first judges the echo of the byte sent the turn before and then sends the next one,
// which gives the line at least one timer period to answer. The very first turn has nothing to
// judge and shows the no-answer text.
void TDrbfeTst::RsLoopTick() {
  ImageRtsErr->setVisible(!rs485_ && cts_passive_);
  ImageRtsOk->setVisible(!rs485_ && !cts_passive_);
  if (!rs485_ && rts_passive_ && worker_) {
    worker_->RtsValue = 0;
    worker_->RtsRequest = true;
  }
  const std::string no_answer = "Ошибка... Нет ответа по " + PortName() + "...";
  if (Udp(ComboLoopLink)) {
    TcpDisconnect();
    if (!WorkerIdle()) return;
    // Opening takes the worker's single request, so the first exchange has to wait for a later
    // idle tick.
    if (!channel_opened_) {
      worker_->RequestedOp = network::EthOpOpenChannel;
      channel_opened_ = true;
      return;
    }
    // Every other idle turn reads the adapter's state instead of exchanging bytes.
    alternate_ = !alternate_;
    if (alternate_) {
      worker_->RequestedOp = network::EthOpState;
      return;
    }
    uint8_t b = 0;
    bool echoed = false;
    // Bytes before the expected one are dropped without a message, and a failed search leaves the
    // receive queue empty for the next turn.
    while (worker_->ReceiveQueue.GetChar(b))
      if (b == loop_byte_) {
        echoed = true;
        break;
      }
    if (echoed) {
      // What is left in both queues belongs to earlier turns and must not be counted as an echo of
      // the new byte.
      worker_->ReceiveQueue.Clear();
      worker_->SendQueue.Clear();
      LoopSuccess();
    } else {
      LoopFailure(no_answer);
    }
    worker_->SendQueue.PutChar(loop_byte_);
    ++sent_;
    LoopStatistics();
    worker_->RequestedOp = network::EthOpExchange;
    return;
  }
  switch (tcp_->GetState()) {
    case TTcpClientThread::kConnected: {
      bool echoed = false;
      if (tcp_->ReceivedCount() > 0) {
        uint8_t b = 0;
        while (tcp_->ReadByte(&b)) {
          if (b == loop_byte_) {
            echoed = true;
            tcp_->ClearReceived();
            break;
          }
          // The mismatch is shown but reading goes on, since the expected byte may still follow;
          // LoopSuccess after the loop then replaces this text.
          LoopFailure("Ошибка... Несовпадение байта...");
        }
      } else {
        LoopFailure(no_answer);
      }
      if (echoed) LoopSuccess();
      tcp_->SendByte(loop_byte_);
      ++sent_;
      break;
    }
    case TTcpClientThread::kNotConnected:
      LoopFailure("Ошибка... Нет TCP подключения...");
      // Asked only when no request is waiting, or each tick would ask again during a slow connect.
      // Nothing is sent in this state, so the counts stand still.
      if (tcp_->GetRequest() == TTcpClientThread::kNoRequest) tcp_->Connect(IpToStr(record_.Ip), SerialTcpPort);
      break;
    default:
      LoopFailure("Выполняется TCP подключение...");
  }
  if (!rs485_ && WorkerIdle()) worker_->RequestedOp = network::EthOpState;
  LoopStatistics();
}

// --- "Терминал" ------------------------------------------------------------

void TDrbfeTst::NewLine() {
  ListBox1->addItem(QString());
  current_line_ = ListBox1->count() - 1;
  ListBox1->setCurrentRow(current_line_);
}

// Only stores the key; TerminalTick sends one per tick. There is a single place for it, so a
// second key before the tick replaces the first, and 0 stands for no key.
void TDrbfeTst::TerminalKey(uint8_t character) { pending_key_ = character; }

// Shows the sent byte in the list and frees the key slot, so it is called after the byte has been
// handed over. A carriage return, 13, starts a new row.
void TDrbfeTst::SentChar(uint8_t c) {
  StatusPanels[3]->setText(foundation::U("Послан символ: 0x") + DrbfTstHex2(c));
  if (current_line_ < 0 || current_line_ >= ListBox1->count()) NewLine();
  QListWidgetItem* line = ListBox1->item(current_line_);
  line->setText(line->text() + (CheckBoxHex->isChecked() ? DrbfTstHex2(c) + " " : QString(QChar(c))));
  if (c == 13) NewLine();
  pending_key_ = 0;
}

void TDrbfeTst::ReceivedChar(uint8_t c) {
  StatusPanels[3]->setText(foundation::U("Получен символ: 0x") + DrbfTstHex2(c));
  // Once a HEX block has been sent, received bytes get a numbered row each instead of being joined
  // to the current line. Nothing in this class turns the mode off again.
  if (answer_mode_) {
    ListBox1->addItem(foundation::U("Ответ " + std::to_string(answer_count_++) + ": ") + DrbfTstHex2(c));
  } else {
    if (current_line_ < 0 || current_line_ >= ListBox1->count()) NewLine();
    QListWidgetItem* line = ListBox1->item(current_line_);
    if (CheckBoxHex->isChecked()) line->setText(line->text() + DrbfTstHex2(c) + " ");
    else if (c != 13) line->setText(line->text() + QString(QChar(c)));
  }
  if (c == 13) NewLine();
}

void TDrbfeTst::TerminalTick() {
  if (current_line_ < 0) NewLine();
  if (Udp(ComboTermLink)) {
    TcpDisconnect();
    if (!WorkerIdle()) return;
    if (!channel_opened_) {
      worker_->RequestedOp = network::EthOpOpenChannel;
      channel_opened_ = true;
      return;
    }
    if (pending_key_) {
      const uint8_t key = pending_key_;
      worker_->SendQueue.PutChar(key);
      SentChar(key);
    }
    // Shows what earlier exchanges brought in. The exchange requested next carries the key queued
    // above, and it is requested without a key too, since the line may send on its own.
    uint8_t b = 0;
    while (worker_->ReceiveQueue.GetChar(b)) ReceivedChar(b);
    worker_->RequestedOp = network::EthOpExchange;
    return;
  }
  if (tcp_->GetState() == TTcpClientThread::kNotConnected && tcp_->GetRequest() == TTcpClientThread::kNoRequest)
    tcp_->Connect(IpToStr(record_.Ip), SerialTcpPort);
  // A key typed before the connection is up stays in pending_key_ and goes out on the first
  // connected tick.
  if (tcp_->GetState() != TTcpClientThread::kConnected) return;
  if (pending_key_) {
    const uint8_t key = pending_key_;
    tcp_->SendByte(key);
    SentChar(key);
  }
  if (tcp_->ReceivedCount() > 0) {
    if (ListBox1->count() == 0) NewLine();
    // HEX blocks and numbered answers add rows without moving current_line_, so it is set to the
    // last row before new bytes are shown.
    current_line_ = ListBox1->count() - 1;
    ListBox1->setCurrentRow(current_line_);
    uint8_t b = 0;
    while (tcp_->ReadByte(&b)) ReceivedChar(b);
  }
}

void TDrbfeTst::ButtonHexClick() {
  std::string text = Packet;
  if (InputStringWithPrompt("Послать пакет", "HEX байты через запятую", text, 300, 0, false, false) != 1) return;
  Packet = text;
  // A block longer than the box takes is refused whole: no byte of it goes
  // out (the text stays for the next try).
  const std::optional<std::vector<uint8_t>> block = network::ParseDrbfHexBlock(text);
  if (!block) {
    foundation::MessageBoxText(CommaHexPacketRefusal(), MB_OK | MB_ICONERROR);
    return;
  }
  // The block goes out through TCP alone and skips the terminal's key slot. An empty block sends
  // nothing, and neither does a window without a connection.
  if (!block->empty() && tcp_ && tcp_->GetState() == TTcpClientThread::kConnected) {
    tcp_->Send(block->data(), static_cast<int>(block->size()));
    ListBox1->addItem(foundation::U("Послано " + std::to_string(block->size()) + " байт:  " + text));
    answer_mode_ = true;
  }
  // The rows of the next answer are numbered from 0 again.
  answer_count_ = 0;
}

void TDrbfeTst::ButtonClearErrorsClick() {
  // A flag of its own, not RequestedOp, so the click does not replace an operation already
  // requested. The RTS and relay requests work the same way.
  if (worker_) worker_->ClearErrors = true;
}

void TDrbfeTst::ShapeRtsClick() {
  // The click turns the signal over from the state it shows: while it
  // shows none (never read, or the last read failed) nothing is sent.
  if (!rts_shown_) return;
  // Turned over at once, before the adapter confirms it, so a second quick click asks for the
  // opposite state.
  rts_passive_ = !rts_passive_;
  if (!worker_) return;
  worker_->RtsValue = rts_passive_ ? 0 : 1;
  worker_->RtsRequest = true;
}

void TDrbfeTst::RelayClick(bool on) {
  if (!worker_) return;
  // The value is stored before the request flag, so that a worker that sees the flag finds the new
  // value.
  worker_->RelayValue = on ? 1 : 0;
  worker_->RelayRequest = true;
}

void network::ShowDrbfTestWindow(QWidget* owner, const ZIB_FIND_INFO_DRBF& record, bool broadcast) {
  TDrbfeTst test(owner, record);
  // Must be set before the window runs, because showEvent hands it to the worker it creates.
  test.Broadcast = broadcast;
  foundation::ExecModal(test);
}
