// The ЛБН-Е test window's pages after the state page: the serial loop test
// and the terminal over TCP port 4001 or the UDP pass-through, the key
// page, the Modbus TCP page, the counters' write and the journal.

#include <QCheckBox>
#include <QDateTime>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>

#include "foundation/access_password.h"
#include "foundation/dialog_seam.h"
#include "foundation/text_hex.h"
#include "foundation/typed_number.h"
#include "foundation/ui/grid_export.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/qt_text.h"
#include "link/link_settings.h"
#include "modbus/modbus_tcp_frames.h"
#include "network/eth_block_exchange.h"
#include "network/lbne_texts.h"
#include "network/ui/lbne_test_form.h"
#include "network/ui/tm_key_form.h"

namespace {

// The four lamp colours carry state as well as looks: yellow is unknown, lime is on and silver is
// off. Code that handles clicks compares against these exact values, so a shade changed in one
// place only would break those tests.
constexpr uint32_t kPagesLime = 0x00FF00, kPagesSilver = 0xC0C0C0, kPagesYellow = 0xFFFF00, kPagesRed = 0xFF0000;

// Paints a widget and keeps the background number in its "lamp" property, because a style sheet
// cannot easily be read back as a colour. Each colour becomes six hex digits with leading zeros:
// 0x00FF00 gives "#00ff00" and the default text colour 0 gives "#000000".
void PagesPaint(QWidget* w, uint32_t background, uint32_t text = 0) {
  w->setStyleSheet(QString("background-color: #%1; color: #%2;")
                       .arg(background, 6, 16, QChar('0'))
                       .arg(text, 6, 16, QChar('0')));
  w->setProperty("lamp", background);
}

// Reads back what PagesPaint stored. A widget that was never painted has no such property and
// gives 0, which equals none of the four lamp colours.
uint32_t PagesLampColour(const QWidget* w) { return w->property("lamp").toUInt(); }

// Makes a lamp that can be clicked. It starts yellow, so until a reading repaints it the lamp
// claims neither on nor off.
QToolButton* PagesLamp(QWidget* parent, const QString& name, const QString& text = QString()) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setText(text);
  b->setMinimumSize(22, 22);
  PagesPaint(b, kPagesYellow);
  return b;
}

// Two upper-case hex digits with a leading zero, so 10 gives "0A".
QString PagesHex2(uint8_t b) { return QString("%1").arg(b, 2, 16, QChar('0')).toUpper(); }

// An input box through the dialog seam; nothing on cancel.
std::optional<std::string> PagesInput(const std::string& caption, const std::string& prompt, const std::string& value,
                                      bool password = false) {
  DialogRequest request;
  request.kind = "input";
  request.caption = caption;
  request.text = prompt;
  request.value = value;
  request.password = password;
  const DialogAnswer answer = foundation::RunDialog(request);
  // Cancel and an empty entry stay apart: cancel returns no value, while OK on an empty box
  // returns an empty string that the caller still has to check.
  if (answer.button != IDOK) return std::nullopt;
  return answer.value;
}

// The journal grid: grey bold headings and number column, the flag columns
// with the window's mark in place of their text.
class LbneJournalDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // Row 0 and column 0 are ordinary cells drawn as headings, since the grid's own headers are
    // hidden. They keep the grey background even when selected.
    const bool fixed = index.row() == 0 || index.column() == 0;
    const bool selected = option.state & QStyle::State_Selected;
    // The pen, brush and font changed below must not leak into the next cell, so this save pairs
    // with the restore at the end and no path may return between them.
    painter->save();
    painter->fillRect(option.rect, fixed ? QColor(239, 239, 239) : selected ? QColor(0, 0, 255) : QColor(Qt::white));
    QFont font = option.font;
    font.setBold(fixed);
    painter->setFont(font);
    painter->setPen(!fixed && selected ? Qt::white : Qt::black);
    const QString text = index.data().toString();
    // A column is a flag column when LbneJournalFlagBit gives it a bit number; a negative result
    // means plain text. In a flag column any non-empty text draws the mark and an empty cell stays
    // blank, so the text itself is never seen there.
    if (!fixed && network::LbneJournalFlagBit(index.column()) >= 0) {
      if (!text.isEmpty()) {
        const QRect mark(option.rect.center().x() - 6, option.rect.top() + 3, 12, 12);
        painter->setBrush(selected ? Qt::white : QColor(0, 128, 0));
        painter->drawEllipse(mark);
      }
    } else {
      painter->drawText(option.rect, Qt::AlignCenter, text);
    }
    painter->restore();
  }
};

}  // namespace

