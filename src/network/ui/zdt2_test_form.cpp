/*
 * Tests one ЗДТ2-Е block over UDP: its live state, an Ethernet loop test and its table of access
 * keys. A timer drives the window: on the state and key pages a tick polls the block and paints
 * the answer, on the loop page it starts a worker thread and then shows its counters. Polls,
 * commands and the worker share one socket, so the worker is stopped before other code uses it.
 * Closing stops the timer, the worker and the socket in that order.
 */
#include "network/ui/zdt2_test_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>

#include "foundation/dialog_seam.h"
#include "foundation/fast_ini_file.h"
#include "foundation/udp_socket.h"
#include "foundation/ui/fast_ini_widgets.h"
#include "foundation/ui/modal_runner.h"
#include "foundation/ui/qt_text.h"
#include "link/link_settings.h"
#include "network/eth_block_exchange.h"
#include "network/lbne_texts.h"
#include "network/ui/tm_key_form.h"
#include "site/ds1990_key.h"

namespace {

// One section holds the window's own parameters, the sound check box and the door mode.
constexpr const char* kZdt2TstSection = "Zdt2Tst";
const QColor kZdtLime(0, 255, 0), kZdtSilver(192, 192, 192), kZdtRed(255, 0, 0);

void ZdtPaint(QLabel* label, const QColor& color) {
  label->setAutoFillBackground(true);
  label->setStyleSheet(QString("background-color: %1;").arg(color.name()));
}

// A lamp is silver until the first answer paints it.
QLabel* ZdtLed(QWidget* parent) {
  auto* led = new QLabel(parent);
  led->setFixedSize(20, 20);
  ZdtPaint(led, kZdtSilver);
  return led;
}

}  // namespace