// Builds the loop test and terminal pages together because they share one choice of transport: two
// pairs of radio buttons kept alike, one TCP client and one passthrough_started_ flag.
void TLbneTest::BuildSerialPages() {
  TabRsLoop = new QWidget;
  TabRsLoop->setObjectName("TabSheetRsLoop");
  auto* loop = new QGridLayout(TabRsLoop);
  loop->addWidget(new QLabel(foundation::U("Замкните перемычкой выход и вход RS-232 блока"), TabRsLoop), 0, 0, 1, 3);
  ImageOk = new QLabel(TabRsLoop);
  ImageOk->setObjectName("ImageOk");
  ImageOk->setPixmap(style()->standardIcon(QStyle::SP_DialogApplyButton).pixmap(32, 32));
  ImageErr = new QLabel(TabRsLoop);
  ImageErr->setObjectName("ImageErr");
  ImageErr->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(32, 32));
  loop->addWidget(ImageOk, 1, 0);
  // Both pictures sit in the same grid cell. RsLoopEcho and RsLoopError show one and hide the
  // other, so whatever shows one must also hide its partner.
  loop->addWidget(ImageErr, 1, 0);
  LabelRS232 = new QLabel("?", TabRsLoop);
  LabelRS232->setObjectName("LabelRS232");
  LabelRS232->setMinimumWidth(260);
  loop->addWidget(LabelRS232, 1, 1);
  LabelRpocRS = new QLabel(TabRsLoop);
  LabelRpocRS->setObjectName("LabelRpocRS");
  LabelRpocRS->setToolTip(foundation::U("Щёлкните, чтобы начать счёт заново"));
  // A QLabel has no clicked signal, so the mouse release is caught in eventFilter, which restarts
  // the count.
  LabelRpocRS->installEventFilter(this);
  loop->addWidget(LabelRpocRS, 1, 2);
  auto* group = new QGroupBox(foundation::U("Подключение"), TabRsLoop);
  group->setObjectName("RadioGroupLoop");
  auto* gl = new QVBoxLayout(group);
  RadioLoopTcp = new QRadioButton("TCP : 4001", group);
  RadioLoopUdp = new QRadioButton("UDP : 1030", group);
  RadioLoopTcp->setChecked(true);
  gl->addWidget(RadioLoopTcp);
  gl->addWidget(RadioLoopUdp);
  loop->addWidget(group, 2, 0, 1, 3);
  loop->setRowStretch(3, 1);
  PageControl1->addTab(TabRsLoop, foundation::U("Тест-петля RS-232"));

  TabTerminal = new QWidget;
  TabTerminal->setObjectName("TabSheetTerminal");
  auto* term = new QGridLayout(TabTerminal);
  ListBox1 = new QListWidget(TabTerminal);
  ListBox1->setObjectName("ListBox1");
  // Key presses on the list pass through eventFilter first, which turns them into characters for
  // the block instead of list navigation.
  ListBox1->installEventFilter(this);
  term->addWidget(ListBox1, 0, 0, 5, 1);
  auto* tgroup = new QGroupBox(foundation::U("Подключение"), TabTerminal);
  tgroup->setObjectName("RadioGroupTerminal");
  auto* tl = new QVBoxLayout(tgroup);
  RadioTerminalTcp = new QRadioButton("TCP : 4001", tgroup);
  RadioTerminalUdp = new QRadioButton("UDP : 1030", tgroup);
  RadioTerminalTcp->setChecked(true);
  tl->addWidget(RadioTerminalTcp);
  tl->addWidget(RadioTerminalUdp);
  term->addWidget(tgroup, 0, 1);
  CheckBoxHex = new QCheckBox(foundation::U("Показывать HEX значения"), TabTerminal);
  CheckBoxHex->setObjectName("CheckBoxHex");
  term->addWidget(CheckBoxHex, 1, 1);
  Button3 = new QPushButton(foundation::U("Очистить"), TabTerminal);
  Button3->setObjectName("Button3");
  term->addWidget(Button3, 2, 1);
  ButtonSend = new QPushButton(foundation::U("Послать HEX блок"), TabTerminal);
  ButtonSend->setObjectName("ButtonSend");
  term->addWidget(ButtonSend, 3, 1);
  term->setRowStretch(4, 1);
  term->setColumnStretch(0, 1);
  PageControl1->addTab(TabTerminal, foundation::U("Терминал"));

  // Either radio group's "UDP : 1030" drops the TCP client and starts the
  // pass-through again; the two groups show the same choice.
  auto choose = [this](bool udp) {
    // Signals are blocked so that setting a button here sets off nothing else. Qt ignores an
    // attempt to uncheck the checked button of an exclusive group, so the switch really happens
    // when its partner is checked: for UDP the second loop does it, for TCP this one.
    for (QRadioButton* b : {RadioLoopTcp, RadioTerminalTcp}) {
      const QSignalBlocker block(b);
      b->setChecked(!udp);
    }
    for (QRadioButton* b : {RadioLoopUdp, RadioTerminalUdp}) {
      const QSignalBlocker block(b);
      b->setChecked(udp);
    }
    // Runs after both groups agree, so the page ticks, which look at the buttons, find the same
    // transport on either page.
    RadioGroupLoopClick(udp);
  };
  // The clicked signal comes from the user only, not from setChecked, so the helper cannot call
  // itself. It is copied into each handler because the local variable is gone once this method
  // returns.
  connect(RadioLoopUdp, &QRadioButton::clicked, this, [choose] { choose(true); });
  connect(RadioTerminalUdp, &QRadioButton::clicked, this, [choose] { choose(true); });
  connect(RadioLoopTcp, &QRadioButton::clicked, this, [choose] { choose(false); });
  connect(RadioTerminalTcp, &QRadioButton::clicked, this, [choose] { choose(false); });
  connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
  connect(ButtonSend, &QPushButton::clicked, this, [this] { ButtonSendClick(); });
}