TZdt2Tst::TZdt2Tst(QWidget* owner, const ZIB_FIND_INFO_DRBF& record)
    : QDialog(owner), record_(record), socket_(std::make_unique<TUDP>(false, false)) {
  setObjectName("Zdt2Tst");
  setWindowTitle(foundation::U("Тесты ЗДТ2-Е"));
  setWindowFlags(Qt::Window | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
  // The default sound ignores the pitch and length it is given. Beep is a replaceable callback and
  // is tested for being set before use.
  Beep = [](int, int) { QApplication::beep(); };
  // The pages come before the settings, which are restored into CheckBoxSound and ComboMode, and
  // before the timer, whose ticks use the page widgets.
  BuildPages();
  if (ParamsIni) {
    foundation::LoadForm(*ParamsIni, kZdt2TstSection, this);
    CheckBoxSound->setChecked(ParamsIni->ReadBool(kZdt2TstSection, "SoundRestart", false));
    // The stored value is the row of the mode list; 3 is "Только реле", also used when there are
    // no settings.
    ComboMode->setCurrentIndex(ParamsIni->ReadInteger(kZdt2TstSection, "Open", 3));
  } else {
    ComboMode->setCurrentIndex(3);
  }
  timer_ = new QTimer(this);
  // Ticks come at most five times a second, on the window's own thread; the socket is opened by
  // the first tick that needs it, not here.
  timer_->setInterval(200);
  connect(timer_, &QTimer::timeout, this, [this] { Timer1Timer(); });
  timer_->start();
}

// The worker uses *socket_, so it has to end before the members are destroyed, also when the
// window goes away without passing through done().
TZdt2Tst::~TZdt2Tst() { StopWorker(); }

void TZdt2Tst::BuildPages() {
  auto* root = new QVBoxLayout(this);
  PageControl1 = new QTabWidget(this);
  root->addWidget(PageControl1, 1);

  TabState = new QWidget;
  auto* g = new QGridLayout(TabState);
  // The label argument is a reference to the member pointer, so the helper both creates the widget
  // and fills in the member. ShowState later looks for this "?" to tell that no restart count has
  // been shown yet.
  auto value = [&](QLabel*& label, const char* caption, int row, int column) {
    g->addWidget(new QLabel(foundation::U(caption), TabState), row, column);
    label = new QLabel("?", TabState);
    g->addWidget(label, row, column + 1);
  };
  value(LabelCall, "Кнопка <ВЫЗОВ>", 0, 0);
  value(LabelOpen, "Кнопка <ОТКРЫТЬ>", 1, 0);
  value(LabelCover, "Датчик крышки", 2, 0);
  value(LabelLine, "Напряжение РУФ линии", 3, 0);
  value(LabelSupply, "Напряжение +12", 4, 0);
  value(LabelRestarts, "Перезапусков", 5, 0);
  value(LabelSerial, "Серийный номер", 6, 0);
  value(LabelVersion, "Версия ПО", 7, 0);
  CheckBoxSound = new QCheckBox(foundation::U("Озвучивать"), TabState);
  g->addWidget(CheckBoxSound, 5, 2);
  auto* relay = new QGroupBox(foundation::U("Реле открывания двери"), TabState);
  auto* rl = new QHBoxLayout(relay);
  LedRelay = ZdtLed(relay);
  ComboMode = new QComboBox(relay);
  ComboMode->setObjectName("ComboMode");
  // The row number is sent to the block as the door mode and is saved in the settings, so the
  // order of this list must not change. "Только ВХОД", "Только ВЫХОД" and "Все закрыть" are rows
  // 4, 5 and 7, the same numbers DoorClick uses for its fixed modes.
  for (const char* mode : {"По считывателю", "Реле и ВХОД", "Реле и ВЫХОД", "Только реле", "Только ВХОД",
                           "Только ВЫХОД", "Реле, ВХОД, ВЫХОД", "Все закрыть"})
    ComboMode->addItem(foundation::U(mode));
  auto* open_relay = new QPushButton(foundation::U("Открыть"), relay);
  rl->addWidget(LedRelay);
  rl->addWidget(ComboMode, 1);
  rl->addWidget(open_relay);
  g->addWidget(relay, 8, 0, 1, 3);
  // The number is captured by value because the click comes after this helper has returned; it is
  // DoorClick's index, 1 for entry and 2 for exit.
  auto direction = [&](QLabel*& led, const char* caption, int row, int which) {
    auto* box = new QGroupBox(foundation::U(caption), TabState);
    auto* l = new QHBoxLayout(box);
    led = ZdtLed(box);
    auto* open = new QPushButton(foundation::U("Открыть"), box);
    l->addWidget(led);
    l->addStretch(1);
    l->addWidget(open);
    g->addWidget(box, row, 0, 1, 3);
    connect(open, &QPushButton::clicked, this, [this, which] { DoorClick(which); });
  };
  direction(LedEntry, "Направление <ВХОД>", 9, 1);
  direction(LedExit, "Направление <ВЫХОД>", 10, 2);
  auto* counter = new QGroupBox(foundation::U("Счетчик кнопки \"ВЫХОД\""), TabState);
  auto* cl = new QHBoxLayout(counter);
  LabelExitCount = new QLabel("?", counter);
  auto* clear = new QPushButton(foundation::U("Очистить"), counter);
  cl->addWidget(LabelExitCount, 1);
  cl->addWidget(clear);
  g->addWidget(counter, 11, 0, 1, 3);
  connect(open_relay, &QPushButton::clicked, this, [this] { DoorClick(0); });
  // The counter's button sends the "Все закрыть" mode, 7, through DoorClick(3).
  connect(clear, &QPushButton::clicked, this, [this] { DoorClick(3); });
  PageControl1->addTab(TabState, foundation::U("Состояние"));

  TabLoop = new QWidget;
  auto* lg = new QGridLayout(TabLoop);
  auto loop_value = [&](QLabel*& label, const char* caption, int row) {
    lg->addWidget(new QLabel(foundation::U(caption), TabLoop), row, 0);
    label = new QLabel(TabLoop);
    lg->addWidget(label, row, 1);
  };
  loop_value(LabelBlocksSent, "  Послано блоков (размер 64 байта)", 0);
  loop_value(LabelBlocksLost, "  Утеряно блоков", 1);
  loop_value(LabelBlocksAnswered, "  Принято ответных блоков", 2);
  LabelQuality = new QLabel(TabLoop);
  lg->addWidget(LabelQuality, 3, 0, 1, 2, Qt::AlignCenter);
  lg->setRowStretch(4, 1);
  PageControl1->addTab(TabLoop, foundation::U("Тест-петля ETHERNET"));

  TabKeys = new QWidget;
  auto* kl = new QVBoxLayout(TabKeys);
  kl->addWidget(new QLabel(foundation::U("Ключи доступа в памяти ЗДТ2-Е"), TabKeys));
  LabelKeyCount = new QLabel(TabKeys);
  kl->addWidget(LabelKeyCount);
  ListBoxKeys = new QListWidget(TabKeys);
  ListBoxKeys->setObjectName("ListBoxKeys");
  // Without this policy Qt would not emit customContextMenuRequested, and the key menu below would
  // never open.
  ListBoxKeys->setContextMenuPolicy(Qt::CustomContextMenu);
  kl->addWidget(ListBoxKeys, 1);
  auto* code = new QGroupBox(foundation::U("Код Touch Memory"), TabKeys);
  auto* col = new QHBoxLayout(code);
  EditKey = new QLineEdit(code);
  EditKey->setObjectName("EditKey");
  LabelKeyAge = new QLabel(code);
  LedKeyDoor = ZdtLed(code);
  ButtonWriteKey = new QPushButton(foundation::U("Записать ключ в память"), code);
  ButtonWriteKey->setEnabled(false);
  col->addWidget(EditKey, 1);
  col->addWidget(LabelKeyAge);
  col->addWidget(LedKeyDoor);
  col->addWidget(ButtonWriteKey);
  kl->addWidget(code);
  auto* reader = new QGroupBox(foundation::U("Считыватель"), TabKeys);
  auto* rdl = new QHBoxLayout(reader);
  LedInternal = ZdtLed(reader);
  LedExternal = ZdtLed(reader);
  LabelReader = new QLabel(reader);
  rdl->addWidget(LedInternal);
  rdl->addWidget(LedExternal);
  rdl->addWidget(LabelReader, 1);
  kl->addWidget(reader);
  PageControl1->addTab(TabKeys, foundation::U("Ключи"));

  ButtonClose = new QPushButton(foundation::U("     Закрыть"), this);
  root->addWidget(ButtonClose, 0, Qt::AlignHCenter);
  auto* status = new QHBoxLayout;
  for (size_t i = 0; i < StatusPanels.size(); ++i) {
    StatusPanels[i] = new QLabel(this);
    StatusPanels[i]->setFrameShape(QFrame::StyledPanel);
    status->addWidget(StatusPanels[i], 1);
  }
  root->addLayout(status);

  connect(ButtonClose, &QPushButton::clicked, this, &QDialog::reject);
  connect(ButtonWriteKey, &QPushButton::clicked, this, [this] { ButtonWriteKeyClick(); });
  connect(ListBoxKeys, &QListWidget::itemDoubleClicked, this, [this] { ListBoxKeysDblClick(); });
  // The row is -1 when the list is cleared or has no current item, which disables writing.
  // Otherwise it equals the key's index in the block's table.
  connect(ListBoxKeys, &QListWidget::currentRowChanged, this, [this](int row) {
    ButtonWriteKey->setEnabled(row >= 0);
    if (row >= 0) StatusPanels[2]->setText(foundation::U("Индекс ключа: " + std::to_string(row)));
  });
  // Both commands act on the list's current row, not on the point clicked; that point serves to
  // place the menu.
  connect(ListBoxKeys, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QMenu menu(this);
    menu.addAction(foundation::U("Изменить ключ"), this, [this] { ListBoxKeysDblClick(); });
    menu.addAction(foundation::U("Удалить ключ"), this, [this] { pmDelKeyClick(); });
    menu.exec(ListBoxKeys->viewport()->mapToGlobal(at));
  });
  // Connected after the tabs are added: the first addTab already changes the current page, and
  // PageShown is not meant to run for that.
  connect(PageControl1, &QTabWidget::currentChanged, this, [this] { PageShown(); });
  resize(560, 520);
}