// Builds the key page, filled by KeysReceived and KeysStateReceived, and the Modbus page, filled
// by ModbusTick. Widgets those methods write to without a null check must all be created here.
void TLbneTest::BuildKeyAndModbusPages() {
  TabKeys = new QWidget;
  TabKeys->setObjectName("TabSheetKeys");
  auto* keys = new QGridLayout(TabKeys);
  ListBox2 = new QListWidget(TabKeys);
  ListBox2->setObjectName("ListBox2");
  // Without this policy the list would not emit customContextMenuRequested and the key menu would
  // never open.
  ListBox2->setContextMenuPolicy(Qt::CustomContextMenu);
  keys->addWidget(ListBox2, 0, 0, 8, 1);
  LabelKCnt = new QLabel(TabKeys);
  LabelKCnt->setObjectName("LabelKCnt");
  LabelKeyPos = new QLabel(TabKeys);
  LabelKeyPos->setObjectName("LabelKeyPos");
  LabelKeyOhrana = new QLabel(foundation::U("Ключ охраны"), TabKeys);
  LabelKeyOhrana->setObjectName("LabelKeyOhrana");
  LabelKeyOhrana->hide();
  LabelUseDallas = new QLabel(TabKeys);
  LabelUseDallas->setObjectName("LabelUseDallas");
  LedDoor = PagesLamp(TabKeys, "LedDoor", foundation::U("Дверь"));
  // The door lamp stays hidden until a state arrives saying that relay 1 opens the door;
  // KeysStateReceived decides that each time.
  LedDoor->hide();
  EditTm = new QLineEdit(TabKeys);
  EditTm->setObjectName("EditTm");
  EditTm->setReadOnly(true);
  LabelTmTime = new QLabel(TabKeys);
  LabelTmTime->setObjectName("LabelTmTime");
  keys->addWidget(LabelKCnt, 0, 1);
  keys->addWidget(LabelKeyPos, 1, 1);
  keys->addWidget(LabelKeyOhrana, 2, 1);
  keys->addWidget(LabelUseDallas, 3, 1);
  keys->addWidget(LedDoor, 4, 1);
  keys->addWidget(new QLabel(foundation::U("Последний ключ:"), TabKeys), 5, 1);
  keys->addWidget(EditTm, 6, 1);
  keys->addWidget(LabelTmTime, 7, 1);
  keys->setColumnStretch(0, 1);
  KeysMenu = new QMenu(ListBox2);
  QAction* change = KeysMenu->addAction(foundation::U("Изменить ключ"));
  change->setObjectName("pmChangeKey");
  QAction* del = KeysMenu->addAction(foundation::U("Удалить ключ"));
  del->setObjectName("pmDelKey");
  connect(change, &QAction::triggered, this, [this] { ListBox2DblClick(); });
  connect(del, &QAction::triggered, this, [this] { pmDelKeyClick(); });
  connect(ListBox2, &QListWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { KeysMenu->popup(ListBox2->viewport()->mapToGlobal(at)); });
  // This signal also comes with row -1 when the list is cleared, which ListBox2Click ignores.
  connect(ListBox2, &QListWidget::currentRowChanged, this, [this] { ListBox2Click(); });
  connect(ListBox2, &QListWidget::itemDoubleClicked, this, [this] { ListBox2DblClick(); });
  connect(LedDoor, &QToolButton::clicked, this, [this] { RelayClick(5); });
  PageControl1->addTab(TabKeys, foundation::U("Ключи"));

  TabModBus = new QWidget;
  TabModBus->setObjectName("TabSheetModBus");
  auto* mb = new QGridLayout(TabModBus);
  // The 36 rows match the 36 input registers that ModbusTick asks for in one request. Changing one
  // number means changing the loop below, the read table and its answer length too.
  StringGrid1 = new QTableWidget(36, 2, TabModBus);
  StringGrid1->setObjectName("StringGrid1");
  StringGrid1->setHorizontalHeaderLabels({foundation::U("Адрес"), foundation::U("Значение")});
  StringGrid1->verticalHeader()->hide();
  StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  for (int r = 0; r < 36; ++r) {
    StringGrid1->setItem(r, 0, new QTableWidgetItem(QString::number(30001 + r)));
    // The empty value items are needed: ModbusTick calls setText on item(i, 1) directly and would
    // meet a null pointer in a cell without an item.
    StringGrid1->setItem(r, 1, new QTableWidgetItem);
  }
  mb->addWidget(StringGrid1, 0, 0, 8, 1);
  // Adds one row for a holding register and stores the new widgets through the two pointer
  // references. The number in the title is the printed address, while reg is the zero-based one
  // sent on the wire: 40001 goes out as 0 and 40002 as 1.
  auto add_register = [&](int row, const char* title, QLineEdit*& edit, QPushButton*& button, int reg) {
    mb->addWidget(new QLabel(title, TabModBus), row, 1);
    edit = new QLineEdit(TabModBus);
    edit->setObjectName(QString("Edit%1").arg(title));
    edit->setReadOnly(true);
    mb->addWidget(edit, row, 2);
    button = new QPushButton(foundation::U("Изменить"), TabModBus);
    button->setObjectName(QString("Button%1").arg(title));
    mb->addWidget(button, row, 3);
    connect(button, &QPushButton::clicked, this, [this, reg] { Button40001Click(reg); });
  };
  add_register(0, "40001", Edit40001, Button40001, 0);
  add_register(1, "40002", Edit40002, Button40002, 1);
  auto* coils = new QHBoxLayout;
  coils->addWidget(new QLabel(foundation::U("Катушки:"), TabModBus));
  for (int c = 0; c < 4; ++c) {
    ShapeCoils[static_cast<size_t>(c)] = PagesLamp(TabModBus, QString("ShapeCoil%1").arg(c + 1), QString::number(c + 1));
    // The loop variable is captured by value, so each lamp keeps its own coil number from 0 to 3;
    // the caption shows it plus one.
    connect(ShapeCoils[static_cast<size_t>(c)], &QToolButton::clicked, this, [this, c] { ShapeCoilClick(c); });
    coils->addWidget(ShapeCoils[static_cast<size_t>(c)]);
  }
  coils->addStretch(1);
  mb->addLayout(coils, 2, 1, 1, 3);
  mb->setRowStretch(7, 1);
  mb->setColumnStretch(0, 1);
  PageControl1->addTab(TabModBus, foundation::U("MODBUS TCP/IP"));
}

void TLbneTest::BuildLogPage() {
  TabLog = new QWidget;
  TabLog->setObjectName("TabSheetLog");
  auto* log = new QGridLayout(TabLog);
  // The grid starts with two rows: row 0 for the headings and one blank row. pmLogClearClick below
  // fills both, and JournalRecord counts on finding them.
  StringGrid2 = new QTableWidget(2, network::kLbneJournalColumns, TabLog);
  StringGrid2->setObjectName("StringGrid2");
  StringGrid2->horizontalHeader()->hide();
  StringGrid2->verticalHeader()->hide();
  StringGrid2->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // A view does not take ownership of its delegate, so the grid is given as parent and deletes it
  // along with itself.
  StringGrid2->setItemDelegate(new LbneJournalDelegate(StringGrid2));
  StringGrid2->setContextMenuPolicy(Qt::CustomContextMenu);
  // Each column as wide as its head (drawn bold) and what it holds: the
  // record's number, its time, a flag's mark.
  QFont bold = StringGrid2->font();
  bold.setBold(true);
  const QFontMetrics heads(bold);
  const QFontMetrics cells(StringGrid2->font());
  const int margin = cells.averageCharWidth() + 2;
  for (int c = 0; c < network::kLbneJournalColumns; ++c) {
    int need = heads.horizontalAdvance(foundation::U(network::LbneJournalTitle(c)));
    // Leaves room for a record number of four digits in bold, the way column 0 is drawn.
    if (c == 0) need = std::max(need, heads.horizontalAdvance("0000"));
    if (c == 1) need = std::max(need, cells.horizontalAdvance(foundation::U(network::LbneJournalTimeText(0))));
    if (network::LbneJournalFlagBit(c) >= 0) need = std::max(need, 12);  // the mark
    StringGrid2->setColumnWidth(c, need + margin);
  }
  log->addWidget(StringGrid2, 0, 0, 1, 4);
  CheckBoxReadLog = new QCheckBox(foundation::U("Читать журнал"), TabLog);
  CheckBoxReadLog->setObjectName("CheckBoxReadLog");
  ButtonReadLog = new QPushButton(foundation::U("Прочитать журнал"), TabLog);
  ButtonReadLog->setObjectName("ButtonReadLog");
  ButtonSetTime = new QPushButton(foundation::U("Установить время"), TabLog);
  ButtonSetTime->setObjectName("ButtonSetTime");
  log->addWidget(CheckBoxReadLog, 1, 0);
  log->addWidget(ButtonReadLog, 1, 1);
  log->addWidget(ButtonSetTime, 1, 2);
  log->setColumnStretch(3, 1);
  LogMenu = new QMenu(StringGrid2);
  QAction* clear = LogMenu->addAction(foundation::U("Очистить"));
  clear->setObjectName("pmLogClear");
  QAction* excel = LogMenu->addAction(foundation::U("Экспорт в Excel"));
  excel->setObjectName("pmLogExcel");
  QAction* text = LogMenu->addAction(foundation::U("Экспорт в текст"));
  text->setObjectName("pmLogText");
  connect(clear, &QAction::triggered, this, [this] { pmLogClearClick(); });
  connect(excel, &QAction::triggered, this, [this] { ExportGridToFile(this, StringGrid2, true); });
  connect(text, &QAction::triggered, this, [this] { ExportGridToFile(this, StringGrid2, false); });
  connect(StringGrid2, &QTableWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { LogMenu->popup(StringGrid2->viewport()->mapToGlobal(at)); });
  connect(ButtonReadLog, &QPushButton::clicked, this, [this] { ButtonReadLogClick(); });
  connect(ButtonSetTime, &QPushButton::clicked, this, [this] { ButtonSetTimeClick(); });
  // Reuses the clear action to create the heading and blank cells, so an emptied journal and a new
  // one have the same layout. It needs StringGrid2 to exist already.
  pmLogClearClick();
  PageControl1->addTab(TabLog, foundation::U("Журнал"));
  // Hiding a tab keeps the page and its index, so it can be made visible later without being built
  // again.
  PageControl1->setTabVisible(PageControl1->indexOf(TabLog), false);
  timer2_ = new QTimer(this);
  // Sets a period of two seconds without starting the timer. Each timeout goes to Timer2Timer,
  // which makes its own checks before asking for anything.
  timer2_->setInterval(2000);
  connect(timer2_, &QTimer::timeout, this, [this] { Timer2Timer(); });
}