// Opens the socket on first need and keeps it, so callers may ask before each exchange. Broadcast
// has to be set before the first call, as an open socket is returned without looking at it again.
bool TZdt2Tst::OpenSocket() {
  if (socket_->IsOpen()) return true;
  if (Broadcast) {
    if (!socket_->OpenBound(link_layer::LocalBindAddress().c_str(), 0, "255.255.255.255", network::BlockPort()))
      return false;
    socket_->SetBroadcast(true);
    return true;
  }
  const bool opened = network::OpenBlockSocket(*socket_, IpToStr(record_.Ip));
  StatusPanels[0]->setText(foundation::U(opened ? "UDP порт 1030 открыт..." : "Не удалось открыть UDP порт 1030..."));
  return opened;
}

// Waits for the thread to finish before freeing it, so on return nothing else reads from the
// socket. Does nothing when no worker runs, which lets callers use it freely.
void TZdt2Tst::StopWorker() {
  if (!worker_) return;
  worker_->TerminateAndWait();
  worker_.reset();
}

// One request and its answer. ZdtReadState gives 0 for an answer, 1 when sending failed and
// another value when no answer came; state_ is to be shown only after true.
bool TZdt2Tst::PollState() {
  if (!OpenSocket()) return false;
  switch (network::ZdtReadState(*socket_, record_.Mac, state_)) {
    case 0:
      StatusPanels[2]->setText(foundation::U("Данные получены..."));
      ++state_count_;
      StatusPanels[1]->setText(foundation::U("Состояние получено...") + QString::number(state_count_));
      return true;
    case 1:
      StatusPanels[2]->setText(foundation::U("Не удалось послать пакет UDP..."));
      return false;
    default:
      StatusPanels[2]->setText(foundation::U("Нет UDP ответа..."));
      return false;
  }
}