// --- The TCP client of the serial port ---------------------------------

void TLbneTest::EnsureTcpClient() {
  // The client is made on first need and kept, so repeated calls cost nothing. After this call
  // tcp_ is not null, which both page ticks rely on.
  if (tcp_) return;
  tcp_ = std::make_unique<TTcpClientThread>();
  // The status handler is set before the thread starts, so that the first status text already has
  // somewhere to go.
  tcp_->SetStatusEvent(this, [this](const std::string& t) { StatusPanels[2]->setText(foundation::U(t)); });
  tcp_->Start();
}

void TLbneTest::TcpConnectWhenIdle() {
  EnsureTcpClient();
  // Page ticks call this again and again, so a connection is asked for only when there is none and
  // no request is waiting. The result comes later: callers look at GetState() and leave until it
  // is kConnected.
  if (tcp_->GetState() == TTcpClientThread::kNotConnected && tcp_->GetRequest() == TTcpClientThread::kNoRequest)
    tcp_->Connect(IpToStr(record_.Ip), SerialTcpPort);
}

void TLbneTest::TcpDisconnect() {
  // A connect request that is still waiting counts as well. Testing the state alone would miss it,
  // and the client would connect after the page had moved to UDP.
  if (tcp_ && (tcp_->GetState() != TTcpClientThread::kNotConnected ||
               tcp_->GetRequest() == TTcpClientThread::kConnectRequest))
    tcp_->Disconnect();
}

// Choosing TCP needs nothing here, since the next tick connects by itself. Choosing UDP releases
// the TCP client and clears the flag, so the next tick asks for kLbneSerialOpen again before it
// exchanges data.
void TLbneTest::RadioGroupLoopClick(bool udp) {
  if (!udp) return;
  TcpDisconnect();
  passthrough_started_ = false;
}

// --- "Тест-петля RS-232" ------------------------------------------------

void TLbneTest::LabelRpocRSClick() {
  // Starts at 1, not 0, because the byte already sent is still waiting for its echo. If that echo
  // comes, the next figure is 1 * 100 / 1 = 100 %.
  rs_sent_ = 1;
  rs_echoed_ = 0;
}

void TLbneTest::RsLoopError(const std::string& text) {
  LabelRS232->setText(foundation::U(text));
  PagesPaint(LabelRS232, kPagesRed);
  ImageErr->show();
  ImageOk->hide();
}

// Counts a good echo and moves to the next test digit. A changing digit lets a late echo of the
// previous one show up as a mismatch. The digits run from '1' to '9', then '0', then '1' again.
void TLbneTest::RsLoopEcho() {
  LabelRS232->setText("OK");
  PagesPaint(LabelRS232, kPagesLime);
  ++rs_echoed_;
  ImageOk->show();
  ImageErr->hide();
  test_byte_ = test_byte_ >= '9' ? '0' : static_cast<uint8_t>(test_byte_ + 1);
}

void TLbneTest::RsLoopSent() {
  StatusPanels[3]->setText(foundation::U("Послано в RS-232: ") + PagesHex2(test_byte_));
  // The share is worked out before the new byte is counted, because its echo can come only on a
  // later tick. With 4 bytes sent before and 3 echoed it shows 75 %. Nothing is shown on the first
  // send, which also avoids dividing by zero.
  if (rs_sent_ != 0) LabelRpocRS->setText(QString::number(rs_echoed_ * 100 / rs_sent_) + " %");
  ++rs_sent_;
}

// Each call first judges the echo of the byte sent by the call before, then sends the next one.
// The very first call therefore reports no answer, as nothing was sent yet. After a failure
// test_byte_ stays as it was and the same digit goes out again.
void TLbneTest::RsLoopTick() {
  if (RadioLoopTcp->isChecked()) {
    ModbusClose();
    TcpConnectWhenIdle();
    if (tcp_->GetState() != TTcpClientThread::kConnected) return;
    if (tcp_->ReceivedCount() > 0) {
      uint8_t b = 0;
      bool echo = false;
      // Bytes are read until one matches. A wrong byte ahead of it sets the error text, but a
      // match later in the same batch replaces it with OK. With no match in the batch the error
      // stays.
      while (tcp_->ReadByte(&b)) {
        if (b == test_byte_) {
          echo = true;
          break;
        }
        RsLoopError("Ошибка... Несовпадение байта...");
      }
      if (echo) {
        // Whatever follows the match is dropped, so that it is not compared with the next digit on
        // the following tick.
        tcp_->ClearReceived();
        RsLoopEcho();
      }
    } else {
      RsLoopError("Ошибка... Нет ответа по RS-232...");
    }
    tcp_->SendByte(test_byte_);
    RsLoopSent();
    return;
  }
  // The UDP way does not use the TCP client, so that is let go first. Everything after this goes
  // through the Ethernet thread, and only while ThreadIdle() holds.
  TcpDisconnect();
  if (!ThreadIdle()) return;
  // The first idle tick only asks for the pass-through to be opened; data moves from the next idle
  // tick on. The flag is shared with the terminal page.
  if (!passthrough_started_) {
    thread_->RequestedCommand = network::kLbneSerialOpen;
    passthrough_started_ = true;
    return;
  }
  uint8_t b = 0;
  bool any = false;
  // RsLoopEcho changes test_byte_ inside this loop, so later bytes are compared with the next
  // digit. If '1' was sent and "11" arrives, the first counts as an echo and the second is skipped
  // because '2' is now expected.
  while (thread_->SerialIn.GetChar(b)) {
    if (b != test_byte_) continue;
    any = true;
    RsLoopEcho();
  }
  if (!any) RsLoopError("Ошибка... Нет ответа по RS-232...");
  // Both buffers are emptied before the new byte is queued, so the coming exchange carries exactly
  // one test byte and the next tick does not see old input. The command is set after the buffer is
  // filled.
  thread_->SerialIn.Clear();
  thread_->SerialOut.Clear();
  thread_->SerialOut.Put(&test_byte_, 1);
  RsLoopSent();
  thread_->RequestedCommand = network::kLbneSerialExchange;
}

// --- "Терминал" -----------------------------------------------------------

void TLbneTest::TerminalKey(uint8_t character) { typed_ = character; }

void TLbneTest::TerminalNewLine() {
  ListBox1->addItem(QString());
  current_line_ = ListBox1->count() - 1;
  ListBox1->setCurrentRow(current_line_);
}

// Echoes a sent character on the current line and empties the slot so that it is not sent twice.
// The line may be missing, for example after the list was cleared, and then only the status panel
// shows the character. Code 13 starts a new line in HEX mode too.
void TLbneTest::TerminalSent(uint8_t c) {
  StatusPanels[3]->setText(foundation::U("Послан символ: 0x") + PagesHex2(c));
  QListWidgetItem* line = ListBox1->item(current_line_);
  if (line) {
    if (CheckBoxHex->isChecked())
      line->setText(line->text() + PagesHex2(c) + " ");
    else
      line->setText(line->text() + QChar(c));
  }
  if (c == 13) TerminalNewLine();
  typed_ = -1;
}

void TLbneTest::TerminalReceived(uint8_t c) {
  StatusPanels[3]->setText(foundation::U("Получен символ: 0x") + PagesHex2(c));
  // After a HEX block has been sent each received byte gets its own numbered line, always in hex.
  // The number starts again from 0 with every block that passes the check.
  if (block_send_) {
    ListBox1->addItem(foundation::U("Ответ " + std::to_string(reply_number_++) + ": ") + PagesHex2(c));
    if (c == 13) TerminalNewLine();
    return;
  }
  QListWidgetItem* line = ListBox1->item(current_line_);
  // In HEX mode a received 13 is shown as "0D" and the line goes on; in text mode it only breaks
  // the line.
  if (CheckBoxHex->isChecked()) {
    if (line) line->setText(line->text() + PagesHex2(c) + " ");
  } else if (c == 13) {
    TerminalNewLine();
  } else if (line) {
    line->setText(line->text() + QChar(c));
  }
}

void TLbneTest::TerminalTick() {
  ModbusClose();
  // The current line can be lost when the list is cleared. It is made again here so that the
  // characters handled below have a line to go to.
  if (current_line_ < 0 || current_line_ >= ListBox1->count()) TerminalNewLine();
  if (RadioTerminalUdp->isChecked()) {
    TcpDisconnect();
    if (!ThreadIdle()) return;
    if (!passthrough_started_) {
      thread_->RequestedCommand = network::kLbneSerialOpen;
      passthrough_started_ = true;
      return;
    }
    if (typed_ >= 0) {
      const auto c = static_cast<uint8_t>(typed_);
      thread_->SerialOut.Put(&c, 1);
      TerminalSent(c);
    }
    uint8_t b = 0;
    while (thread_->SerialIn.GetChar(b)) TerminalReceived(b);
    // An exchange is asked for even when nothing was typed, because it is also how received bytes
    // are fetched. What it brings is shown on a later tick by the loop above.
    thread_->RequestedCommand = network::kLbneSerialExchange;
    return;
  }
  TcpConnectWhenIdle();
  if (tcp_->GetState() != TTcpClientThread::kConnected) return;
  if (typed_ >= 0) {
    const auto c = static_cast<uint8_t>(typed_);
    tcp_->SendByte(c);
    TerminalSent(c);
  }
  // Input over TCP goes to the last line of the list, so the current line is moved there first;
  // lines added by a block send would otherwise leave it pointing higher up.
  if (tcp_->ReceivedCount() > 0) {
    if (ListBox1->count() == 0) ListBox1->addItem(QString());
    current_line_ = ListBox1->count() - 1;
    ListBox1->setCurrentRow(current_line_);
    uint8_t b = 0;
    while (tcp_->ReadByte(&b)) TerminalReceived(b);
  }
}

void TLbneTest::Button3Click() {
  ListBox1->clear();
  current_line_ = -1;
}

void TLbneTest::ButtonSendClick() {
  const auto text = PagesInput("Послать пакет", "HEX байты через запятую", hex_block_);
  if (!text) return;
  // The text is kept before it is checked, so a refused block comes back in the box for
  // correction.
  hex_block_ = *text;
  // A block longer than the box takes is refused whole: no byte of it goes
  // out (the text stays for the next try).
  const std::optional<std::vector<uint8_t>> bytes = network::LbneParseHexBlock(hex_block_);
  if (!bytes) {
    foundation::MessageBoxText(CommaHexPacketRefusal(), MB_OK | MB_ICONERROR);
    return;
  }
  reply_number_ = 0;
  // An entry with no bytes is valid but has nothing to send. The block goes out only over a
  // connected TCP client; with UDP chosen nothing is sent.
  if (bytes->empty() || !tcp_ || tcp_->GetState() != TTcpClientThread::kConnected) return;
  tcp_->Send(bytes->data(), static_cast<int>(bytes->size()));
  ListBox1->addItem(foundation::U("Послано " + std::to_string(bytes->size()) + " байт:  " + hex_block_));
  block_send_ = true;
}