void TZdt2Tst::ShowState() {
  using network::ZdtAnswerByte;
  const auto& s = state_;
  // Both button bits are inverted: a set bit means released. Byte 4 with 0x08 set is "Не нажата",
  // with that bit clear "НАЖАТА".
  const bool call_free = ZdtAnswerByte(s, 4) & 0x08, open_free = ZdtAnswerByte(s, 6) & 0x04;
  LabelCall->setText(foundation::U(call_free ? "Не нажата" : "НАЖАТА"));
  ZdtPaint(LabelCall, call_free ? kZdtSilver : kZdtLime);
  LabelOpen->setText(foundation::U(open_free ? "Не нажата" : "НАЖАТА"));
  ZdtPaint(LabelOpen, open_free ? kZdtSilver : kZdtLime);
  ZdtPaint(LedRelay, ZdtAnswerByte(s, 20) ? kZdtLime : kZdtSilver);
  const bool closed = ZdtAnswerByte(s, 21) != 0;
  LabelCover->setText(foundation::U(closed ? "Крышка закрыта" : "Крышка снята"));
  ZdtPaint(LabelCover, closed ? kZdtLime : kZdtRed);
  // The accumulator carries over from one answer to the next, so this must run once per answer; a
  // second call for the same answer would count its reading twice.
  line_accumulator_ = network::ZdtLineAccumulate(line_accumulator_, ZdtAnswerByte(s, 22));
  LabelLine->setText(foundation::U(network::ZdtLineVoltageText(line_accumulator_)));
  LabelSupply->setText(foundation::U(network::ZdtSupplyVoltageText(ZdtAnswerByte(s, 23))));
  // The count is sent low byte first: 0x2C in byte 25 and 0x01 in byte 26 give 0x012C, 300.
  const uint16_t restarts = static_cast<uint16_t>(ZdtAnswerByte(s, 25) | ZdtAnswerByte(s, 26) << 8);
  if (restarts != restarts_) {
    LabelRestarts->setText(QString::number(restarts));
    // No sound while the remembered count is 0: a step from 0 to 7 is silent, one from 7 to 8
    // beeps if the box is ticked. So the first count read after opening is not taken for a
    // restart.
    if (restarts_ != 0 && CheckBoxSound->isChecked() && Beep) Beep(2000, 100);
    restarts_ = restarts;
  } else if (LabelRestarts->text() == "?") {
    // Reached when the count equals the remembered one but the label still shows its question
    // mark, as with a block that reports 0 restarts from the first answer.
    LabelRestarts->setText(QString::number(restarts));
  }
  ZdtPaint(LedEntry, ZdtAnswerByte(s, 27) ? kZdtLime : kZdtSilver);
  ZdtPaint(LedExit, ZdtAnswerByte(s, 28) ? kZdtLime : kZdtSilver);
  LabelExitCount->setText(QString::number(ZdtAnswerByte(s, 29)));
  LabelSerial->setText(foundation::U(network::ZdtSerialText(s)));
  LabelVersion->setText(foundation::U(network::ZdtVersionText(s)));
}