// --- "Ключи" --------------------------------------------------------------

void TLbneTest::KeysReceived(const network::LbneKeyTable& table) {
  // Clearing the list drops the selection, so the row is remembered and put back after the refill.
  const int row = ListBox2->currentRow();
  ListBox2->clear();
  // The table is 100 codes of 8 bytes laid end to end, so key 37 starts at byte 296. The row
  // number is also the key's index on the block, which editing and deleting rely on, so the list
  // must not be sorted or filtered.
  for (size_t i = 0; i < 100; ++i) ListBox2->addItem(foundation::U(network::LbneKeyLine(table.data() + 8 * i)));
  LabelKCnt->setText(foundation::U("Всего ключей: " + std::to_string(ListBox2->count())));
  if (row >= 0 && row < ListBox2->count()) ListBox2->setCurrentRow(row);
}

void TLbneTest::ListBox2Click() {
  const int row = ListBox2->currentRow();
  if (row < 0) return;
  LabelKeyPos->setText(foundation::U("Ключ: " + std::to_string(row)));
  // The guard key label belongs to position 0 alone.
  LabelKeyOhrana->setVisible(row == 0);
}

void TLbneTest::ListBox2DblClick() {
  const int row = ListBox2->currentRow();
  if (row < 0 || !thread_) return;
  const std::string line = ListBox2->item(row)->text().toStdString();
  // A line begins with the key code as 16 hex digits, two for each of its 8 bytes; the rest of the
  // line is left out. The name comes from FindKeyName, not from the line.
  SDs1990Key key = Ds1990KeyFromText(line.substr(0, 16));
  network::FindKeyName(key);
  // This copy is taken after the name lookup, so the comparison below sees only what the user
  // changed in the form.
  const SDs1990Key before = key;
  TTmKeyForm form(this);
  form.SetKey(key);
  if (foundation::ExecModal(form) != QDialog::Accepted) return;
  const SDs1990Key after = form.Key();
  const bool name_changed = std::strncmp(before.name, after.name, SDs1990Key::kNameSize) != 0;
  // The code is compared as raw memory because it may contain zero bytes, where a string
  // comparison would stop early.
  const bool code_changed = std::memcmp(before.code, after.code, 8) != 0;
  // Name and code go to different places: the name is stored through StoreKeyName, and only a
  // changed code is written to the block. Changing just the name therefore sends nothing.
  if (name_changed) network::StoreKeyName(after);
  if (name_changed || code_changed) ListBox2->item(row)->setText(foundation::U(network::LbneKeyLine(after.code)));
  if (!code_changed) return;
  // The code and index are filled in before the command is set, so the thread has the whole key
  // when it takes the request.
  std::copy_n(after.code, 8, thread_->KeyCode.begin());
  thread_->KeyIndex = row;
  thread_->RequestedCommand = network::kLbneWriteKey;
}

// A key is removed by overwriting its place with eight 0xFF bytes through the ordinary key write.
// The list line changes at once, before the block has answered, and the other keys keep their
// positions.
void TLbneTest::pmDelKeyClick() {
  const int row = ListBox2->currentRow();
  if (row < 0 || !thread_) return;
  uint8_t code[8];
  std::fill_n(code, 8, uint8_t{0xFF});
  ListBox2->item(row)->setText(foundation::U(network::LbneKeyLine(code)));
  std::copy_n(code, 8, thread_->KeyCode.begin());
  thread_->KeyIndex = row;
  thread_->RequestedCommand = network::kLbneWriteKey;
}

void TLbneTest::KeysStateReceived(const network::LbneState& s) {
  // Byte 47 of the state tells whether relay 1 opens the door; only then is the lamp shown,
  // coloured by byte 52. Bytes 38 to 45 hold the last key's code and byte 46 goes to the age text.
  if (s[47]) {
    LabelUseDallas->setText(foundation::U("Реле 1 используется для открывания двери..."));
    LedDoor->show();
    PagesPaint(LedDoor, s[52] ? kPagesLime : kPagesSilver);
  } else {
    LabelUseDallas->setText(foundation::U("Реле 1 НЕ используется для открывания двери..."));
    LedDoor->hide();
  }
  // This is a reference to a shared record, so the write below updates the last key for its other
  // users as well. The state brings only the code, so the old name is wiped to keep it from being
  // shown with a different key.
  SDs1990Key& last = network::LastPresentedKey();
  std::copy_n(s.begin() + 38, 8, last.code);
  std::memset(last.name, 0, sizeof last.name);
  EditTm->setText(foundation::U(Ds1990CodeToHex(last.code)));
  LabelTmTime->setText(foundation::U(network::LbneLastKeyAge(s[46])));
}

void TLbneTest::KeysStateFailed() {
  LabelUseDallas->clear();
  LabelTmTime->clear();
  LedDoor->hide();
  PagesPaint(LedDoor, kPagesYellow);
}

// --- "MODBUS TCP/IP" ------------------------------------------------------

void TLbneTest::ModbusClose() {
  // Cleared even when nothing is open: a late answer belongs to the old connection and cannot
  // reach the next one.
  modbus_unanswered_ = false;
  if (!modbus_open_) return;
  modbus_.Close();
  modbus_open_ = false;
  StatusPanels[2]->setText(foundation::U("MODBUS TCP порт 502 закрыт..."));
}

bool TLbneTest::ModbusConnect() {
  const std::string local = link_layer::LocalBindAddress();
  const std::string ip = IpToStr(record_.Ip);
  const bool ok = local.empty() || local == "0.0.0.0"
                      ? modbus_.Connect(ip.c_str(), ModbusTcpPort)
                      : modbus_.ConnectFrom(local.c_str(), 0, ip.c_str(), ModbusTcpPort);
  if (!ok) return false;
  modbus_open_ = true;
  modbus_unanswered_ = false;
  modbus_.DiscardInput();
  StatusPanels[2]->setText(foundation::U("MODBUS TCP порт 502 открыт..."));
  return true;
}