// Shows the key page's part of the same answer ShowState uses. The code box follows the block:
// each answered poll rewrites it.
void TZdt2Tst::ShowKeyState() {
  using network::ZdtAnswerByte;
  const auto& s = state_;
  ZdtPaint(LedKeyDoor, ZdtAnswerByte(s, 20) ? kZdtLime : kZdtSilver);
  uint8_t code[8];
  // The last key's code takes bytes 10..17 of the answer, its age byte 18 and the reader flag byte
  // 19.
  for (size_t i = 0; i < 8; ++i) code[i] = ZdtAnswerByte(s, 10 + i);
  EditKey->setText(foundation::U(Ds1990CodeToHex(code)));
  LabelKeyAge->setText(foundation::U(network::LbneLastKeyAge(ZdtAnswerByte(s, 18))));
  const bool internal = ZdtAnswerByte(s, 19) != 0;
  // The flag names one of two readers, so exactly one of these lamps is lime.
  ZdtPaint(LedInternal, internal ? kZdtLime : kZdtSilver);
  ZdtPaint(LedExternal, internal ? kZdtSilver : kZdtLime);
  LabelReader->setText(foundation::U(internal ? "Внутренний" : "Внешний"));
}

void TZdt2Tst::Timer1Timer() {
  QWidget* page = PageControl1->currentWidget();
  // The loop page alone keeps the worker running; a tick on another page ends it first, because
  // both would read answers from the same socket.
  if (page == TabLoop) {
    LoopTick();
    return;
  }
  StopWorker();
  // Without an answer the page keeps its last values, and the status panel tells why.
  if (!PollState()) return;
  if (page == TabState) ShowState();
  else ShowKeyState();
}

void TZdt2Tst::LoopTick() {
  // The first tick on the page starts the worker and leaves; the counters are shown from the next
  // tick on. If the socket does not open, the following tick tries again.
  if (!worker_) {
    if (!OpenSocket()) return;
    worker_ = std::make_unique<network::TZdtEthernetThread>(record_, *socket_);
    worker_->Start();
    return;
  }
  // The worker goes on counting, so the three values are copied once and the labels and the
  // quality use the same numbers.
  const uint32_t sent = worker_->BlocksSent, lost = worker_->BlocksLost, answered = worker_->BlocksAnswered;
  LabelBlocksSent->setText(QString::number(sent));
  LabelBlocksLost->setText(QString::number(lost));
  LabelBlocksLost->setStyleSheet(lost ? "color: red;" : "color: silver;");
  LabelBlocksAnswered->setText(QString::number(answered));
  LabelBlocksAnswered->setStyleSheet(answered ? "color: lime;" : "color: silver;");
  // With no block sent there is no share of answers to show yet.
  if (sent == 0) return;
  const uint32_t quality = network::ZdtLoopQuality(sent, answered);
  StatusPanels[1]->setText(foundation::U("Качество связи: " + std::to_string(quality) + " %"));
  // The large label is held at 100, while the status panel shows the computed figure as it is: a
  // quality of 120 would read 100 % here and 120 % there.
  LabelQuality->setText(QString::number(std::min<uint32_t>(quality, 100)) + " %");
}

// The count of received states starts over on entering the state or key page. The keys are read at
// the first visit to their page and then kept for the window's life.
void TZdt2Tst::PageShown() {
  QWidget* page = PageControl1->currentWidget();
  if (page == TabState || page == TabKeys) state_count_ = 0;
  if (page == TabKeys && !keys_loaded_) LoadKeys();
}

void TZdt2Tst::LoadKeys() {
  StopWorker();
  if (OpenSocket()) {
    ListBoxKeys->clear();
    std::array<uint8_t, network::kKeyTableSize> table{};
    if (network::EthCmdReadKeyTable(*socket_, record_.Mac, table.data())) {
      // The table holds 100 codes of 8 bytes, so key 5 starts at byte 40 and 800 bytes are read in
      // all. A list row has the same number as its place in the table, and row 0 is the master
      // key.
      for (size_t i = 0; i < 100; ++i) {
        std::string line = network::LbneKeyLine(table.data() + 8 * i);
        if (i == 0) line += " (Мастер-ключ)";
        ListBoxKeys->addItem(foundation::U(line));
      }
    }
  }
  LabelKeyCount->setText(foundation::U("Всего ключей: " + std::to_string(ListBoxKeys->count())));
  // Set even when the read failed: the list is then empty or short of keys, and a later visit to
  // the page does not ask the block again.
  keys_loaded_ = true;
}

// The row must exist in the list, as its item is used unchecked. The new text is shown before the
// write is tried, and the status panel tells whether the block took it.
void TZdt2Tst::WriteKey(int row, const SDs1990Key& key) {
  std::string line = network::LbneKeyLine(key.code);
  if (row == 0) line += " (Мастер-ключ)";
  ListBoxKeys->item(row)->setText(foundation::U(line));
  StopWorker();
  if (!OpenSocket()) return;
  const bool written = network::EthCmdWriteKey(*socket_, record_.Mac, key.code, static_cast<uint16_t>(row));
  StatusPanels[2]->setText(foundation::U(written ? "Ключ записан..." : "Ключ не записан..."));
}

void TZdt2Tst::ListBoxKeysDblClick() {
  const int row = ListBoxKeys->currentRow();
  if (!keys_loaded_ || row < 0) return;
  // The row text begins with the 16 hex digits of the code; what follows, such as the master key's
  // mark, is cut off before parsing.
  SDs1990Key key = Ds1990KeyFromText(ListBoxKeys->item(row)->text().toStdString().substr(0, 16));
  network::FindKeyName(key);
  // Name and code are compared separately later, since they go to different places: the name to
  // the stored names, the code to the block.
  const SDs1990Key before = key;
  TTmKeyForm form(this);
  form.SetKey(key);
  if (foundation::ExecModal(form) != QDialog::Accepted) return;
  const SDs1990Key after = form.Key();
  const bool name_changed = std::strncmp(before.name, after.name, SDs1990Key::kNameSize) != 0;
  if (name_changed) {
    network::StoreKeyName(after);
    // Shows the new name at once. If the code changed too, WriteKey below sets the row's text
    // again.
    ListBoxKeys->item(row)->setText(foundation::U(Ds1990KeyToText(after)));
  }
  // A change of name alone sends nothing to the block.
  if (std::memcmp(before.code, after.code, 8) != 0) WriteKey(row, after);
}