std::string TLbneTest::ModbusExchange(const uint8_t* request, size_t length, uint8_t* answer, size_t size,
                                      const char* refused) {
  if (modbus_unanswered_) {
    // The answer of the try before may still be on its way: it goes to the
    // connection closed here.
    ModbusClose();
    if (!ModbusConnect()) return "Не удалось послать пакет TCP...";
  }
  // Throws away leftover input so that the byte count below covers only what arrives after this
  // request.
  modbus_.DiscardInput();
  // Set before sending, so each early return below leaves it set and the next exchange starts on a
  // new connection. Only a complete answer of the exact length clears it; callers set it again
  // when the content proves wrong.
  modbus_unanswered_ = true;  // until this request's own answer is taken
  if (!modbus_.Send(request, static_cast<int>(length))) return "Не удалось послать пакет TCP...";
  // Waits for the whole answer in at most 200 short steps and leaves as soon as enough bytes are
  // there. The caller is held up meanwhile.
  for (int poll = 0; poll < 200; ++poll) {
    if (modbus_.GetBytesAvailable() >= size) break;
    modbus_.Wait(true, false, false, 1);
  }
  const uint32_t waiting = modbus_.GetBytesAvailable();
  if (waiting > size) {
    // More than one answer: which of them is this request's cannot be told.
    modbus_.DiscardInput();
    return refused;
  }
  if (waiting < size || !modbus_.Receive(answer, static_cast<int>(size))) return "Нет TCP ответа...";
  modbus_unanswered_ = false;
  return {};
}

// Reads input registers, holding registers and coils one after another on the same connection. The
// first failure ends the round: values already read stay on the page, and the coil lamps turn
// yellow.
void TLbneTest::ModbusTick() {
  TcpDisconnect();
  // Until the coils are read again their lamps show no state: a click on
  // one then sends nothing.
  auto coils_unknown = [this] {
    for (QToolButton* lamp : ShapeCoils) PagesPaint(lamp, kPagesYellow);
  };
  if (!modbus_open_ && !ModbusConnect()) {
    coils_unknown();
    return;
  }
  StatusPanels[3]->setText(foundation::U("Чтение регистров MODBUS TCP/IP"));
  struct Read {
    uint8_t function;
    uint16_t count;
    size_t answer;
  };
  // Each entry is function, item count and full answer length. Nine bytes come before the data, so
  // 36 registers make 9 + 72 = 81, two registers 9 + 4 = 13, and four coils fit one byte, giving
  // 10. The longest must fit the answer buffer below.
  static constexpr Read kModbusReads[] = {{4, 36, 81}, {3, 2, 13}, {1, 4, 10}};
  uint8_t answer[96];
  for (const Read& r : kModbusReads) {
    uint8_t request[12];
    BuildModbusTcpRequest(request, r.function, 0, r.count);
    const std::string failure =
        ModbusExchange(request, sizeof request, answer, r.answer, "Ошибка в данных MODBUS ответа...");
    if (!failure.empty()) {
      StatusPanels[3]->setText(foundation::U(failure));
      // A missing answer closes the connection at once only if the other side has dropped it. On a
      // live connection the unanswered mark is enough, and the next exchange reconnects.
      if (failure == "Нет TCP ответа..." && !modbus_.CheckConnected()) ModbusClose();
      coils_unknown();
      return;
    }
    if (!CheckModbusTcpAnswer(answer, r.function)) {
      // Another request's answer: this one's may still come.
      modbus_unanswered_ = true;
      StatusPanels[3]->setText(foundation::U("Ошибка в данных MODBUS ответа..."));
      coils_unknown();
      return;
    }
    // Registers arrive high byte first, from byte 9. Register 0 is bytes 9 and 10, register 1 is
    // bytes 11 and 12; 0x12 followed by 0x34 gives 0x1234.
    auto word = [&](int i) { return static_cast<uint16_t>(answer[9 + 2 * i] << 8 | answer[10 + 2 * i]); };
    auto hex4 = [](uint16_t v) { return QString("%1").arg(v, 4, 16, QChar('0')).toUpper(); };
    if (r.function == 4) {
      for (int i = 0; i < 36; ++i) StringGrid1->item(i, 1)->setText(hex4(word(i)));
    } else if (r.function == 3) {
      Edit40001->setText(hex4(word(0)));
      Edit40002->setText(hex4(word(1)));
    } else {
      // Coils are packed from the lowest bit up, so a data byte of 0x05 lights lamps 1 and 3.
      for (int c = 0; c < 4; ++c) PagesPaint(ShapeCoils[static_cast<size_t>(c)], answer[9] >> c & 1 ? kPagesLime : kPagesSilver);
    }
  }
  StatusPanels[3]->setText(foundation::U("Регистры получены..." + std::to_string(++modbus_replies_)));
}

// Asks for a new value and writes one holding register. A refused value changes nothing, while an
// accepted one appears in the box before the block has confirmed it; the next good read puts the
// block's own value there.
void TLbneTest::Button40001Click(int reg) {
  QLineEdit* edit = reg == 0 ? Edit40001 : Edit40002;
  const auto text = PagesInput("Изменить регистр 4000" + std::to_string(reg + 1), "HEX значение",
                               edit->text().toStdString());
  if (!text) return;
  // The register is the value typed, whole, or nothing is written.
  const std::optional<uint16_t> value = network::LbneParseHexRegister(*text);
  if (!value) {
    foundation::MessageBoxText(network::LbneHexRegisterRefusal(*text), MB_OK | MB_ICONERROR);
    return;
  }
  edit->setText(foundation::U(*text));
  if (!modbus_open_) {
    StatusPanels[3]->setText(foundation::U("Не удалось послать пакет TCP..."));
    return;
  }
  uint8_t request[256];
  BuildModbusTcpWriteRegisters(request, static_cast<uint16_t>(reg), *value);
  uint8_t answer[12];
  // The request is 15 bytes: a 7-byte header, the function, start and quantity of two bytes each,
  // a byte count and the 2-byte value. The answer leaves out the last two parts, which makes 12.
  std::string failure = ModbusExchange(request, 15, answer, sizeof answer, "Ответ не соответствует запросу...");
  // "OK" only on this write's own answer: its start and quantity.
  if (failure.empty() && !CheckModbusTcpWriteAnswer(answer, static_cast<uint16_t>(reg), 1)) {
    modbus_unanswered_ = true;
    failure = "Ответ не соответствует запросу...";
  }
  StatusPanels[3]->setText(foundation::U(failure.empty() ? "OK" : failure));
}