void TZdt2Tst::pmDelKeyClick() {
  const int row = ListBoxKeys->currentRow();
  if (!keys_loaded_ || row < 0) return;
  SDs1990Key empty;
  // Deleting writes eight 0xFF bytes over the key's place; the row stays, so the keys after it
  // keep their numbers.
  std::fill_n(empty.code, 8, uint8_t{0xFF});
  WriteKey(row, empty);
}

void TZdt2Tst::ButtonWriteKeyClick() {
  const int row = ListBoxKeys->currentRow();
  if (!keys_loaded_ || row < 0) return;
  // A typed code is 16 hexadecimal digits or nothing (the key editor then
  // opens): no character of it counts as 0.
  const std::string typed = EditKey->text().trimmed().toStdString();
  if (!typed.empty() && !IsDs1990CodeText(typed)) {
    foundation::MessageBoxText(Ds1990CodeRefusal(typed), MB_OK | MB_ICONERROR);
    return;
  }
  SDs1990Key key = Ds1990KeyFromText(typed);
  network::FindKeyName(key);
  // An empty box or 16 digits that form no valid key code lead to the editor, whose OK needs a
  // valid code. Cancel there writes nothing.
  if (!IsValidDs1990Code(key.code)) {
    const SDs1990Key before = key;
    TTmKeyForm form(this);
    form.SetKey(key);
    if (foundation::ExecModal(form) != QDialog::Accepted) return;
    key = form.Key();
    // The name is stored only if it was changed in the editor.
    if (std::strncmp(before.name, key.name, SDs1990Key::kNameSize) != 0) network::StoreKeyName(key);
  }
  WriteKey(row, key);
}

// Sends one door command. 0 uses the mode chosen in the list, while 1, 2 and 3 send the fixed
// modes 4, 5 and 7; the same number picks the status text.
void TZdt2Tst::DoorClick(int which) {
  static const char* const kTexts[4] = {"Реле включено...", "Открыт <ВХОД>...", "Открыт <ВЫХОД>...", "Все закрыть..."};
  const int chosen = ComboMode->currentIndex();
  // With nothing chosen the list gives -1, which is sent as 0xFF.
  const uint8_t modes[4] = {static_cast<uint8_t>(chosen < 0 ? 0xFF : chosen), 4, 5, 7};
  // Keeps the index within both four-item tables before either is read.
  if (which < 0 || which > 3) return;
  StopWorker();
  if (!OpenSocket()) return;
  // The results read as in PollState: 0 answered, 1 not sent, others no answer.
  switch (network::ZdtDoorCommand(*socket_, record_.Mac, modes[which])) {
    case 0: StatusPanels[2]->setText(foundation::U(kTexts[which])); break;
    case 1: StatusPanels[2]->setText(foundation::U("Не удалось послать пакет UDP...")); break;
    default: StatusPanels[2]->setText(foundation::U("Нет UDP ответа..."));
  }
}

void TZdt2Tst::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    // Escape closes through reject and so through done(), which saves the settings and ends the
    // exchange.
    reject();
    return;
  }
  QDialog::keyPressEvent(event);
}

// Both accept and reject end here. The timer stops first, or a late tick could start the worker or
// open the socket again; the worker stops before the socket it uses is closed.
void TZdt2Tst::done(int result) {
  timer_->stop();
  StopWorker();
  socket_->Close();
  if (ParamsIni) {
    foundation::StoreForm(*ParamsIni, kZdt2TstSection, this);
    ParamsIni->WriteBool(kZdt2TstSection, "SoundRestart", CheckBoxSound->isChecked());
    // Saves the row number that the constructor restores, -1 included when no mode is chosen.
    ParamsIni->WriteInteger(kZdt2TstSection, "Open", ComboMode->currentIndex());
  }
  QDialog::done(result);
}

void network::ShowZdt2TestWindow(QWidget* owner, const ZIB_FIND_INFO_DRBF& record, bool broadcast) {
  TZdt2Tst test(owner, record);
  // The timer already runs, but its ticks need the event loop that ExecModal starts, so the flag
  // is in place before the socket is first opened.
  test.Broadcast = broadcast;
  foundation::ExecModal(test);
}