void TLbneTest::ShapeCoilClick(int coil) {
  QToolButton* lamp = ShapeCoils[static_cast<size_t>(coil)];
  // Yellow means the coil's state is unknown, so there is nothing to toggle and nothing is sent.
  if (PagesLampColour(lamp) == kPagesYellow) return;
  const bool on = PagesLampColour(lamp) != kPagesLime;
  PagesPaint(lamp, on ? kPagesLime : kPagesSilver);
  // While relay 1 serves the door, the first coil is always sent as on, even when the click turns
  // its lamp silver. The other coils send just what the lamp shows, and so does the first when no
  // state has been received.
  const bool value = on || (coil == 0 && have_state_ && state_[47]);
  if (!modbus_open_) {
    StatusPanels[3]->setText(foundation::U("Не удалось послать пакет TCP..."));
    return;
  }
  // The block takes the short function-5 frame: one value byte, length 5.
  uint8_t request[12];
  BuildModbusTcpWriteCoil(request, static_cast<uint16_t>(coil), value);
  uint8_t answer[11];
  std::string failure = ModbusExchange(request, 11, answer, sizeof answer, "Ответ не соответствует запросу...");
  // "OK" only on this write's own answer: the echo of its frame (coil and
  // value byte).
  if (failure.empty() && !CheckModbusTcpEchoAnswer(answer, request, sizeof answer)) {
    modbus_unanswered_ = true;
    failure = "Ответ не соответствует запросу...";
  }
  StatusPanels[3]->setText(foundation::U(failure.empty() ? "OK" : failure));
}

// --- "Счётчики": the counter write ---------------------------------------

void TLbneTest::CounterWriteKey() {
  const int row = StringGridCnt->currentRow();
  // Only the eight counter rows can be written. The password is asked for next, before the new
  // value, so without access the user never reaches the entry box.
  if (row < 0 || row > 7 || !thread_) return;
  const bool granted = foundation::CheckAccessPassword(foundation::ServiceAccessKept(), [](const std::string& kept) {
    return PagesInput("Проверка доступа", "Введите пароль для доступа", kept, true);
  });
  if (!granted) return;
  const auto text = PagesInput("Счётчик " + std::to_string(row + 1), "Новое значение",
                               StringGridCnt->item(row, 1)->text().toStdString());
  if (!text) return;
  const std::optional<uint32_t> value = network::LbneParseCounterValue(*text);
  if (!value) {
    foundation::MessageBoxText(foundation::FieldRangeMessage(*text, 0, static_cast<double>(network::kLbneLargestCounterValue)),
                               MB_OK | MB_ICONWARNING);
    return;
  }
  // The counter number sent is zero-based, though the box title shows it plus one. Number and
  // value are both set before the command that uses them.
  thread_->CounterNumber = static_cast<uint16_t>(row);
  thread_->CounterValue = *value;
  thread_->RequestedCommand = network::kLbneWriteCounter;
}

// --- "Журнал" -------------------------------------------------------------

void TLbneTest::pmLogClearClick() {
  // Leaves the heading row and one blank row. The blank first cell of row 1 is the sign by which
  // JournalRecord knows that the journal is empty.
  StringGrid2->setRowCount(2);
  for (int c = 0; c < network::kLbneJournalColumns; ++c) {
    StringGrid2->setItem(0, c, new QTableWidgetItem(foundation::U(network::LbneJournalTitle(c))));
    StringGrid2->setItem(1, c, new QTableWidgetItem);
  }
}

void TLbneTest::ButtonReadLogClick() {
  if (thread_) thread_->RequestedCommand = network::kLbneReadJournal;
}

void TLbneTest::Timer2Timer() {
  // A new read is asked for only with the journal page in front, the box ticked and the thread
  // idle, so timer requests do not replace a command that is still running.
  if (PageControl1->currentWidget() == TabLog && CheckBoxReadLog->isChecked() && ThreadIdle())
    thread_->RequestedCommand = network::kLbneReadJournal;
}

void TLbneTest::ButtonSetTimeClick() {
  if (!thread_) return;
  // The computer's local time is taken once, and both date and time come from that single reading;
  // two readings around midnight could give the old date with the new time.
  const QDateTime now = QDateTime::currentDateTime();
  const QDate d = now.date();
  const QTime t = now.time();
  thread_->ClockValue = network::LbneSecondsSince2000(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second());
  thread_->RequestedCommand = network::kLbneSetClock;
}

void TLbneTest::JournalRecord(uint32_t time, uint16_t flags) {
  int row = StringGrid2->rowCount();
  // The first record fills the blank row instead of adding one. After a clear there are 2 rows and
  // record one goes to row 1. For the next record that cell holds "1", so the grid grows to 3 rows
  // and row 2 is used.
  const bool first_empty = row == 2 && StringGrid2->item(1, 0) && StringGrid2->item(1, 0)->text().isEmpty();
  if (first_empty)
    row = 1;
  else
    StringGrid2->setRowCount(row + 1);
  for (int c = 0; c < network::kLbneJournalColumns; ++c) {
    QString text;
    if (c == 0) text = QString::number(row);
    if (c == 1) text = foundation::U(network::LbneJournalTimeText(time));
    const int bit = network::LbneJournalFlagBit(c);
    // A set flag is stored as the text "1", which the delegate draws as a mark. For a column with
    // bit 3, flags of 0x0008 give "1" and 0x0004 leave the cell empty.
    if (bit >= 0 && (flags >> bit & 1)) text = "1";
    StringGrid2->setItem(row, c, new QTableWidgetItem(text));
  }
}

// Unticking the box stops Timer2Timer from asking again after a failed read; the user has to tick
// it to go on.
void TLbneTest::JournalFailed() { CheckBoxReadLog->setChecked(false); }

bool TLbneTest::eventFilter(QObject* watched, QEvent* event) {
  if (watched == LabelRpocRS && event->type() == QEvent::MouseButtonRelease) {
    LabelRpocRSClick();
    return true;
  }
  if (watched == ListBox1 && event->type() == QEvent::KeyPress) {
    const QByteArray bytes = static_cast<QKeyEvent*>(event)->text().toLatin1();
    // Keys that give no text, such as the arrows, fall through and still move the list selection.
    // For the others returning true keeps the event from the list, which would otherwise use the
    // letters to search its items.
    if (!bytes.isEmpty() && bytes[0] != 0) {
      TerminalKey(static_cast<uint8_t>(bytes[0]));
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}
